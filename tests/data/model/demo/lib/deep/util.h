/*
 * Guarded against repeated inclusion; declares one function returning int.
 */
#pragma once

int f();

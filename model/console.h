#pragma once

#include <QByteArray>

// Diagnostics go straight to the process's streams, one message per line,
// flushed at once so they interleave with Qt's own output as written.
void printStdoutLine(const QByteArray& bytes);
void printStderrLine(const QByteArray& bytes);

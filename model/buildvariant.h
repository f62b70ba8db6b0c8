#pragma once

// Included by every header whose content differs between the two programs
// (it depends on COLORLESS_BUILD). Sources compiled once for both programs
// must not see such a header: one of them would get the other's layout.
#ifdef ORVANTA_SHARED_BY_BOTH_PROGRAMS
#error "This header differs between the programs: list the source among the per-program sources"
#endif

// The sizes the library cuts its reads, copies and buffers to. Fuzz builds (PRX_SMALL_SIZES)
// divide each by the same number, so that archives of kilobytes reach every branch these sizes
// decide (the kernel's copy, the read-ahead window, the pieces of a compare) and a fuzz run does
// not spend its time mapping and filling megabytes. The programs people run keep them whole.
#ifndef UTIL_SIZES_H
#define UTIL_SIZES_H

#include <cstdint>

#ifdef PRX_SMALL_SIZES
constexpr int64_t kPRXSizeDivisor = 64;
#else
constexpr int64_t kPRXSizeDivisor = 1;
#endif

// `bytes` as this build sizes it.
constexpr int64_t PRXSized(int64_t bytes) { return bytes / kPRXSizeDivisor; }

#endif

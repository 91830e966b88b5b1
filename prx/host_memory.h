// Memory as this host hands it out, for reads into large blocks. One file per host family defines
// it: host_memory_posix.cpp, host_memory_windows.cpp.
#ifndef PRX_HOST_MEMORY_H
#define PRX_HOST_MEMORY_H

#include <cstddef>

// Tells the host that the block is about to be written whole, once: where it can, it then backs
// the block with large pages, so that filling it costs a fault per large page instead of one per
// small page (on a virtual machine a fault is dear: a 100 MB read took eight times as long).
// Only a hint; the block is the caller's and stays as it was.
void PRXPrepareForFilling(void* block, size_t length);

#endif

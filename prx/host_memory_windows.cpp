#include "prx/host_memory.h"

// Windows gives large pages only to a program holding a privilege that players do not grant.
void PRXPrepareForFilling(void*, size_t) {}

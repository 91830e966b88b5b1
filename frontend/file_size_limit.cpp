/*
 * Ignores SIGXFSZ where the platform defines it; elsewhere the call does nothing.
 */
#include "frontend/file_size_limit.h"

#include <csignal>

void TreatFileSizeLimitAsWriteError() {
#ifdef SIGXFSZ
    std::signal(SIGXFSZ, SIG_IGN);
#endif
}

#include "prx/host_files.h"

FILE* PRXOpenFileForOverwriting(const std::string& hostPath) { return std::fopen(hostPath.c_str(), "wb"); }

/*
 * WriteFileSafely supplies the open file; the callback only fills it from the list.
 */
#include "frontend/safe_write.h"

#include "prx/blocks/prx.h"

bool WriteArchiveSafely(const std::string& hostPath, const PRXResourceList& list, std::string* whyNot) {
    return WriteFileSafely(hostPath, [&](FILE* file) { return PRXWriteFile(file, list); }, whyNot);
}

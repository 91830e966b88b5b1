#include "frontend/safe_write.h"

#include <cerrno>

#include "frontend/failure.h"
#include "prx/blocks/prx.h"

bool WriteArchiveSafely(const std::string& hostPath, const PRXResourceList& list, std::string* whyNot) {
    return WriteFileSafely(hostPath, [&](FILE* file) { return PRXWriteFile(file, list); }, whyNot);
}

bool WriteArchiveInto(OutputFile& output, const PRXResourceList& list, std::string& whyNot) {
    errno = 0;
    if (!PRXWriteFile(output.stream(), list)) {
        const int error = output.WriteError(errno);
        whyNot = error != 0 ? SystemReason(error) : "";
        return false;
    }
    return output.Finish(whyNot);
}

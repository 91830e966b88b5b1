#include "frontend/safe_write.h"

#include <cerrno>

#include "prx/blocks/prx.h"

bool WriteArchiveSafely(const std::string& hostPath, const PRXResourceList& list, std::string* whyNot) {
    return WriteFileSafely(hostPath, [&](FILE* file) { return PRXWriteFile(file, list); }, whyNot);
}

bool WriteArchiveInto(OutputFile& output, const PRXResourceList& list, std::string& whyNot) {
    errno = 0;
    if (!PRXWriteFile(output.stream(), list)) {
        whyNot = output.WhyWriterFailed(errno);
        return false;
    }
    return output.Finish(whyNot);
}

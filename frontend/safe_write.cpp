#include "frontend/safe_write.h"

#include <cerrno>
#include <cstring>

#include "prx/prx.h"

namespace {

// A failed write has the system's reason; a writer that refused, none.
std::string WhyWriteFailed(const OutputFile& output, int error) {
    if (std::ferror(output.stream())) {
        return output.WriteFailure(error);
    }
    return error != 0 ? std::strerror(error) : "";
}

}  // namespace

bool WriteFileSafely(const std::string& hostPath, const std::function<bool(FILE*)>& write, std::string* whyNot,
                     OutputFile::Interrupts after, OutputFile::Durability durability) {
    OutputFile output;
    std::string why;
    bool written = output.Open(hostPath, durability, why);
    if (written) {
        errno = 0;
        written = write(output.stream()) || (why = WhyWriteFailed(output, errno), false);
    }
    written = written && output.Commit(why, after);
    if (!written && whyNot != nullptr) {
        *whyNot = why;
    }
    return written;
}

bool WriteArchiveSafely(const std::string& hostPath, const PRXResourceList& list, std::string* whyNot) {
    return WriteFileSafely(hostPath, [&](FILE* file) { return PRXWriteFile(file, list); }, whyNot);
}

bool WriteArchiveInto(OutputFile& output, const PRXResourceList& list, std::string& whyNot) {
    errno = 0;
    if (!PRXWriteFile(output.stream(), list)) {
        whyNot = WhyWriteFailed(output, errno);
        return false;
    }
    return output.Finish(whyNot);
}

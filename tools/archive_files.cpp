#include "tools/archive_files.h"

#include <cerrno>
#include <filesystem>

#include "frontend/failure.h"
#include "util/host.h"
#include "prx/prx.h"

FileHandle OpenForReading(const std::string& path) {
    FileHandle file = OpenFileForReading(path);
    if (!file) {
        ReportFailure(path, "cannot open", SystemReason(errno));
    }
    return file;
}

FileHandle OpenArchiveFile(const std::string& path) {
    FileHandle file = OpenForReading(path);
    // An archive is read at the positions its table gives: a pipe or a terminal would give zeros.
    if (file && !CanBeReadAtAnyPosition(file.get())) {
        ReportFailure(path, "cannot read it", "not a file that can be read at any position");
        file.reset();
    }
    return file;
}

bool OpenArchive::Open(const std::string& path) {
    file = OpenArchiveFile(path);
    if (!file) {
        return false;
    }
    errno = 0;
    if (!PRXReadTableOfContents(file.get(), toc.get())) {
        ReportFailure(path, "cannot read its table of contents", ReasonReadingFailed());
        return false;
    }
    // Any file of 144 bytes or more has a table of some sort; the PRS header's fixed text after it
    // tells whether it is an archive's, before a row of garbage is shown or written.
    errno = 0;
    const std::string notAnArchive = PRXWhyNotAnArchive(file.get(), toc.get());
    if (!notAnArchive.empty() && errno != 0) {
        ReportFailure(path, "cannot read it", ReasonReadingFailed());
        return false;
    }
    if (!notAnArchive.empty()) {
        ReportFailure(path, "not a PRX archive", notAnArchive);
        return false;
    }
    bytes = std::make_unique<PRXArchiveFile>(file.get());
    return true;
}

std::string ReasonReadingFailed() { return errno != 0 ? SystemReason(errno) : ""; }

bool RecordAgreesWithItsEntry(const std::string& path, const PRXRecord& record) {
    if (!record.agreesWithEntry) {
        ReportFailure(path, "resource " + std::to_string(record.index) + " does not agree with its table entry");
    }
    return record.agreesWithEntry;
}

bool MakeFolder(const std::string& path) {
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::u8path(path);
    std::filesystem::create_directories(folder, error);
    if (error || !std::filesystem::is_directory(folder, error)) {
        ReportFailure(path, "cannot make folder", error ? error.message() : SystemReason(EEXIST));
        return false;
    }
    return true;
}

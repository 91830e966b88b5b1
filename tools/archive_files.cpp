#include "tools/archive_files.h"

#include <cerrno>
#include <filesystem>

#include "frontend/failure.h"
#include "frontend/safe_write.h"
#include "prx/prx.h"

FileHandle OpenForReading(const std::string& path) {
    FileHandle file = OpenFileForReading(path);
    if (!file) {
        ReportFailure(path, "cannot open", SystemReason(errno));
    }
    return file;
}

bool OpenArchive::Open(const std::string& path) {
    file = OpenForReading(path);
    if (!file) {
        return false;
    }
    if (!PRXReadTableOfContents(file.get(), toc.get())) {
        ReportFailure(path, "cannot read its table of contents");
        return false;
    }
    return true;
}

bool ReadArchiveFile(const std::string& path, ResourceListHandle& list) {
    const FileHandle file = OpenForReading(path);
    if (!file) {
        return false;
    }
    if (!PRXReadFile(file.get(), list.get())) {
        ReportFailure(path, "cannot read the archive");
        return false;
    }
    return true;
}

bool WriteArchiveFile(const std::string& path, const ResourceListHandle& list) {
    std::string why;
    if (WriteArchiveSafely(path, list.get(), &why)) {
        return true;
    }
    ReportFailure(path, "cannot write", why);
    return false;
}

bool ResourceFromWholeFile(const std::string& path, const char* type, int32_t id, ResourceHandle& resource) {
    const FileHandle file = OpenForReading(path);
    if (!file) {
        return false;
    }
    // An empty file is a resource without data, as unpack writes for one.
    const bool empty = std::fgetc(file.get()) == EOF && !std::ferror(file.get());
    std::rewind(file.get());
    PRXResource* made = nullptr;
    if (empty) {
        made = PRXAllocateResource(PRX_RESOURCE_HEADER_SIZE);
        if (made == nullptr) {
            ReportFailure(path, "cannot make a resource of it", SystemReason(ENOMEM));
            return false;
        }
        PRXSetType(made->type, type);
        made->id = id;
    } else if (!PRXNewResourceFromFile(file.get(), type, id, 0, made)) {
        ReportFailure(path, "cannot make a resource of it");
        return false;
    }
    resource.reset(made);
    return true;
}

bool MakeFolder(const std::string& path) {
    std::error_code error;
    std::filesystem::create_directories(path, error);
    if (error || !std::filesystem::is_directory(path, error)) {
        ReportFailure(path, "cannot make folder", error ? error.message() : SystemReason(EEXIST));
        return false;
    }
    return true;
}

// prx pack: an archive from a folder of resource files, with or without an unpack manifest.
#include <algorithm>
#include <cstring>
#include <filesystem>

#include "frontend/failure.h"
#include "prx/prx.h"
#include "tools/archive_files.h"
#include "tools/commands.h"
#include "tools/manifest.h"
#include "tools/progress.h"

namespace {

bool PackFromManifest(const std::string& directory, const std::string& manifestPath, ResourceListHandle& list) {
    std::vector<ManifestEntry> entries;
    if (!ReadManifest(manifestPath, entries)) {
        return false;
    }
    Progress progress("Packing", static_cast<int64_t>(entries.size()));
    for (const ManifestEntry& entry : entries) {
        ResourceHandle resource;
        if (!ResourceFromWholeFile(directory + "/" + entry.file, "", entry.id, resource)) {
            return false;
        }
        std::memcpy(resource->type, entry.type, 4);
        resource->flags = entry.flags;
        std::memcpy(resource->reserved, entry.reserved, 12);
        list.PushBack(std::move(resource));
        progress.Advance(1);
    }
    return true;
}

struct NamedFile {
    int index;
    int32_t id;
    std::string name;
};

// Every file must find its place: one left out in silence would be lost from the archive.
bool GatherNamedFiles(const std::string& directory, std::vector<NamedFile>& files) {
    std::error_code error;
    for (const auto& item : std::filesystem::directory_iterator(directory, error)) {
        const std::string name = item.path().filename().string();
        NamedFile named{0, 0, name};
        if (!item.is_regular_file(error)) {
            ReportFailure(directory + "/" + name, "cannot pack it", "not a file");
            return false;
        }
        if (!PRXParseResourceFileName(name, "", named.index, named.id)) {
            ReportFailure(directory + "/" + name, "cannot pack it",
                          "not named as unpack names resources (such as 001-0258.xpk), and there is no " +
                              std::string(ManifestName));
            return false;
        }
        files.push_back(named);
    }
    if (error) {
        ReportFailure(directory, "cannot read the folder", error.message());
        return false;
    }
    if (files.empty()) {
        ReportFailure(directory, "nothing to pack", "no resource files in the folder");
        return false;
    }
    std::sort(files.begin(), files.end(), [](const NamedFile& a, const NamedFile& b) {
        return a.index != b.index ? a.index < b.index : a.name < b.name;
    });
    return true;
}

bool PackByNames(const std::string& directory, ResourceListHandle& list) {
    std::vector<NamedFile> files;
    if (!GatherNamedFiles(directory, files)) {
        return false;
    }
    Progress progress("Packing", static_cast<int64_t>(files.size()));
    for (const NamedFile& named : files) {
        const std::string path = directory + "/" + named.name;
        char type[4] = {0, 0, 0, 0};
        PRXDetermineResourceFileType(path.c_str(), type);
        ResourceHandle resource;
        if (!ResourceFromWholeFile(path, PRXTypeText(type).c_str(), named.id, resource)) {
            return false;
        }
        list.PushBack(std::move(resource));
        progress.Advance(1);
    }
    return true;
}

}  // namespace

int PackArchive(const std::string& directory, const std::string& archive) {
    std::error_code error;
    if (!std::filesystem::is_directory(directory, error)) {
        ReportFailure(directory, "cannot pack it", "not a folder");
        return 1;
    }
    const std::string manifestPath = directory + "/" + ManifestName;
    ResourceListHandle list;
    const bool gathered = std::filesystem::exists(manifestPath, error) ? PackFromManifest(directory, manifestPath, list)
                                                                       : PackByNames(directory, list);
    return gathered && WriteArchiveFile(archive, list) ? 0 : 1;
}

// prx pack: an archive from a folder of resource files, with or without an unpack manifest.
#include <algorithm>
#include <cstring>
#include <filesystem>

#include "frontend/failure.h"
#include "util/host.h"
#include "prx/prx.h"
#include "tools/archive_files.h"
#include "tools/archive_writer.h"
#include "tools/commands.h"
#include "tools/manifest.h"

namespace {

bool PackFromManifest(const std::string& directory, const std::string& manifestPath,
                      std::vector<PRXRecordSource>& records) {
    std::vector<ManifestEntry> entries;
    if (!ReadManifest(manifestPath, entries)) {
        return false;
    }
    for (const ManifestEntry& entry : entries) {
        PRXRecordSource source;
        if (!RecordFromFile(JoinPath(directory, entry.file), "", entry.id, source)) {
            return false;
        }
        std::memcpy(source.header.type, entry.type, 4);
        source.header.flags = entry.flags;
        std::memcpy(source.header.reserved, entry.reserved, 12);
        records.push_back(source);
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
    for (const auto& item : std::filesystem::directory_iterator(std::filesystem::u8path(directory), error)) {
        const std::string name = item.path().filename().u8string();
        NamedFile named{0, 0, name};
        if (!item.is_regular_file(error)) {
            ReportFailure(JoinPath(directory, name), "cannot pack it", "not a file");
            return false;
        }
        if (!PRXParseResourceFileName(name, "", named.index, named.id)) {
            ReportFailure(JoinPath(directory, name), "cannot pack it",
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

bool PackByNames(const std::string& directory, std::vector<PRXRecordSource>& records) {
    std::vector<NamedFile> files;
    if (!GatherNamedFiles(directory, files)) {
        return false;
    }
    for (const NamedFile& named : files) {
        const std::string path = JoinPath(directory, named.name);
        char type[4] = {0, 0, 0, 0};
        PRXDetermineResourceFileType(path.c_str(), type);
        PRXRecordSource source;
        if (!RecordFromFile(path, PRXTypeText(type).c_str(), named.id, source)) {
            return false;
        }
        records.push_back(source);
    }
    return true;
}

}  // namespace

int PackArchive(const std::string& directory, const std::string& archive) {
    std::error_code error;
    if (!std::filesystem::is_directory(std::filesystem::u8path(directory), error)) {
        ReportFailure(directory, "cannot pack it", "not a folder");
        return 1;
    }
    // The table is made from the files' sizes; their bytes are copied only as the archive is
    // written, one file at a time.
    // An archive packed onto is changed by this program alone until it is in place.
    EditLock lock;
    std::string why;
    if (!lock.Take(archive, why)) {
        ReportFailure(archive, "cannot write", why);
        return 1;
    }
    const std::string manifestPath = JoinPath(directory, ManifestName);
    std::vector<PRXRecordSource> records;
    const bool gathered = std::filesystem::exists(std::filesystem::u8path(manifestPath), error)
                              ? PackFromManifest(directory, manifestPath, records)
                              : PackByNames(directory, records);
    return gathered && WriteArchiveFromSources(archive, records, nullptr, "", nullptr) ? 0 : 1;
}

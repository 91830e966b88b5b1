// prx pack: an archive from a folder of resource files, with or without an unpack manifest.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "prx/prx.h"
#include "tools/commands.h"
#include "tools/tool_support.h"

namespace {

bool PackFromManifest(const std::string& directory, const std::string& manifestPath, PRXResourceList& list) {
    std::ifstream in(manifestPath, std::ios::binary);
    std::vector<ManifestEntry> entries;
    std::string line;
    for (int lineNumber = 1; std::getline(in, line); ++lineNumber) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.empty() || line[0] == '#') {
            continue;
        }
        ManifestEntry entry;
        std::string why;
        if (!ParseManifestEntry(line, entry, why)) {
            std::cerr << "prx: " << manifestPath << " line " << lineNumber << ": " << why << std::endl;
            return false;
        }
        entries.push_back(entry);
    }
    Progress progress("Packing", static_cast<int64_t>(entries.size()));
    for (const ManifestEntry& entry : entries) {
        const std::string typeText(entry.type, strnlen(entry.type, 4));
        PRXResource* resource = nullptr;
        if (!ResourceFromWholeFile(directory + "/" + entry.file, typeText.c_str(), entry.id, resource)) {
            return false;
        }
        std::memcpy(resource->type, entry.type, 4);
        resource->flags = entry.flags;
        std::memcpy(resource->reserved, entry.reserved, 12);
        list.push_back(resource);
        progress.Advance(1);
    }
    return true;
}

bool PackByNames(const std::string& directory, PRXResourceList& list) {
    struct Named {
        int index;
        int32_t id;
        std::string name;
    };
    std::vector<Named> files;
    std::error_code error;
    for (const auto& item : std::filesystem::directory_iterator(directory, error)) {
        const std::string name = item.path().filename().string();
        Named named{0, 0, name};
        // Every file must find its place: one left out in silence would be lost from the archive.
        if (!item.is_regular_file(error)) {
            std::cerr << "prx: " << directory << "/" << name << " is not a file; without "
                      << ManifestName << " a folder holds only resource files" << std::endl;
            return false;
        }
        if (!PRXParseResourceFileName(name, "", named.index, named.id)) {
            std::cerr << "prx: " << directory << "/" << name
                      << " is not named as unpack names resources (such as 001-0258.xpk)" << std::endl;
            return false;
        }
        files.push_back(named);
    }
    if (error) {
        std::cerr << "prx: cannot read folder " << directory << ": " << error.message() << std::endl;
        return false;
    }
    if (files.empty()) {
        std::cerr << "prx: no resource files in " << directory << std::endl;
        return false;
    }
    std::sort(files.begin(), files.end(), [](const Named& a, const Named& b) {
        return a.index != b.index ? a.index < b.index : a.name < b.name;
    });
    Progress progress("Packing", static_cast<int64_t>(files.size()));
    for (const Named& named : files) {
        const std::string path = directory + "/" + named.name;
        char type[4] = {0, 0, 0, 0};
        PRXDetermineResourceFileType(path.c_str(), type);
        const std::string typeText(type, strnlen(type, 4));
        PRXResource* resource = nullptr;
        if (!ResourceFromWholeFile(path, typeText.c_str(), named.id, resource)) {
            return false;
        }
        list.push_back(resource);
        progress.Advance(1);
    }
    return true;
}

}  // namespace

int PackArchive(const std::string& directory, const std::string& archive) {
    std::error_code error;
    if (!std::filesystem::is_directory(directory, error)) {
        std::cerr << "prx: " << directory << " is not a folder" << std::endl;
        return 1;
    }
    const std::string manifestPath = directory + "/" + ManifestName;
    PRXResourceList list;
    const bool gathered = std::filesystem::exists(manifestPath, error)
                              ? PackFromManifest(directory, manifestPath, list)
                              : PackByNames(directory, list);
    const bool ok = gathered && WriteArchiveFile(archive, list);
    PRXReleaseResourceList(list);
    return ok ? 0 : 1;
}

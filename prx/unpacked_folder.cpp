// An archive as a folder of resource files and a manifest, and back.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "prx/archive_state.h"
#include "prx/archive_writing.h"
#include "prx/manifest.h"
#include "prx/output_file.h"
#include "prx/core/basics.h"
#include "util/host.h"

namespace prx {

namespace {

namespace fs = std::filesystem;

bool FolderHoldsAnything(const std::string& folder) {
    std::error_code error;
    const fs::path path = fs::u8path(folder);
    return fs::is_directory(path, error) && fs::directory_iterator(path, error) != fs::directory_iterator();
}

// A file named as unpack names resources: its place and ID come from the name.
struct NamedFile {
    int index;
    int32_t id;
    std::string name;
};

// Every file must find its place: one left out in silence would be lost from the archive.
Result<std::vector<NamedFile>> GatherNamedFiles(const std::string& folder) {
    std::vector<NamedFile> files;
    std::error_code error;
    for (const auto& item : fs::directory_iterator(fs::u8path(folder), error)) {
        NamedFile named{0, 0, item.path().filename().u8string()};
        if (!item.is_regular_file(error)) {
            return Error{JoinPath(folder, named.name), "cannot pack it", "not a file"};
        }
        if (!PRXParseResourceFileName(named.name, "", named.index, named.id)) {
            return Error{JoinPath(folder, named.name), "cannot pack it",
                         "not named as unpack names resources (such as 001-0258.xpk), and there is no " +
                             std::string(ManifestName)};
        }
        files.push_back(named);
    }
    if (error) {
        return Error{folder, "cannot read the folder", error.message(), error.value()};
    }
    if (files.empty()) {
        return Error{folder, "nothing to pack", "no resource files in the folder"};
    }
    std::sort(files.begin(), files.end(), [](const NamedFile& a, const NamedFile& b) {
        return a.index != b.index ? a.index < b.index : a.name < b.name;
    });
    return files;
}

// The records the manifest lists, with what it keeps that the files cannot.
Result<std::vector<NewRecord>> RecordsFromManifest(const std::string& folder, const std::string& manifest) {
    const Result<std::vector<ManifestEntry>> entries = ReadManifest(manifest);
    if (!entries) {
        return entries.error();
    }
    std::vector<NewRecord> records;
    for (const ManifestEntry& entry : *entries) {
        NewRecord record;
        record.type = entry.type;
        record.id = entry.id;
        record.flags = entry.flags;
        std::memcpy(record.reserved.data(), entry.reserved, record.reserved.size());
        record.data = Data::File(JoinPath(folder, entry.file));
        records.push_back(record);
    }
    return records;
}

// The records the files' names give, each of the type its contents or its extension tell.
Result<std::vector<NewRecord>> RecordsFromNames(const std::string& folder) {
    const Result<std::vector<NamedFile>> files = GatherNamedFiles(folder);
    if (!files) {
        return files.error();
    }
    std::vector<NewRecord> records;
    for (const NamedFile& named : *files) {
        NewRecord record;
        record.data = Data::File(JoinPath(folder, named.name));
        const Result<Identification> identified = Identify(JoinPath(folder, named.name));
        if (identified && identified->known) {
            record.type = identified->type;
        }
        record.id = named.id;
        records.push_back(record);
    }
    return records;
}

}  // namespace

Result<Unpacked> Unpack(const Archive& archive, const std::string& folder, const Unpacking& how) {
    if (!how.intoNonEmptyFolder && FolderHoldsAnything(folder)) {
        return Error{folder, "cannot unpack into it", "the folder is not empty", ENOTEMPTY};
    }
    std::error_code error;
    fs::create_directories(fs::u8path(folder), error);
    if (error || !fs::is_directory(fs::u8path(folder), error)) {
        return Error{folder, "cannot make folder", error ? error.message() : std::strerror(EEXIST),
                     error ? error.value() : EEXIST};
    }
    // One pass: each record gives both its data file and its manifest line.
    const Archive::State& opened = ArchiveState(archive);
    const PRXTOC& table = opened.toc;
    std::vector<ManifestEntry> manifest;
    Unpacked unpacked;
    for (int32_t index = 1; index <= archive.size(); ++index) {
        const Result<PRXRecord> found = opened.Locate(index);
        if (!found) {
            return found.error();
        }
        opened.TellDisagreements(*found, how.heard);
        ManifestEntry entry;
        entry.file = PRXMakeUnpackedFileName(table.entries[index], index);
        // A record that disagrees with its entry is packed back as the table lists it, never
        // under the type and ID of whatever bytes lay where the table points.
        const PRXResource listed = PRXListedHeader(*found, table.entries[index]);
        std::memcpy(entry.type.data(), listed.type, 4);
        entry.id = listed.id;
        entry.flags = listed.flags;
        std::memcpy(entry.reserved, listed.reserved, 12);
        const Status written = opened.WriteDataFile(*found, JoinPath(folder, entry.file), false);
        if (!written) {
            return written.error();
        }
        const Status agreement = opened.Agreement(*found);
        if (!agreement && how.disagreed) {
            how.disagreed(agreement.error());
        }
        if (unpacked.agreement && !agreement) {
            unpacked.agreement = agreement;
        }
        manifest.push_back(entry);
        if (how.advance) {
            how.advance(1);
        }
    }
    const std::string text = FormatManifest(manifest);
    const Status written = WriteOutputFile(JoinPath(folder, ManifestName), OutputFile::Durability::Synced,
                                           [&](FILE* out, std::optional<Error>&) {
                                               return std::fwrite(text.data(), 1, text.size(), out) == text.size();
                                           });
    if (!written) {
        return written.error();
    }
    // The files and the manifest hold every resource; what they cannot hold is said now, not
    // found out when the packed archive differs.
    const Result<Verification> verification = archive.Verify();
    if (!verification) {
        return verification.error();
    }
    if (!verification->problems.empty()) {
        unpacked.repacking = Unpacked::Repacking::ArchiveInconsistent;
    } else if (!verification->notes.empty()) {
        unpacked.repacking = Unpacked::Repacking::LaidOutOtherwise;
    }
    return unpacked;
}

Status Pack(const std::string& folder, const std::string& archive, const Committing& how) {
    std::error_code error;
    if (!fs::is_directory(fs::u8path(folder), error)) {
        return Error{folder, "cannot pack it", "not a folder"};
    }
    // The table is made from the files' sizes; their bytes are copied only as the archive is
    // written, one file at a time.
    const std::string manifest = JoinPath(folder, ManifestName);
    const Result<std::vector<NewRecord>> records = fs::exists(fs::u8path(manifest), error)
                                                       ? RecordsFromManifest(folder, manifest)
                                                       : RecordsFromNames(folder);
    if (!records) {
        return records.error();
    }
    return WriteArchive(archive, *records, how);
}

}  // namespace prx

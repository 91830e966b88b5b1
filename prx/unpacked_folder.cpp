// An archive as a folder of resource files and a manifest, and back.
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "prx/archive_state.h"
#include "prx/archive_writing.h"
#include "prx/manifest.h"
#include "prx/output_file.h"
#include "prx/core/basics.h"
#include "util/host.h"
#include "util/whole_folder.h"

namespace prx {

namespace {

bool FolderHoldsAnything(const std::string& folder) {
    std::vector<FolderEntry> entries;
    return !ListFolder(folder, entries) && !entries.empty();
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
    std::vector<FolderEntry> entries;
    const std::error_code error = ListFolder(folder, entries);
    for (const FolderEntry& item : entries) {
        NamedFile named{0, 0, item.name};
        if (!item.regularFile) {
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

// The files of the folder that the manifest does not name, in name order, each with the type
// and ID its name gives: a file dropped into an unpacked folder is packed as tar would pack it,
// and one whose name tells neither stops the pack, since leaving it out would lose it in silence.
Result<std::vector<std::pair<std::string, NamedResource>>> UnlistedFiles(const std::string& folder,
                                                                          const std::vector<ManifestEntry>& listed) {
    std::vector<FolderEntry> entries;
    if (const std::error_code error = ListFolder(folder, entries)) {
        return Error{folder, "cannot read the folder", error.message(), error.value()};
    }
    std::vector<std::string> named{ManifestName};
    for (const ManifestEntry& entry : listed) {
        named.push_back(entry.file);
    }
    std::sort(named.begin(), named.end());
    std::sort(entries.begin(), entries.end(), [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
    std::vector<std::pair<std::string, NamedResource>> unlisted;
    for (const FolderEntry& item : entries) {
        if (std::binary_search(named.begin(), named.end(), item.name)) {
            continue;
        }
        const std::optional<NamedResource> resource = item.regularFile ? ResourceNamed(item.name) : std::nullopt;
        if (!resource) {
            return Error{JoinPath(folder, item.name), "cannot pack it",
                         std::string(ManifestName) + " does not name it, nor is it named as unpack names resources "
                         "(such as 004-4700.lvl): add a line for it to the manifest, name it so, or move it out of "
                         "the folder"};
        }
        unlisted.emplace_back(item.name, *resource);
    }
    return unlisted;
}

// The records the manifest lists, with what it keeps that the files cannot, then those of the
// files it does not name.
Result<std::vector<NewRecord>> RecordsFromManifest(const std::string& folder, const std::string& manifest,
                                                   const UnlistedFile& heard) {
    const Result<std::vector<ManifestEntry>> entries = ReadManifest(manifest);
    if (!entries) {
        return entries.error();
    }
    const Result<std::vector<std::pair<std::string, NamedResource>>> unlisted = UnlistedFiles(folder, *entries);
    if (!unlisted) {
        return unlisted.error();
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
    for (const auto& [name, resource] : *unlisted) {
        NewRecord record;
        record.type = resource.type;
        record.id = resource.id;
        record.data = Data::File(JoinPath(folder, name));
        records.push_back(record);
        if (heard) {
            heard(JoinPath(folder, name), resource.type, resource.id);
        }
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

// Into a new or empty folder, every file goes into a hidden folder beside it that takes its name
// once all are written (util/whole_folder.h): the modder gets the whole folder or none. Into one
// that holds files (-f), each file is written safely on its own and the modder's others stay.
Result<Unpacked> Unpack(const Archive& archive, const std::string& folder, const Unpacking& how) {
    if (!how.intoNonEmptyFolder && FolderHoldsAnything(folder)) {
        return Error{folder, "cannot unpack into it", "the folder is not empty", ENOTEMPTY};
    }
    WholeFolder whole;
    bool wholly = false;
    if (WholeFolder::Suits(folder)) {
        std::string why;
        int error = 0;
        wholly = whole.Open(folder, why, error);
        if (!wholly && error != ENOSYS) {
            return Error{folder, "cannot make folder", why, error};
        }
    }
    if (!wholly) {
        const std::error_code error = MakeFolders(folder);
        if (error) {
            return Error{folder, "cannot make folder", error.message(), error.value()};
        }
    }
    const std::string into = wholly ? whole.hidden() : folder;
    // A failure names the file as the modder will know it, not under the hidden folder's name.
    const auto shown = [&](Error error) {
        error.file = whole.Shown(error.file);
        return error;
    };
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
        const Status written = opened.WriteDataFile(*found, JoinPath(into, entry.file), false, wholly);
        if (!written) {
            return shown(written.error());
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
    const std::string manifestPath = JoinPath(into, ManifestName);
    if (wholly) {
        // Synced as a manifest written on its own is; the folder's syncs as it takes its place.
        OutputFile output;
        std::string why;
        bool written = output.OpenInHiddenFolder(manifestPath, why, OutputFile::Durability::Synced, true);
        int failed = 0;
        if (written && !WriteWhole(output.stream(), text.data(), text.size(), failed)) {
            const int error = output.WriteError(failed);
            return Error{whole.Shown(manifestPath), "cannot write", std::strerror(error), error};
        }
        written = written && output.Finish(why);
        if (!written) {
            return Error{whole.Shown(manifestPath), "cannot write", why};
        }
    } else {
        const Status written = WriteOutputFile(
            manifestPath, OutputFile::Durability::Synced,
            [&](FILE* out) -> Status {
                int error = 0;
                if (!WriteWhole(out, text.data(), text.size(), error)) {
                    return Error{"", "cannot write", "", error};
                }
                return {};
            },
            false, how.programEndsWithIt ? OutputFile::Interrupts::Ignored : OutputFile::Interrupts::EndTheProgram);
        if (!written) {
            return written.error();
        }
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
    // Into a new folder the unpack is whole or nothing: a record that disagrees with its entry
    // (each told already) is a failure, and the hidden folder goes with it.
    if (wholly && !unpacked.agreement) {
        return Error{ErrorKind::DamagedRecord, folder, "cannot unpack into it", kDisagreeingRecordLeavesNoFolder};
    }
    std::string why;
    if (wholly && !whole.Commit(why, true, how.programEndsWithIt)) {
        return Error{folder, "cannot put the unpacked folder in place", why};
    }
    return unpacked;
}

Status Pack(const std::string& folder, const std::string& archive, const Committing& how, const UnlistedFile& unlisted) {
    std::string resolved;
    if (ExamineOutput(folder, resolved) != OutputKind::Folder) {
        return Error{folder, "cannot pack it", "not a folder"};
    }
    // The table is made from the files' sizes; their bytes are copied only as the archive is
    // written, one file at a time.
    const std::string manifest = JoinPath(folder, ManifestName);
    const OutputKind manifestKind = ExamineOutput(manifest, resolved);
    const Result<std::vector<NewRecord>> records =
        manifestKind != OutputKind::Absent && manifestKind != OutputKind::DanglingLink
            ? RecordsFromManifest(folder, manifest, unlisted)
            : RecordsFromNames(folder);
    if (!records) {
        return records.error();
    }
    return WriteArchive(archive, *records, how);
}

}  // namespace prx

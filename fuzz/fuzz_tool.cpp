// The prx tool's commands, in process, on any archive, in a folder of their own: list, cat,
// extract, replace and remove choose by the rule (tests/edit_oracle.h); cat and extract give each
// record's data; an edit writes what read-edit-write writes; unpack's note appears exactly when
// pack of what it wrote gives other bytes; diff finds nothing between an archive and itself, and
// something once a byte of it changes; nothing is written outside the folders given.
// Input: a byte of switches (which command writes, and how), 8 selection bytes, then the archive
// (fuzz/fuzz_input.h).
#include <algorithm>
#include <filesystem>
#include <sstream>

#include <nlohmann/json.hpp>

#include "fuzz/fuzz_input.h"
#include "fuzz/fuzz_support.h"
#include "tools/commands.h"

namespace fs = std::filesystem;

namespace {

fs::path gRoot;  // this process's folder; each run works in gRoot/run

// Standard output and standard error of one command, kept.
struct Said {
    std::ostringstream out;
    std::ostringstream err;
};

template <typename Command>
int Run(Said& said, Command command) {
    said.out.str("");
    said.err.str("");
    std::streambuf* const out = std::cout.rdbuf(said.out.rdbuf());
    std::streambuf* const err = std::cerr.rdbuf(said.err.rdbuf());
    const int status = command();
    std::cout.rdbuf(out);
    std::cerr.rdbuf(err);
    return status;
}

std::string Joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) {
        text += (text.empty() ? "" : " ") + name;
    }
    return text.empty() ? "nothing" : text;
}

bool SelectsOne(const OracleSelection& selection) { return selection.byIndex || selection.haveID; }

void CheckList(const Bytes& archive, const std::string& path, const OracleSelection& typed,
               const std::vector<int32_t>& chosen) {
    Selection selection = TypedSelection(typed);
    std::string why;
    if (!CompleteSelection(selection, false, why)) {
        Finding("list refuses a selection the rule takes: " + why);
    }
    Said said;
    const int status = Run(said, [&] { return ListArchives({path}, true, false, selection); });
    const bool selects = typed.byIndex || typed.haveType;
    if (!IsAnArchive(archive) || (chosen.empty() && selects)) {
        if (status == 0) {
            Finding("list succeeded on what is no archive, or with a selection that chooses nothing");
        }
        return;
    }
    if (status != 0) {
        Finding("list failed on an archive:\n" + said.err.str());
    }
    const nlohmann::json listing = nlohmann::json::parse(said.out.str(), nullptr, false);
    std::vector<int32_t> listed;
    const std::vector<OracleEntry> entries = ReadEntries(archive);
    for (const auto& row : listing.at(0).at("entries")) {
        const int32_t index = row.at("index").get<int32_t>();
        listed.push_back(index);
        if (index < 1 || index > static_cast<int32_t>(entries.size()) ||
            row.at("id").get<int32_t>() != entries[index - 1].id ||
            row.at("length").get<int32_t>() != entries[index - 1].length) {
            Finding("list --json shows entry " + std::to_string(index) + " other than the table holds it");
        }
    }
    if (listed != chosen) {
        Finding("list chooses other resources than the rule");
    }
}

void CheckCat(const Bytes& archive, const std::string& path, const OracleSelection& typed,
              const std::vector<int32_t>& chosen) {
    Selection selection = TypedSelection(typed);
    std::string why;
    if (!CompleteSelection(selection, true, why)) {
        Finding("cat refuses a selection the rule takes: " + why);
    }
    Said said;
    const int status = Run(said, [&] { return CatResource(path, selection); });
    const OracleRecord record = chosen.empty() ? OracleRecord{} : ReadRecord(archive, chosen.front());
    if (!IsAnArchive(archive) || !record.readable) {
        if (status == 0) {
            Finding("cat succeeded on what is no archive, or with nothing chosen it can read");
        }
        return;
    }
    const std::string out = said.out.str();
    if (Bytes(out.begin(), out.end()) != record.data) {
        Finding("cat gives other bytes than the first chosen record's data");
    }
    if ((status == 0) != record.agrees) {
        Finding("cat's status does not say whether the record agrees with its entry:\n" + said.err.str());
    }
}

// Extraction into `folder`, which may hold a file of the first chosen resource's name already.
void CheckExtract(const Bytes& archive, const std::string& path, const OracleSelection& typed,
                  const std::vector<int32_t>& chosen, const fs::path& folder, bool existing, bool overwrite) {
    ExtractOptions options;
    options.archive = path;
    options.directory = folder.string();
    options.selection = TypedSelection(typed);
    options.overwrite = overwrite;
    std::string why;
    if (!CompleteSelection(options.selection, false, why)) {
        Finding("extract refuses a selection the rule takes: " + why);
    }
    const std::vector<OracleEntry> entries = ReadEntries(archive);
    const Bytes old = {'o', 'l', 'd'};
    std::vector<std::string> expected;
    std::string oldName;
    if (existing && !chosen.empty()) {
        oldName = ExtractedName(entries[chosen.front() - 1], chosen.front());
        (void)MakeFolders(folder.string());
        WriteFileBytes((folder / oldName).string(), old);
        expected.push_back(oldName);
    }
    Said said;
    const int status = Run(said, [&] { return ExtractResources(options); });
    // By the rule: each chosen resource in turn becomes a file named as ExtractedName says, holding
    // its data; a file that is there already stops it (unless overwritten), as does a record that
    // cannot be read; a record that disagrees with its entry is written, the others after it
    // too, and the status is 1. Into a new folder the extraction is whole: one that stops, or
    // meets a record that disagrees, leaves no folder at all.
    bool ok = IsAnArchive(archive) && !(chosen.empty() && (typed.byIndex || typed.haveType));
    const bool started = ok;
    bool allAgree = true;
    std::vector<std::pair<std::string, Bytes>> files;
    for (size_t i = 0; ok && i < chosen.size(); ++i) {
        const std::string name = ExtractedName(entries[chosen[i] - 1], chosen[i]);
        const OracleRecord record = ReadRecord(archive, chosen[i]);
        if ((name == oldName && !overwrite) || !record.readable) {
            ok = false;
            if (!existing) {
                expected.clear();
                files.clear();
            }
            break;
        }
        files.emplace_back(name, record.data);
        if (name != oldName) {
            expected.push_back(name);
        }
        allAgree = allAgree && record.agrees;
    }
    ok = ok && allAgree;
    if (!existing && !allAgree) {  // into a new folder, whole or nothing
        expected.clear();
        files.clear();
    }
    std::sort(expected.begin(), expected.end());
    if ((status == 0) != ok) {
        Finding(std::string("extract ") + (status == 0 ? "succeeded" : "failed") + " where the rule says otherwise:\n" +
                said.err.str());
    }
    if (FolderNames(folder.string()) != expected) {
        Finding("extract wrote " + Joined(FolderNames(folder.string())) + "; the rule says " + Joined(expected) + "\n" +
                said.err.str());
    }
    if (!started && NameIsTaken(folder.string()) && !existing) {
        Finding("extract made its folder though it extracts nothing");
    }
    for (const auto& [name, data] : files) {
        if (FileBytes((folder / name).string()) != data) {
            Finding("extract wrote other bytes to " + name + " than the record's data");
        }
    }
    if (!oldName.empty() && !overwrite && FileBytes((folder / oldName).string()) != old) {
        Finding("extract changed a file it was not to overwrite");
    }
}

void CheckUnpackNote(const Bytes& archive, const std::string& path, const fs::path& folder, const fs::path& packed) {
    Said said;
    Run(said, [&] { return UnpackArchive(path, folder.string(), false); });
    const bool noted = said.err.str().find("pack will not give back the same bytes") != std::string::npos;
    if (!NameIsTaken((folder / "prx-manifest.txt").string())) {
        return;  // nothing to pack back
    }
    Said packing;
    if (Run(packing, [&] { return PackArchive(folder.string(), packed.string()); }) != 0) {
        Finding("pack fails on what unpack wrote:\n" + packing.err.str());
    }
    const bool differs = FileBytes(packed.string()) != archive;
    if (noted != differs) {
        Finding(differs ? "pack gives other bytes, and unpack did not say so"
                        : "unpack said pack would give other bytes, and it gives the same");
    }
    // An archive verify passes strictly is one pack gives back.
    Said verified;
    if (Run(verified, [&] { return VerifyArchives({path}, false, true); }) == 0 && differs) {
        Finding("verify --strict passes an archive that unpack and pack do not give back");
    }
}

// Diff finds no difference between an archive and itself, and some difference (or trouble) once
// one byte of it is changed, wherever that byte lies: in the table, a header, data or a gap.
void CheckDiff(const Bytes& archive, const std::string& path, const fs::path& changed, uint8_t switches) {
    Said said;
    const int same = Run(said, [&] { return DiffArchives(path, path, false); });
    if (same != 0 && same != 2) {
        Finding("diff finds differences between an archive and itself:\n" + said.out.str());
    }
    if (archive.empty()) {
        return;
    }
    Bytes other = archive;
    other[static_cast<size_t>(switches) * 2654435761u % other.size()] ^= 0x41;
    WriteFileBytes(changed.string(), other);
    const int differs = Run(said, [&] { return DiffArchives(path, changed.string(), false); });
    if (differs == 0) {
        Finding("diff finds nothing between an archive and the same with one byte changed");
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    QuietStartup();
    gRoot = FolderOfThisProcess("tool", FilesKept::InMemory);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const ForgetFilesAtTheEnd forget;
    InputReader in(data, size);
    const uint8_t switches = in.Byte();
    const SelectionInput selectionInput = ReadSelection(in);
    const ArchiveInput archive = DecodeArchive(in);
    if (!archive.present) {
        return 0;
    }
    const OracleSelection typed = DecodeSelection(selectionInput, archive.bytes, true);
    const std::vector<int32_t> chosen = ChosenByTheRule(archive.bytes, typed);

    const fs::path run = gRoot / "run";
    StartEmptyFolder(run.string());
    const fs::path path = run / "in.prx";
    WriteFileBytes(path.string(), archive.bytes);

    const KeepSignalHandlers handlers;
    CheckList(archive.bytes, path.string(), typed, chosen);
    CheckDiff(archive.bytes, path.string(), run / "d.prx", switches);
    // One of the commands that write: each costs a few files, so a run tries one.
    switch (switches % 3) {
        case 0:
            CheckExtract(archive.bytes, path.string(), typed, chosen, run / "x", switches & 4, switches & 8);
            break;
        case 1:
            CheckUnpackNote(archive.bytes, path.string(), run / "u", run / "p.prx");
            break;
        default:
            if (SelectsOne(typed)) {
                CheckCat(archive.bytes, path.string(), typed, chosen);
                OracleEdit edit;
                edit.command = switches & 4 ? OracleCommand::Remove : OracleCommand::Replace;
                edit.selection = typed;
                edit.data = FillPattern(switches, switches >> 3);
                const std::string problem = CompareEditWays(archive.bytes, true, edit, (gRoot / "edit").string());
                if (!problem.empty()) {
                    Finding(problem);
                }
            }
            break;
    }

    // Each command wrote where it was told, and nowhere else.
    std::vector<std::string> expected = {"d.prx", "in.prx", "p.prx", "u", "x"};
    for (const std::string& name : FolderNames(run.string())) {
        if (std::find(expected.begin(), expected.end(), name) == expected.end()) {
            Finding("a command wrote " + name + " outside the folder it was given");
        }
    }
    const std::vector<std::string> root = FolderNames(gRoot.string());
    for (const std::string& name : root) {
        if (name != "run" && name != "edit") {
            Finding("a command wrote " + name + " outside the folder it was given");
        }
    }
    return 0;
}

// prx diff: what changed between two archives, resource by resource, or between two folders,
// archive by archive. The library compares them (prx::Compare: resources pair by type and ID, the
// n-th of a type and ID in one with the n-th in the other; data compared in pieces, never held;
// prx::PairByGameName: archives pair by the names the game knows them by); the tool tells each
// difference as a line or as JSON.
#include <iostream>

#include "frontend/failure.h"
#include "prx/archive.h"
#include "prx/game_folders.h"
#include "tools/commands.h"
#include "tools/error_report.h"
#include "tools/diff_text.h"
#include "tools/json_output.h"
#include "tools/printable_path.h"

namespace {

constexpr int kSame = 0;
constexpr int kDiffer = 1;
constexpr int kTrouble = 2;

Json DifferencesJson(const prx::ArchiveComparison& compared) {
    Json list = Json::array();
    for (const prx::Difference& difference : compared.differences) {
        const ToldDifference told = TellDifference(compared, difference);
        Json item = {{"change", difference.change}};
        if (told.record != nullptr) {
            item.update(TypeMembers(told.record->type));
            item["id"] = told.record->id;
        }
        if (!difference.what.empty()) item["what"] = difference.what;
        item.update(told.details);
        list.push_back(item);
    }
    return list;
}

// Each difference as a line, after `before` (an archive's name and ": ", for a folder's pair).
void PrintDifferences(const prx::ArchiveComparison& compared, const std::string& before) {
    for (const prx::Difference& difference : compared.differences) {
        const ToldDifference told = TellDifference(compared, difference);
        if (told.record == nullptr) {
            std::cout << before << difference.change << " " << told.text << std::endl;
            continue;
        }
        const bool inPlace = ChangedInPlace(difference);
        std::cout << before << difference.change << " " << DiffName(*told.record) << (inPlace ? ": " : " (")
                  << told.text << (inPlace ? "" : ")") << std::endl;
    }
}

// The two archives compared, or the failure, told: 2.
prx::Result<prx::ArchiveComparison> CompareFiles(const std::string& pathA, const std::string& pathB) {
    const prx::Result<prx::Archive> archiveA = prx::Archive::Open(pathA);
    if (!archiveA) {
        return archiveA.error();
    }
    const prx::Result<prx::Archive> archiveB = prx::Archive::Open(pathB);
    if (!archiveB) {
        return archiveB.error();
    }
    // Where a record disagrees with its entry, the library's lines say so as it is read.
    return prx::Compare(*archiveA, *archiveB,
                        [](const prx::Finding& disagreement) { std::cerr << disagreement.text << std::endl; });
}

// The pair's name on its lines: A's name, and B's after it where the case of its letters differs.
std::string PairName(const prx::PairedArchive& pair, const std::string& folderB) {
    const std::string name = PrintablePath(pair.a->name);
    return pair.a->name == pair.b->name ? name : name + " (" + PrintablePath(folderB) + ": " + PrintablePath(pair.b->name) + ")";
}

int DiffFolders(const std::string& folderA, const std::string& folderB, bool json) {
    bool differ = false;
    bool trouble = false;
    const prx::FolderArchives inA = prx::ArchivesInFolder(folderA);
    const prx::FolderArchives inB = prx::ArchivesInFolder(folderB);
    for (const prx::FolderArchives* side : {&inA, &inB}) {
        for (const prx::Error& error : side->unreadable) {
            ReportFailure(PrintablePath(error.file), error.what, error.reason);
            trouble = true;
        }
    }
    const prx::FolderPairing pairing = prx::PairByGameName(inA.archives, inB.archives);
    // The game would see one of them alone: the modder hears which were paired how.
    for (const std::vector<prx::FolderArchive>& shared : pairing.sharedNames) {
        for (size_t i = 1; i < shared.size(); ++i) {
            std::cerr << ProgramName() << ": " << PrintablePath(shared[i].path) << ": the game takes it for "
                      << PrintablePath(shared[0].path) << ", whose name differs only in case" << std::endl;
        }
    }

    Json archives = Json::array();
    for (const prx::PairedArchive& pair : pairing.archives) {
        if (!pair.a || !pair.b) {
            differ = true;
            const bool inFirst = pair.a.has_value();
            const prx::FolderArchive& alone = inFirst ? *pair.a : *pair.b;
            if (json) {
                archives.push_back({{"a", inFirst ? Json(alone.name) : Json(nullptr)},
                                    {"b", inFirst ? Json(nullptr) : Json(alone.name)}});
            } else {
                std::cout << "only in " << PrintablePath(inFirst ? folderA : folderB) << ": " << PrintablePath(alone.name)
                          << std::endl;
            }
            continue;
        }
        const prx::Result<prx::ArchiveComparison> compared = CompareFiles(pair.a->path, pair.b->path);
        if (!compared) {
            ReportError(compared.error());
            trouble = true;
            if (json) {
                archives.push_back({{"a", pair.a->name}, {"b", pair.b->name}, {"error", compared.error().Text()}});
            }
            continue;
        }
        const bool same = compared->differences.empty();
        differ = differ || !same;
        if (json) {
            archives.push_back(
                {{"a", pair.a->name}, {"b", pair.b->name}, {"same", same}, {"differences", DifferencesJson(*compared)}});
        } else {
            PrintDifferences(*compared, PairName(pair, folderB) + ": ");
        }
    }
    if (json) {
        PrintJson({{"a", folderA}, {"b", folderB}, {"same", !differ && !trouble}, {"archives", archives}});
    }
    return trouble ? kTrouble : differ ? kDiffer : kSame;
}

}  // namespace

int DiffArchives(const std::string& pathA, const std::string& pathB, bool json) {
    const bool folderA = prx::IsFolder(pathA);
    const bool folderB = prx::IsFolder(pathB);
    if (folderA && folderB) {
        return DiffFolders(pathA, pathB, json);
    }
    if (folderA || folderB) {
        ReportFailure(folderA ? pathA : pathB, "cannot compare",
                      "a folder is compared with a folder, an archive with an archive");
        return kTrouble;
    }
    const prx::Result<prx::ArchiveComparison> compared = CompareFiles(pathA, pathB);
    if (!compared) {
        ReportError(compared.error());
        return kTrouble;
    }
    if (json) {
        PrintJson({{"a", pathA}, {"b", pathB}, {"same", compared->differences.empty()}, {"differences", DifferencesJson(*compared)}});
    } else {
        PrintDifferences(*compared, "");
    }
    return compared->differences.empty() ? kSame : kDiffer;
}

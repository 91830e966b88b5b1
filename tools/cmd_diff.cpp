// prx diff: what changed between two archives, resource by resource. The library compares them
// (prx::Compare: resources pair by type and ID, the n-th of a type and ID in one with the n-th in
// the other; data compared in pieces, never held); the tool tells each difference as a line or
// as JSON.
#include <iostream>

#include "frontend/failure.h"
#include "prx/archive.h"
#include "tools/commands.h"
#include "tools/error_report.h"
#include "tools/diff_text.h"
#include "tools/json_output.h"

namespace {

constexpr int kTrouble = 2;

}  // namespace

int DiffArchives(const std::string& pathA, const std::string& pathB, bool json) {
    const prx::Result<prx::Archive> archiveA = prx::Archive::Open(pathA);
    if (!archiveA) {
        ReportError(archiveA.error());
        return kTrouble;
    }
    const prx::Result<prx::Archive> archiveB = prx::Archive::Open(pathB);
    if (!archiveB) {
        ReportError(archiveB.error());
        return kTrouble;
    }
    // Where a record disagrees with its entry, the library's lines say so as it is read.
    const prx::Result<prx::ArchiveComparison> compared = prx::Compare(
        *archiveA, *archiveB, [](const prx::Finding& disagreement) { std::cerr << disagreement.text << std::endl; });
    if (!compared) {
        ReportError(compared.error());
        return kTrouble;
    }
    const std::vector<prx::Difference>& differences = compared->differences;

    if (json) {
        Json list = Json::array();
        for (const prx::Difference& difference : differences) {
            const ToldDifference told = TellDifference(*compared, difference);
            Json item = {{"change", difference.change}};
            if (told.record != nullptr) {
                item.update(TypeMembers(told.record->type));
                item["id"] = told.record->id;
            }
            if (!difference.what.empty()) item["what"] = difference.what;
            item.update(told.details);
            list.push_back(item);
        }
        PrintJson({{"a", pathA}, {"b", pathB}, {"same", differences.empty()}, {"differences", list}});
    } else {
        for (const prx::Difference& difference : differences) {
            const ToldDifference told = TellDifference(*compared, difference);
            if (told.record == nullptr) {
                std::cout << difference.change << " " << told.text << std::endl;
                continue;
            }
            std::cout << difference.change << " " << DiffName(*told.record)
                      << (difference.change == "changed" ? ": " : " (") << told.text
                      << (difference.change == "changed" ? "" : ")") << std::endl;
        }
    }
    return differences.empty() ? 0 : 1;
}

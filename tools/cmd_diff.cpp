// prx diff: what changed between two archives, resource by resource. The library compares them
// (prx::Compare: resources pair by type and ID, the n-th of a type and ID in one with the n-th in
// the other; data compared in pieces, never held); the tool tells each difference as a line or
// as JSON.
#include <iostream>

#include "frontend/failure.h"
#include "prx/archive.h"
#include "tools/commands.h"
#include "tools/error_report.h"
#include "tools/json_output.h"

namespace {

constexpr int kTrouble = 2;

// The resource as list shows it, so that what diff names, cat -i and extract -i find.
std::string Name(const prx::Record& record) {
    return prx::PrintableTypeText(record.type) + " " + prx::ListedIDText(record.id);
}

// A difference as the tool tells it: the line's detail and the JSON's members.
struct Told {
    const prx::Record* record;  // the one named: the first archive's, but for "added"; null for layout
    std::string text;
    Json details;
};

Told Tell(const prx::ArchiveComparison& comparison, const prx::Difference& difference) {
    const prx::Record* before = difference.before > 0 ? &comparison.a[static_cast<size_t>(difference.before - 1)] : nullptr;
    const prx::Record* after = difference.after > 0 ? &comparison.b[static_cast<size_t>(difference.after - 1)] : nullptr;
    if (difference.change == "removed" || difference.change == "added") {
        const prx::Record& record = before != nullptr ? *before : *after;
        return {&record, "index " + std::to_string(record.index) + ", " + std::to_string(record.length) + " bytes",
                {{"index", record.index}, {"bytes", record.length}}};
    }
    if (difference.change == "moved") {
        return {before, "index " + std::to_string(before->index) + " -> " + std::to_string(after->index),
                {{"from", before->index}, {"to", after->index}}};
    }
    if (difference.what == "data") {
        return {before, "data (" + std::to_string(before->length) + " bytes -> " + std::to_string(after->length) + " bytes)",
                {{"from", before->length}, {"to", after->length}}};
    }
    if (difference.what == "flags") {
        return {before,
                "flags (" + std::to_string(prx::ListedFlags(*before)) + " -> " + std::to_string(prx::ListedFlags(*after)) +
                    ")",
                {{"from", prx::ListedFlags(*before)}, {"to", prx::ListedFlags(*after)}}};
    }
    if (difference.what == "reserved") {
        return {before, "reserved bytes", Json::object()};
    }
    return {nullptr, "layout (bytes outside the resources)", Json::object()};
}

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
            const Told told = Tell(*compared, difference);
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
            const Told told = Tell(*compared, difference);
            if (told.record == nullptr) {
                std::cout << difference.change << " " << told.text << std::endl;
                continue;
            }
            std::cout << difference.change << " " << Name(*told.record)
                      << (difference.change == "changed" ? ": " : " (") << told.text
                      << (difference.change == "changed" ? "" : ")") << std::endl;
        }
    }
    return differences.empty() ? 0 : 1;
}

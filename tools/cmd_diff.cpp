// prx diff: what changed between two archives, resource by resource. Resources pair by type and
// ID, the n-th of a type and ID in one with the n-th in the other; a damaged record, whose own
// header gives another type or ID than its entry, by those the table lists. Data is compared in pieces,
// so two archives of any size are compared without being held.
#include <algorithm>
#include <array>
#include <iostream>
#include <tuple>

#include "frontend/failure.h"
#include "prx/archive.h"
#include "tools/commands.h"
#include "tools/error_report.h"
#include "tools/json_output.h"

namespace {

constexpr int kTrouble = 2;

struct Record {
    prx::Record found;  // with its type and ID as list shows them and -t and -i take them
    int pair = -1;      // index into the other side's records
};

// Every record, as the archive gives them; where one disagrees with its entry, the library's lines
// say so as it is read.
bool ReadRecords(const prx::Archive& archive, std::vector<Record>& records) {
    records.reserve(static_cast<size_t>(archive.size()));  // pages touched once, never copied on
    prx::RecordWalk walk = archive.Walk();
    for (Record record; walk.Next(record.found);) {
        for (const prx::Finding& disagreement : record.found.disagreements) {
            std::cerr << disagreement.text << std::endl;
        }
        records.push_back(record);
    }
    if (walk.error()) {
        ReportError(*walk.error());
        return false;
    }
    return true;
}

// The flags and reserved bytes the resource has as the table lists it: its header's where the
// header gives the listed type and ID; else none, as unpack writes them, since such a header was
// read from where no such record lies.
bool HeaderIsListed(const Record& record) {
    for (const prx::Finding& disagreement : record.found.disagreements) {
        if (disagreement.kind == "type" || disagreement.kind == "id") {
            return false;
        }
    }
    return true;
}
int32_t ListedFlags(const Record& record) { return HeaderIsListed(record) ? record.found.flags : 0; }
std::array<uint8_t, 12> ListedReserved(const Record& record) {
    return HeaderIsListed(record) ? record.found.reserved : std::array<uint8_t, 12>{};
}

// A resource's key: the type and ID its header gives where that header is the one the table lists
// (so that a change of flags alone is a change, not another resource); else the table's type and
// ID, by which it is named and found, as unpack and an edit write it. The type as its text
// compares (the bytes up to the first zero byte, zeros after it).
struct Keyed {
    prx::TypeBytes type;
    int32_t id;
    int index;  // in its archive's records
};

bool KeyLess(const Keyed& x, const Keyed& y) { return std::tie(x.type, x.id) < std::tie(y.type, y.id); }

// The records' keys in key order, those of one key in archive order.
std::vector<Keyed> SortedKeys(const std::vector<Record>& records) {
    std::vector<Keyed> keys;
    keys.reserve(records.size());
    for (size_t i = 0; i < records.size(); ++i) {
        const prx::Record& found = records[i].found;
        const bool listed = HeaderIsListed(records[i]);
        keys.push_back({*prx::MakeType(prx::TypeText(listed ? found.recordType : found.type)),
                        listed ? found.recordID : found.id, static_cast<int>(i)});
    }
    std::stable_sort(keys.begin(), keys.end(), KeyLess);
    return keys;
}

// Resources pair by their keys, the n-th of a key in one archive with the n-th of it in the other.
void Pair(std::vector<Record>& a, std::vector<Record>& b) {
    const std::vector<Keyed> keysA = SortedKeys(a);
    const std::vector<Keyed> keysB = SortedKeys(b);
    for (size_t i = 0, j = 0; i < keysA.size() && j < keysB.size();) {
        if (KeyLess(keysA[i], keysB[j])) {
            ++i;
        } else if (KeyLess(keysB[j], keysA[i])) {
            ++j;
        } else {
            a[static_cast<size_t>(keysA[i].index)].pair = keysB[j].index;
            b[static_cast<size_t>(keysB[j].index)].pair = keysA[i].index;
            ++i, ++j;
        }
    }
}

struct Difference {
    std::string change;  // removed, added, changed, moved
    const Record* record;  // null for a difference outside the resources
    std::string what;    // for changed: data, flags or reserved; for moved: empty
    std::string text;    // the line's detail
    Json details;
};

// The resource as list shows it, so that what diff names, cat -i and extract -i find.
std::string Name(const Record& record) {
    return prx::PrintableTypeText(record.found.type) + " " + prx::ListedIDText(record.found.id);
}

int64_t DataBytes(const Record& record) { return record.found.length; }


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
    std::vector<Record> a, b;
    if (!ReadRecords(*archiveA, a) || !ReadRecords(*archiveB, b)) {
        return kTrouble;
    }
    Pair(a, b);

    // A pair is moved when its place among the paired resources differs.
    std::vector<int> rankInB(b.size(), -1);
    int rank = 0;
    for (size_t j = 0; j < b.size(); ++j) {
        if (b[j].pair >= 0) rankInB[j] = rank++;
    }
    std::vector<Difference> differences;
    rank = 0;
    for (const Record& record : a) {
        if (record.pair < 0) {
            differences.push_back({"removed", &record, "", "index " + std::to_string(record.found.index) + ", " +
                                                             std::to_string(DataBytes(record)) + " bytes",
                                   {{"index", record.found.index}, {"bytes", DataBytes(record)}}});
            continue;
        }
        const Record& other = b[static_cast<size_t>(record.pair)];
        const prx::Result<bool> same = prx::SameData(*archiveA, record.found.index, *archiveB, other.found.index);
        if (!same) {
            ReportFailure(pathA + " and " + pathB, "cannot compare " + Name(record));
            return kTrouble;
        }
        if (!*same) {
            differences.push_back({"changed", &record, "data",
                                   "data (" + std::to_string(DataBytes(record)) + " bytes -> " +
                                       std::to_string(DataBytes(other)) + " bytes)",
                                   {{"from", DataBytes(record)}, {"to", DataBytes(other)}}});
        }
        if (ListedFlags(record) != ListedFlags(other)) {
            differences.push_back({"changed", &record, "flags",
                                   "flags (" + std::to_string(ListedFlags(record)) + " -> " +
                                       std::to_string(ListedFlags(other)) + ")",
                                   {{"from", ListedFlags(record)}, {"to", ListedFlags(other)}}});
        }
        if (ListedReserved(record) != ListedReserved(other)) {
            differences.push_back({"changed", &record, "reserved", "reserved bytes", Json::object()});
        }
        if (rankInB[static_cast<size_t>(record.pair)] != rank++) {
            differences.push_back({"moved", &record, "",
                                   "index " + std::to_string(record.found.index) + " -> " + std::to_string(other.found.index),
                                   {{"from", record.found.index}, {"to", other.found.index}}});
        }
    }
    for (const Record& record : b) {
        if (record.pair < 0) {
            differences.push_back({"added", &record, "", "index " + std::to_string(record.found.index) + ", " +
                                                           std::to_string(DataBytes(record)) + " bytes",
                                   {{"index", record.found.index}, {"bytes", DataBytes(record)}}});
        }
    }

    // The same resources in the same order: any other difference lies outside them, in bytes
    // readers ignore but that make the two files differ.
    // Bytes that cannot be read are not known to be the same.
    const bool layoutDiffers = differences.empty() && [&] {
        const prx::Result<bool> same = prx::SameBytes(*archiveA, *archiveB);
        return !same || !*same;
    }();
    if (layoutDiffers) {
        differences.push_back({"changed", nullptr, "layout", "layout (bytes outside the resources)", Json::object()});
    }

    if (json) {
        Json list = Json::array();
        for (const Difference& difference : differences) {
            Json item = {{"change", difference.change}};
            if (difference.record != nullptr) {
                item.update(TypeMembers(difference.record->found.type));
                item["id"] = difference.record->found.id;
            }
            if (!difference.what.empty()) item["what"] = difference.what;
            item.update(difference.details);
            list.push_back(item);
        }
        PrintJson({{"a", pathA}, {"b", pathB}, {"same", differences.empty()}, {"differences", list}});
    } else {
        for (const Difference& difference : differences) {
            if (difference.record == nullptr) {
                std::cout << difference.change << " " << difference.text << std::endl;
                continue;
            }
            std::cout << difference.change << " " << Name(*difference.record)
                      << (difference.change == "changed" ? ": " : " (") << difference.text
                      << (difference.change == "changed" ? "" : ")") << std::endl;
        }
    }
    return differences.empty() ? 0 : 1;
}

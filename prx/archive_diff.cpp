// Two archives compared resource by resource: the rule `prx diff` and the Python module's diff
// share, so that both tell the same changes in the same order.
#include <algorithm>
#include <tuple>

#include "prx/archive.h"

namespace prx {

namespace {

// Every record, as the archive gives them; the ways one disagrees with its entry told as it is read.
Status ReadRecords(const Archive& archive, std::vector<Record>& records,
                   const std::function<void(const Finding&)>& heard) {
    records.reserve(static_cast<size_t>(archive.size()));  // pages touched once, never copied on
    RecordWalk walk = archive.Walk();
    for (Record record; walk.Next(record);) {
        if (heard) {
            for (const Finding& disagreement : record.disagreements) {
                heard(disagreement);
            }
        }
        records.push_back(record);
    }
    if (walk.error()) {
        return *walk.error();
    }
    return {};
}

// A resource's key: the type and ID its header gives where that header is the one the table lists
// (so that a change of flags alone is a change, not another resource); else the table's type and
// ID, by which it is named and found, as unpack and an edit write it. The type as its text
// compares (the bytes up to the first zero byte, zeros after it).
struct Keyed {
    TypeBytes type;
    int32_t id;
    int index;  // in its archive's records
};

bool KeyLess(const Keyed& x, const Keyed& y) { return std::tie(x.type, x.id) < std::tie(y.type, y.id); }

// The records' keys in key order, those of one key in archive order.
std::vector<Keyed> SortedKeys(const std::vector<Record>& records) {
    std::vector<Keyed> keys;
    keys.reserve(records.size());
    for (size_t i = 0; i < records.size(); ++i) {
        const Record& found = records[i];
        const bool listed = HeaderIsListed(found);
        keys.push_back({*MakeType(TypeText(listed ? found.recordType : found.type)), listed ? found.recordID : found.id,
                        static_cast<int>(i)});
    }
    std::stable_sort(keys.begin(), keys.end(), KeyLess);
    return keys;
}

// Each record's pair in the other archive (its position there), or -1: the n-th of a key in one
// archive with the n-th of it in the other.
void Pair(const std::vector<Record>& a, const std::vector<Record>& b, std::vector<int>& pairA, std::vector<int>& pairB) {
    pairA.assign(a.size(), -1);
    pairB.assign(b.size(), -1);
    const std::vector<Keyed> keysA = SortedKeys(a);
    const std::vector<Keyed> keysB = SortedKeys(b);
    for (size_t i = 0, j = 0; i < keysA.size() && j < keysB.size();) {
        if (KeyLess(keysA[i], keysB[j])) {
            ++i;
        } else if (KeyLess(keysB[j], keysA[i])) {
            ++j;
        } else {
            pairA[static_cast<size_t>(keysA[i].index)] = keysB[j].index;
            pairB[static_cast<size_t>(keysB[j].index)] = keysA[i].index;
            ++i, ++j;
        }
    }
}

}  // namespace

bool HeaderIsListed(const Record& record) {
    for (const Finding& disagreement : record.disagreements) {
        if (disagreement.kind == "type" || disagreement.kind == "id") {
            return false;
        }
    }
    return true;
}

int32_t ListedFlags(const Record& record) { return HeaderIsListed(record) ? record.flags : 0; }

std::array<uint8_t, 12> ListedReserved(const Record& record) {
    return HeaderIsListed(record) ? record.reserved : std::array<uint8_t, 12>{};
}

Result<ArchiveComparison> Compare(const Archive& archiveA, const Archive& archiveB,
                           const std::function<void(const Finding&)>& heard) {
    ArchiveComparison comparison;
    std::vector<Record>& a = comparison.a;
    std::vector<Record>& b = comparison.b;
    if (Status read = ReadRecords(archiveA, a, heard); !read) {
        return read.error();
    }
    if (Status read = ReadRecords(archiveB, b, heard); !read) {
        return read.error();
    }
    std::vector<int> pairA, pairB;
    Pair(a, b, pairA, pairB);

    // A pair is moved when its place among the paired resources differs.
    std::vector<int> rankInB(b.size(), -1);
    int rank = 0;
    for (size_t j = 0; j < b.size(); ++j) {
        if (pairB[j] >= 0) rankInB[j] = rank++;
    }
    std::vector<Difference>& differences = comparison.differences;
    rank = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        const Record& record = a[i];
        if (pairA[i] < 0) {
            differences.push_back({"removed", "", record.index, 0});
            continue;
        }
        const Record& other = b[static_cast<size_t>(pairA[i])];
        const Result<bool> same = SameData(archiveA, record.index, archiveB, other.index);
        if (!same) {
            return Error{archiveA.path() + " and " + archiveB.path(),
                         "cannot compare " + PrintableTypeText(record.type) + " " + ListedIDText(record.id)};
        }
        if (!*same) {
            differences.push_back({"changed", "data", record.index, other.index});
        }
        if (ListedFlags(record) != ListedFlags(other)) {
            differences.push_back({"changed", "flags", record.index, other.index});
        }
        if (ListedReserved(record) != ListedReserved(other)) {
            differences.push_back({"changed", "reserved", record.index, other.index});
        }
        if (rankInB[static_cast<size_t>(pairA[i])] != rank++) {
            differences.push_back({"moved", "", record.index, other.index});
        }
    }
    for (size_t j = 0; j < b.size(); ++j) {
        if (pairB[j] < 0) {
            differences.push_back({"added", "", 0, b[j].index});
        }
    }

    // The same resources in the same order: any other difference lies outside them, in bytes
    // readers ignore but that make the two files differ. Bytes that cannot be read are not known
    // to be the same.
    if (differences.empty()) {
        const Result<bool> same = SameBytes(archiveA, archiveB);
        if (!same || !*same) {
            differences.push_back({"changed", "layout", 0, 0});
        }
    }
    return comparison;
}

}  // namespace prx

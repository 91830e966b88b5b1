// Two archives compared resource by resource: the rule `prx diff` and the Python module's diff
// share, so that both tell the same changes in the same order.
#include <algorithm>
#include <type_traits>

#include "prx/archive.h"
#include "prx/side_by_side.h"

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

// The ways the records disagree with their entries, in order, as reading them would have told them.
void TellDisagreements(const std::vector<Record>& records, const std::function<void(const Finding&)>& heard) {
    if (!heard) {
        return;
    }
    for (const Record& record : records) {
        for (const Finding& disagreement : record.disagreements) {
            heard(disagreement);
        }
    }
}

// A resource's key: the type and ID its header gives where that header is the one the table lists
// (so that a change of flags alone is a change, not another resource); else the table's type and
// ID, by which it is named and found, as unpack and an edit write it. The type as its text
// compares (the bytes up to the first zero byte, zeros after it).
struct Keyed {
    uint64_t key;  // the type's bytes, then the ID, in one number that orders as they do
    int index;     // in its archive's records
};

Keyed KeyOf(const TypeBytes& type, int32_t id, int index) {
    uint64_t key = 0;
    bool ended = false;  // the type's text ends at its first zero byte
    for (const char c : type) {
        ended = ended || c == 0;
        // Each byte ordered as a char orders, signed or not.
        const auto rank = static_cast<uint8_t>(static_cast<uint8_t>(ended ? 0 : c) ^ (std::is_signed<char>::value ? 0x80 : 0));
        key = key << 8 | rank;
    }
    return {key << 32 | (static_cast<uint32_t>(id) ^ 0x80000000u), index};
}

bool KeyLess(const Keyed& x, const Keyed& y) { return x.key < y.key; }

// The keys in key order, those of one key in archive order.
std::vector<Keyed> SortedKeys(std::vector<Keyed> keys) {
    if (!std::is_sorted(keys.begin(), keys.end(), KeyLess)) {
        std::stable_sort(keys.begin(), keys.end(), KeyLess);
    }
    return keys;
}

std::vector<Keyed> RecordKeys(const std::vector<Record>& records) {
    std::vector<Keyed> keys;
    keys.reserve(records.size());
    for (size_t i = 0; i < records.size(); ++i) {
        const Record& found = records[i];
        const bool listed = HeaderIsListed(found);
        keys.push_back(KeyOf(listed ? found.recordType : found.type, listed ? found.recordID : found.id, static_cast<int>(i)));
    }
    return keys;
}

// The keys the records will have where each header agrees with its entry and has no flags: known
// from the table alone, before any record is read.
std::vector<Keyed> ForeseenKeys(const Archive& archive) {
    std::vector<Keyed> keys;
    keys.reserve(static_cast<size_t>(archive.size()));
    for (int32_t index = 1; index <= archive.size(); ++index) {
        const Result<Entry> entry = archive.EntryAt(index);
        keys.push_back(KeyOf(entry->type, entry->id, index - 1));
    }
    return keys;
}

bool SameKeys(const std::vector<Keyed>& x, const std::vector<Keyed>& y) {
    return std::equal(x.begin(), x.end(), y.begin(), y.end(),
                      [](const Keyed& k, const Keyed& l) { return k.key == l.key && k.index == l.index; });
}

// Each record's pair in the other archive (its position there), or -1: the n-th of a key in one
// archive with the n-th of it in the other.
void Pair(std::vector<Keyed> unsortedA, std::vector<Keyed> unsortedB, std::vector<int>& pairA, std::vector<int>& pairB) {
    pairA.assign(unsortedA.size(), -1);
    pairB.assign(unsortedB.size(), -1);
    const std::vector<Keyed> keysA = SortedKeys(std::move(unsortedA));
    const std::vector<Keyed> keysB = SortedKeys(std::move(unsortedB));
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

bool HeaderIsListed(const Record& record) { return record.headerListed; }

Difference Difference::Of(DifferenceKind kind, int32_t before, int32_t after) {
    Difference difference;
    difference.kind = kind;
    difference.before = before;
    difference.after = after;
    switch (kind) {
        case DifferenceKind::Removed: difference.change = "removed"; break;
        case DifferenceKind::Added: difference.change = "added"; break;
        case DifferenceKind::Moved: difference.change = "moved"; break;
        case DifferenceKind::Data: difference.change = "changed", difference.what = "data"; break;
        case DifferenceKind::Flags: difference.change = "changed", difference.what = "flags"; break;
        case DifferenceKind::Reserved: difference.change = "changed", difference.what = "reserved"; break;
        case DifferenceKind::Layout: difference.change = "changed", difference.what = "layout"; break;
    }
    return difference;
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
    // Both archives read once, side by side, the pairs their tables foresee compared as they are
    // read; where that cannot be done, record by record, which names what cannot be read. Each
    // tells the same.
    std::vector<int> pairA, pairB;
    std::vector<Keyed> foreseenA = ForeseenKeys(archiveA), foreseenB = ForeseenKeys(archiveB);
    Pair(foreseenA, foreseenB, pairA, pairB);
    std::unique_ptr<SideBySide> sideBySide = SideBySide::Read(archiveA, archiveB, pairA);
    if (sideBySide) {
        a = std::move(sideBySide->a);
        b = std::move(sideBySide->b);
        TellDisagreements(a, heard);
        TellDisagreements(b, heard);
    } else {
        if (Status read = ReadRecords(archiveA, a, heard); !read) {
            return read.error();
        }
        if (Status read = ReadRecords(archiveB, b, heard); !read) {
            return read.error();
        }
    }
    // The pairs as foreseen, unless a header gave other keys.
    std::vector<Keyed> keysA = RecordKeys(a), keysB = RecordKeys(b);
    if (!SameKeys(keysA, foreseenA) || !SameKeys(keysB, foreseenB)) {
        Pair(std::move(keysA), std::move(keysB), pairA, pairB);
    }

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
            differences.push_back(Difference::Of(DifferenceKind::Removed, record.index, 0));
            continue;
        }
        const Record& other = b[static_cast<size_t>(pairA[i])];
        const Result<bool> same = sideBySide ? sideBySide->SameData(record.index, other.index)
                                             : SameData(archiveA, record.index, archiveB, other.index);
        if (!same) {
            return Error{archiveA.path() + " and " + archiveB.path(),
                         "cannot compare " + PrintableTypeText(record.type) + " " + ListedIDText(record.id)};
        }
        if (!*same) {
            differences.push_back(Difference::Of(DifferenceKind::Data, record.index, other.index));
        }
        if (ListedFlags(record) != ListedFlags(other)) {
            differences.push_back(Difference::Of(DifferenceKind::Flags, record.index, other.index));
        }
        if (ListedReserved(record) != ListedReserved(other)) {
            differences.push_back(Difference::Of(DifferenceKind::Reserved, record.index, other.index));
        }
        if (rankInB[static_cast<size_t>(pairA[i])] != rank++) {
            differences.push_back(Difference::Of(DifferenceKind::Moved, record.index, other.index));
        }
    }
    for (size_t j = 0; j < b.size(); ++j) {
        if (pairB[j] < 0) {
            differences.push_back(Difference::Of(DifferenceKind::Added, 0, b[j].index));
        }
    }

    // The same resources in the same order: any other difference lies outside them, in bytes
    // readers ignore but that make the two files differ. Bytes that cannot be read are not known
    // to be the same.
    if (differences.empty()) {
        const Result<bool> same = sideBySide ? sideBySide->SameBytes() : SameBytes(archiveA, archiveB);
        if (!same || !*same) {
            differences.push_back(Difference::Of(DifferenceKind::Layout, 0, 0));
        }
    }
    return comparison;
}

}  // namespace prx

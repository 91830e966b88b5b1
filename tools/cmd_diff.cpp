// prx diff: what changed between two archives, resource by resource. Resources pair by type and
// ID, the n-th of a type and ID in one with the n-th in the other. Data is compared in pieces,
// so two archives of any size are compared without being held.
#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <tuple>

#include "frontend/failure.h"
#include "util/files.h"
#include "prx/prx.h"
#include "prx/record_cursor.h"
#include "tools/archive_files.h"
#include "tools/commands.h"
#include "tools/json_output.h"

namespace {

constexpr int kTrouble = 2;

struct Record {
    PRXRecord found;
    PRXTOC_Entry listed{};  // type and ID as list shows them and -t and -i take them
    const PRXResource& header() const { return found.header; }
    int pair = -1;  // index into the other side's records
};

bool ReadRecords(const OpenArchive& archive, const std::string& path, std::vector<Record>& records) {
    PRXRecordCursor cursor(*archive.bytes, *archive.toc);
    for (Record record; cursor.Next(record.found);) {
        record.listed = archive.toc->entries[record.found.index];
        records.push_back(record);
    }
    if (cursor.Failed()) {
        ReportFailure(path, "cannot read resource " + std::to_string(records.size() + 1), ReasonReadingFailed());
        return false;
    }
    return true;
}

using Key = std::tuple<std::string, int32_t, int>;  // type, ID, occurrence

Key KeyOf(const Record& record, std::map<std::pair<std::string, int32_t>, int>& seen) {
    const std::string type = PRXTypeText(record.header().type);
    return {type, record.header().id, seen[{type, record.header().id}]++};
}

void Pair(std::vector<Record>& a, std::vector<Record>& b) {
    std::map<Key, int> inA;
    std::map<std::pair<std::string, int32_t>, int> seen;
    for (size_t i = 0; i < a.size(); ++i) {
        inA[KeyOf(a[i], seen)] = static_cast<int>(i);
    }
    seen.clear();
    for (size_t j = 0; j < b.size(); ++j) {
        const auto found = inA.find(KeyOf(b[j], seen));
        if (found != inA.end()) {
            a[static_cast<size_t>(found->second)].pair = static_cast<int>(j);
            b[j].pair = found->second;
        }
    }
}

// 0 when the data is the same, 1 when it differs, -1 when it cannot be read.
int CompareData(const PRXArchiveFile& fileA, const Record& a, const PRXArchiveFile& fileB, const Record& b) {
    const int64_t length = a.found.dataLength;
    if (length != b.found.dataLength) {
        return 1;
    }
    const std::unique_ptr<char[]> bufferA(new char[kFileBufferSize]);
    const std::unique_ptr<char[]> bufferB(new char[kFileBufferSize]);
    for (int64_t done = 0; done < length;) {
        const auto piece = static_cast<size_t>(std::min<int64_t>(length - done, kFileBufferSize));
        if (!fileA.ReadAt(a.found.dataPosition + done, bufferA.get(), piece) ||
            !fileB.ReadAt(b.found.dataPosition + done, bufferB.get(), piece)) {
            return -1;
        }
        if (std::memcmp(bufferA.get(), bufferB.get(), piece) != 0) {
            return 1;
        }
        done += static_cast<int64_t>(piece);
    }
    return 0;
}

// Whether the two files hold the same bytes, read in pieces.
bool SameBytes(const PRXArchiveFile& a, const PRXArchiveFile& b) {
    if (a.Length() != b.Length()) {
        return false;
    }
    const std::unique_ptr<char[]> bufferA(new char[kFileBufferSize]);
    const std::unique_ptr<char[]> bufferB(new char[kFileBufferSize]);
    for (int64_t done = 0; done < a.Length();) {
        const auto piece = static_cast<size_t>(std::min<int64_t>(a.Length() - done, kFileBufferSize));
        if (!a.ReadAt(done, bufferA.get(), piece) || !b.ReadAt(done, bufferB.get(), piece) ||
            std::memcmp(bufferA.get(), bufferB.get(), piece) != 0) {
            return false;
        }
        done += static_cast<int64_t>(piece);
    }
    return true;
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
    return PRXPrintableTypeText(record.listed.type) + " " + PRXListedIDText(record.listed.id);
}

int64_t DataBytes(const Record& record) { return record.found.dataLength; }

}  // namespace

int DiffArchives(const std::string& pathA, const std::string& pathB, bool json) {
    OpenArchive archiveA, archiveB;
    std::vector<Record> a, b;
    if (!archiveA.Open(pathA) || !archiveB.Open(pathB) || !ReadRecords(archiveA, pathA, a) ||
        !ReadRecords(archiveB, pathB, b)) {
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
        const int same = CompareData(*archiveA.bytes, record, *archiveB.bytes, other);
        if (same < 0) {
            ReportFailure(pathA + " and " + pathB, "cannot compare " + Name(record));
            return kTrouble;
        }
        if (same > 0) {
            differences.push_back({"changed", &record, "data",
                                   "data (" + std::to_string(DataBytes(record)) + " bytes -> " +
                                       std::to_string(DataBytes(other)) + " bytes)",
                                   {{"from", DataBytes(record)}, {"to", DataBytes(other)}}});
        }
        if (record.header().flags != other.header().flags) {
            differences.push_back({"changed", &record, "flags",
                                   "flags (" + std::to_string(record.header().flags) + " -> " +
                                       std::to_string(other.header().flags) + ")",
                                   {{"from", record.header().flags}, {"to", other.header().flags}}});
        }
        if (std::memcmp(record.header().reserved, other.header().reserved, sizeof record.header().reserved) != 0) {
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
    const bool layoutDiffers = differences.empty() && !SameBytes(*archiveA.bytes, *archiveB.bytes);
    if (layoutDiffers) {
        differences.push_back({"changed", nullptr, "layout", "layout (bytes outside the resources)", Json::object()});
    }

    if (json) {
        Json list = Json::array();
        for (const Difference& difference : differences) {
            Json item = {{"change", difference.change}};
            if (difference.record != nullptr) {
                item.update(TypeMembers(difference.record->listed.type));
                item["id"] = difference.record->listed.id;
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

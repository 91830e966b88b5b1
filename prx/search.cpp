#include "prx/search.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>

#include "prx/archive_state.h"
#include "prx/game_folders.h"
#include "prx/core/basics.h"

namespace prx {

namespace {

// Finds every place the bytes begin in a block, overlapping ones too. The searcher is made once for
// the bytes and used on each piece.
class BytesSearch {
public:
    explicit BytesSearch(const std::string& bytes)
        : bytes_(bytes), searcher_(bytes_.begin(), bytes_.end()) {}

    size_t size() const { return bytes_.size(); }

    // Calls `at(position)` for each match that lies whole in [block, block + length); false when
    // `at` asked to stop.
    bool Scan(const char* block, size_t length, const std::function<bool(size_t)>& at) const {
        if (length < bytes_.size()) {
            return true;
        }
        if (bytes_.size() == 1) {
            for (const char* from = block; (from = static_cast<const char*>(std::memchr(from, bytes_[0], length - static_cast<size_t>(from - block)))) != nullptr; ++from) {
                if (!at(static_cast<size_t>(from - block))) return false;
                if (from + 1 == block + length) break;
            }
            return true;
        }
        const char* const end = block + length;
        for (const char* from = block;;) {
            const char* match = std::search(from, end, searcher_);
            if (match == end) {
                return true;
            }
            if (!at(static_cast<size_t>(match - block))) {
                return false;
            }
            from = match + 1;
        }
    }

private:
    std::string bytes_;
    std::boyer_moore_horspool_searcher<std::string::const_iterator> searcher_;
};

Status SearchRecord(const Archive::State& state, const PRXRecord& found, const BytesSearch& search,
                    const std::function<bool(int64_t)>& report) {
    const size_t keep = search.size() - 1;  // a match may begin this far before a piece's end
    const std::unique_ptr<char[]> buffer(new char[static_cast<size_t>(kSearchPiece) + keep]);
    size_t kept = 0;
    int64_t keptFrom = 0;  // the data offset of buffer[0]
    for (int64_t done = 0; done < found.dataLength;) {
        const auto piece = static_cast<size_t>(std::min<int64_t>(found.dataLength - done, kSearchPiece));
        const PRXReadOutcome read = state.bytes->ReadAt(found.dataPosition + done, buffer.get() + kept, piece);
        if (!read) {
            return PRXUnreadableData(*state.bytes, found.index, read.error);
        }
        done += static_cast<int64_t>(piece);
        const size_t held = kept + piece;
        const bool goOn = search.Scan(buffer.get(), held, [&](size_t at) { return report(keptFrom + static_cast<int64_t>(at)); });
        if (!goOn) {
            return {};
        }
        const size_t next = std::min(keep, held);
        std::memmove(buffer.get(), buffer.get() + (held - next), next);
        keptFrom += static_cast<int64_t>(held - next);
        kept = next;
    }
    return {};
}

}  // namespace

Status SearchData(const Archive& archive, int32_t index, const std::string& bytes,
                  const std::function<bool(int64_t offset)>& found) {
    const Archive::State& state = ArchiveState(archive);
    const Result<PRXRecord> record = state.Locate(index);
    if (!record) {
        return record.error();
    }
    if (Status agreement = state.Agreement(*record); !agreement) {
        return agreement;
    }
    if (bytes.empty()) {
        return {};
    }
    return SearchRecord(state, *record, BytesSearch(bytes), found);
}

Status FindInArchive(const Archive& archive, const FindRequest& request, const std::function<bool(const Hit&)>& hit) {
    const std::vector<int32_t> chosen = archive.Select(request.selection);
    const auto tell = [&](int32_t index, std::optional<int64_t> offset) {
        const Entry entry = archive.EntryAt(index).value();  // chosen from the table
        return hit(Hit{archive.path(), entry, ExtractedFileName(entry, request.selection.prefix), offset});
    };
    if (!request.data) {
        for (int32_t index : chosen) {
            if (!tell(index, std::nullopt)) break;
        }
        return {};
    }
    if (request.data->empty()) {
        return {};
    }
    // Every header first: a damaged archive is told once, before anything found in it.
    const Archive::State& state = ArchiveState(archive);
    std::vector<PRXRecord> records;
    records.reserve(chosen.size());
    for (int32_t index : chosen) {
        Result<PRXRecord> record = state.Locate(index);
        if (!record) {
            return record.error();
        }
        if (Status agreement = state.Agreement(*record); !agreement) {
            return agreement;
        }
        records.push_back(*record);
    }
    const BytesSearch search(*request.data);
    for (const PRXRecord& record : records) {
        bool stopped = false;
        const Status searched = SearchRecord(state, record, search, [&](int64_t offset) {
            stopped = !tell(record.index, offset);
            return !stopped;
        });
        if (!searched) {
            return searched;
        }
        if (stopped) break;
    }
    return {};
}

void FindAcross(const std::vector<std::string>& paths, const FindRequest& request,
                const std::function<bool(const Hit&)>& hit, const std::function<void(const Error&)>& trouble) {
    bool stopped = false;
    const auto tell = [&](const Hit& found) {
        stopped = !hit(found);
        return !stopped;
    };
    for (const std::string& path : paths) {
        // One path at a time, so that the hits come in the order the paths were named and a
        // folder's trouble is told where it lies.
        const FolderArchives named = ArchivesNamed({path});
        for (const Error& error : named.unreadable) {
            trouble(error);
        }
        for (const FolderArchive& each : named.archives) {
            const Result<Archive> archive = Archive::Open(each.path);
            if (!archive) {
                trouble(archive.error());
                continue;
            }
            if (Status found = FindInArchive(*archive, request, tell); !found) {
                trouble(found.error());
            }
            if (stopped) return;
        }
    }
}

}  // namespace prx

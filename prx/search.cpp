#include "prx/search.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "prx/archive_state.h"
#include "prx/game_folders.h"
#include "prx/core/basics.h"

namespace prx {

namespace {

// Finds every place the bytes begin in a block, overlapping ones too, in order. Where the host
// has SSE2, sixteen places are tried at once by their first and last bytes, and only those where
// both agree are compared whole: data read at the speed of memory, however common a single byte.
// Elsewhere a Boyer-Moore-Horspool search, made once for the bytes.
class BytesSearch {
public:
    explicit BytesSearch(const std::string& bytes) : bytes_(bytes), searcher_(bytes_.begin(), bytes_.end()) {}

    size_t size() const { return bytes_.size(); }

    // Calls `at(position)` for each match that lies whole in [block, block + length); false when
    // `at` asked to stop.
    bool Scan(const char* block, size_t length, const std::function<bool(size_t)>& at) const {
        const size_t m = bytes_.size();
        if (length < m) {
            return true;
        }
        if (m == 1) {
            const char* const end = block + length;
            for (const char* from = block; from < end; ++from) {
                from = static_cast<const char*>(std::memchr(from, bytes_[0], static_cast<size_t>(end - from)));
                if (from == nullptr) break;
                if (!at(static_cast<size_t>(from - block))) return false;
            }
            return true;
        }
        size_t from = 0;
#if defined(__SSE2__)
        const __m128i first = _mm_set1_epi8(bytes_[0]);
        const __m128i last = _mm_set1_epi8(bytes_[m - 1]);
        // Positions from..from+15 are tried while the last byte of the last of them lies inside.
        for (; length - m >= 15 && from <= length - m - 15; from += 16) {
            const __m128i starts = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + from));
            const __m128i ends = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + from + m - 1));
            auto candidates = static_cast<unsigned>(
                _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(starts, first), _mm_cmpeq_epi8(ends, last))));
            while (candidates != 0) {
                const size_t position = from + static_cast<size_t>(LowestBit(candidates));
                if (std::memcmp(block + position + 1, bytes_.data() + 1, m - 2) == 0 && !at(position)) {
                    return false;
                }
                candidates &= candidates - 1;
            }
        }
#endif
        const char* const end = block + length;
        for (const char* next = block + from;;) {
            const char* match = std::search(next, end, searcher_);
            if (match == end) {
                return true;
            }
            if (!at(static_cast<size_t>(match - block))) {
                return false;
            }
            next = match + 1;
        }
    }

private:
#if defined(__SSE2__)
    static int LowestBit(unsigned bits) {
#if defined(__GNUC__)
        return __builtin_ctz(bits);
#else
        int n = 0;
        while ((bits & 1u) == 0) bits >>= 1, ++n;
        return n;
#endif
    }
#endif

    std::string bytes_;
    std::boyer_moore_horspool_searcher<std::string::const_iterator> searcher_;
};

Status SearchRecord(const Archive::State& state, const PRXRecord& found, const BytesSearch& search,
                    const std::function<bool(int64_t)>& report) {
    if (found.dataLength < static_cast<int64_t>(search.size())) {
        return {};  // nothing to read: the bytes cannot lie in it
    }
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

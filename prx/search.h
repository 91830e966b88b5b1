// Finding resources across archives: by the selection rule, which reads only the tables, and by
// bytes their data holds, read in large pieces. What `prx find` and the Python module's find
// share. Part of the library's public face; nothing here prints.
#ifndef PRX_SEARCH_H
#define PRX_SEARCH_H

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "prx/archive.h"
#include "prx/result.h"
#include "prx/selection.h"
#include "util/sizes.h"

namespace prx {

// A data search reads a record's data in pieces of this many bytes (the last one shorter).
constexpr int64_t kSearchPiece = PRXSized(int64_t{1} << 22);

// Each offset from the start of record `index`'s data at which `bytes` (not empty) begin, in
// order, overlapping ones too, told to `found`, which returns false to stop there. The data is read
// in large pieces, a match across two of them found all the same, and never held whole. A record
// that does not agree with its entry is a failure before any of its data is read: it lies elsewhere.
Status SearchData(const Archive& archive, int32_t index, const std::string& bytes,
                  const std::function<bool(int64_t offset)>& found);

// What to find: the resources the selection chooses, and with `data` only those whose data holds
// those bytes (not empty), once for each place they begin.
struct FindRequest {
    Selection selection;
    std::optional<std::string> data;
};

// One resource found, once for each match of a data search.
struct Hit {
    std::string archive;           // its path
    Entry entry;                   // as the table lists it
    std::string fileName;          // the name `prx extract` gives its file
    std::optional<int64_t> offset; // where the bytes begin in its data, for a data search
};

// Every hit in `archive`, in archive order, told to `hit`, which returns false to stop. With data,
// every chosen record's header is read first, so that a damaged archive is a failure before any
// hit in it is told; a read that fails later ends the search of the archive with that failure.
Status FindInArchive(const Archive& archive, const FindRequest& request, const std::function<bool(const Hit&)>& hit);

// The same through every archive `paths` name, folders as their archives (prx/game_folders.h),
// in order. A folder that cannot be read through, and an archive that cannot be opened or
// searched, is told to `trouble` and skipped; the others are searched all the same. `hit`
// returning false stops the whole search.
void FindAcross(const std::vector<std::string>& paths, const FindRequest& request,
                const std::function<bool(const Hit&)>& hit, const std::function<void(const Error&)>& trouble);

}  // namespace prx

#endif

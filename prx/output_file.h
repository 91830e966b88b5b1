// The one place where the public face of the library writes a file that must be whole or absent:
// the programs' safe output file. Not part of the public face.
#ifndef PRX_OUTPUT_FILE_H
#define PRX_OUTPUT_FILE_H

#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include "prx/result.h"

namespace prx {

// Makes `path` (and the folders it is in) of what `write` writes into a new file beside it, which
// takes the place of `path` only once it is whole and on the disk; a failure leaves `path` as it
// was. `write` returns false on failure, and sets `sourceFailure` when what it copies from failed
// rather than the output.
Status WriteOutputFile(const std::string& path,
                       const std::function<bool(FILE* out, std::optional<Error>& sourceFailure)>& write);

}  // namespace prx

#endif

// Oracles beyond "does not crash": on arbitrary bytes, each streamed edit writes what the
// library's read-edit-write writes, and an archive that verify passes without a note comes back
// byte for byte. The last byte chooses the edit.
#include "fuzz/fuzz_support.h"
#include "tests/edit_oracle.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    QuietStartup();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> archive(data, data + size);
    const auto edit = static_cast<OracleEdit>(size == 0 ? 0 : data[size - 1] % 4);
    if (!CompareEditWays(archive, edit).empty() || !CheckRebuildInvariant(archive).empty()) {
        __builtin_trap();
    }
    return 0;
}

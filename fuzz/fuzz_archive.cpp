// An archive from arbitrary bytes: its table, every resource, the whole list written and read back.
#include <cstring>

#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    QuietStartup();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FILE* file = FileWithData(data, size);
    PRXTOC toc;
    if (PRXReadTableOfContents(file, &toc)) {
        PRXListTableOfContents(&toc, "fuzz");
        for (int32_t index = -1; index <= toc.numEntries; ++index) {
            PRXResource* resource = nullptr;
            if (PRXReadResource(file, &toc, index, resource)) {
                PRXReleaseResource(resource);
            }
        }
        PRXReleaseTOC(&toc);
    }
    PRXResourceList list;
    if (PRXReadFile(file, list)) {
        FILE* copy = std::tmpfile();
        if (!PRXWriteFile(copy, list)) {
            __builtin_trap();  // whatever reads must write again
        }
        std::rewind(copy);
        PRXResourceList again;
        if (!PRXReadFile(copy, again) || again.size() != list.size()) {
            __builtin_trap();
        }
        auto a = list.begin();
        for (const PRXResource* b : again) {
            if (b->size != (*a)->size || std::memcmp(b, *a, static_cast<size_t>(b->size)) != 0) {
                __builtin_trap();  // and read back the same bytes
            }
            ++a;
        }
        PRXReleaseResourceList(again);
        std::fclose(copy);
    }
    PRXReleaseResourceList(list);
    std::fclose(file);
    return 0;
}

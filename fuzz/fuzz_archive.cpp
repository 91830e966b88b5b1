// An archive from any input (fuzz/fuzz_input.h: described in a few bytes, or as it stands): its
// table, every resource, the whole list written and read back. An archive laid out as the writer
// lays it out, read and written again, comes back byte for byte; so does any archive that verify
// passes without a note.
#include <cstring>

#include "fuzz/fuzz_input.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    QuietStartup();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    InputReader in(data, size);
    const ArchiveInput archive = DecodeArchive(in);
    FILE* file = FileWithData(archive.bytes.data(), archive.bytes.size());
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
        FILE* copy = MemoryFile();
        if (!PRXWriteFile(copy, list)) {
            Finding("an archive that reads does not write again");
        }
        std::rewind(copy);
        PRXResourceList again;
        if (!PRXReadFile(copy, again) || again.size() != list.size()) {
            Finding("an archive written does not read back");
        }
        auto a = list.begin();
        for (const PRXResource* b : again) {
            if (b->size != (*a)->size || std::memcmp(b, *a, static_cast<size_t>(b->size)) != 0) {
                Finding("an archive written reads back other resources");
            }
            ++a;
        }
        PRXReleaseResourceList(again);
        std::fclose(copy);
    }
    PRXReleaseResourceList(list);
    std::fclose(file);
    const std::string problem =
        archive.canonical ? CheckCanonicalArchive(archive.bytes) : CheckRebuildInvariant(archive.bytes);
    if (!problem.empty()) {
        Finding(problem);
    }
    return 0;
}

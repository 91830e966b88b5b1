/*
 * Builds small archives of generated resources and lays out a sample game with them.
 * MakeSampleResource fills one resource with generated bytes and puts its type's leading bytes
 * over the start; WriteSampleArchive gathers such resources in a list, writes it and releases it.
 * MakeSampleGame makes the folders first, then writes the archives and one plain level file,
 * giving up at the first failed write. Contents depend on the arguments alone, with no clock or
 * random source, so repeated runs generate the same resource data.
 */
#include "tools/sample_archives.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <iostream>

#include "prx/prx.h"

namespace {

// First four bytes of each type's data, as the type is recognised by them.
bool MagicFor(const std::string& type, uint8_t magic[4]) {
    static const struct {
        const char* type;
        uint8_t bytes[4];
    } known[] = {
        {"AIF", {0x4D, 0x52, 0x4F, 0x46}}, {"LVL", {0x17, 0x1B, 0x7E, 0xD8}},
        {"LVS", {0xC3, 0x7E, 0x1C, 0x0B}}, {"MLT", {0xDE, 0x7E, 0x1C, 0x16}},
        {"MSK", {0x00, 0x6B, 0x7E, 0xBF}}, {"SID", {0x01, 0x6E, 0x7E, 0xBB}},
        {"SSA", {0xD1, 0x7E, 0x04, 0x01}}, {"TSD", {0xD7, 0x7E, 0x02, 0x01}},
        {"XMV", {0x03, 0x6D, 0x7E, 0xBA}}, {"XPK", {0xA5, 0x7E, 0x70, 0x01}},
        {"RDT", {0xD4, 0x7E, 0x01, 0x01}},
    };
    for (const auto& k : known) {
        if (type == k.type) {
            std::memcpy(magic, k.bytes, 4);
            return true;
        }
    }
    // magic has not been written here, so a caller must not read it after false.
    return false;
}

// A linear congruential generator: the same seed and length give the same bytes. The arithmetic is
// unsigned so that overflow wraps, which is well defined. A length of zero writes nothing.
void FillGenerated(uint8_t* data, int32_t length, uint32_t seed) {
    uint32_t state = seed * 2654435761u + 12345u;
    for (int32_t i = 0; i < length; ++i) {
        state = state * 1103515245u + 12345u;
        // Takes bits 16 to 23, because the lowest bits of such a generator repeat after very few
        // steps.
        data[i] = static_cast<uint8_t>(state >> 16);
    }
}

}  // namespace

// The caller takes over the resource; WriteSampleArchive puts it in a list and releases the list.
PRXResource* MakeSampleResource(const SampleResource& sample) {
    PRXResource* resource = PRXAllocateResource(sample.dataLength + PRX_RESOURCE_HEADER_SIZE);
    PRXSetType(resource->type, sample.type.c_str());
    resource->id = sample.id;
    resource->flags = sample.flags;
    // The size counts the header too, so 480 bytes of data are recorded as 480 plus
    // PRX_RESOURCE_HEADER_SIZE.
    resource->size = sample.dataLength + PRX_RESOURCE_HEADER_SIZE;
    uint8_t* data = PRXResourceData(resource);
    FillGenerated(data, sample.dataLength, static_cast<uint32_t>(sample.id));
    uint8_t magic[4];
    // Must follow the fill, which would overwrite these bytes. Data shorter than four bytes has no
    // room for them and stays wholly generated, as does data of a type not in the table.
    if (sample.dataLength >= 4 && MagicFor(sample.type, magic)) {
        std::memcpy(data, magic, 4);
    }
    return resource;
}

bool WriteSampleArchive(const std::string& path, const std::vector<SampleResource>& resources) {
    PRXResourceList list;
    for (const SampleResource& sample : resources) {
        list.push_back(MakeSampleResource(sample));
    }
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        std::cerr << "Cannot create " << path << std::endl;
        PRXReleaseResourceList(list);
        return false;
    }
    const bool ok = PRXWriteFile(file, list);
    // Closed even after a failed write. The result counts because buffered bytes may meet their
    // write error only at this point.
    const bool closed = std::fclose(file) == 0;
    PRXReleaseResourceList(list);
    return ok && closed;
}

// length must not be negative: the cast to size_t would turn it into a huge size.
std::vector<uint8_t> SampleLevelFile(int32_t length) {
    std::vector<uint8_t> bytes(static_cast<size_t>(length));
    FillGenerated(bytes.data(), length, 77);
    const uint8_t magic[4] = {0xC3, 0x7E, 0x1C, 0x0B};
    // A file shorter than four bytes gets as many of them as fit.
    std::memcpy(bytes.data(), magic, std::min<size_t>(4, bytes.size()));
    return bytes;
}

bool MakeSampleGame(const std::string& gameFolder, const std::string& addOnFolder) {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::create_directories(fs::path(gameFolder) / "Resource", error);
    fs::create_directories(fs::path(gameFolder) / "Override", error);
    fs::create_directories(fs::path(addOnFolder) / "Override", error);
    if (error) {
        std::cerr << "Cannot create the sample folders: " << error.message() << std::endl;
        return false;
    }
    const std::string resource = gameFolder + "/Resource/";
    const std::string addOn = addOnFolder + "/Override/";
    bool ok = WriteSampleArchive(resource + "BuildWA.PRX",
                                 {{"AIF", 100, 480}, {"AIF", 101, 352}, {"SID", 200, 96}, {"TSD", 300, 64}});
    // Testing ok first means nothing more is written once an archive has failed.
    ok = ok && WriteSampleArchive(resource + "BuildWG.PRX",
                                  {{"XPK", 500, 300}, {"RDT", 1000, 120}, {"MSK", 510, 80},
                                   {"XMV", 520, 200}, {"MLT", 530, 60}});
    ok = ok && WriteSampleArchive(resource + "CreditWG.PRX", {{"XPK", 700, 90}, {"RDT", 1000, 150}});
    ok = ok && WriteSampleArchive(resource + "Editor.PRX",
                                  {{"XPK", 599, 120}, {"XPK", 600, 240}, {"SSA", 610, 40}});
    ok = ok && WriteSampleArchive(resource + "Levels.PRX",
                                  {{"LVL", 18000, 400}, {"LVS", 18010, 256}, {"LVL", 18020, 380}});
    ok = ok && WriteSampleArchive(addOn + "QuillmereLevels.prx", {{"LVL", 19000, 512}, {"LVS", 19001, 128}});
    if (ok) {
        const std::vector<uint8_t> level = SampleLevelFile(300);
        FILE* file = std::fopen((addOn + "Quillmere.lvs").c_str(), "wb");
        ok = file != nullptr && std::fwrite(level.data(), 1, level.size(), file) == level.size();
        // fclose stands before ok so that the file is closed even when the write fell short; with
        // ok first, the close would be skipped.
        ok = file != nullptr && std::fclose(file) == 0 && ok;
        if (!ok) {
            std::cerr << "Cannot write " << addOn << "Quillmere.lvs" << std::endl;
        }
    }
    return ok;
}

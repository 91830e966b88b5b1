/*
 * Builds a small made-up game and add-on whose bytes come out the same on each run. MakeSampleGame
 * makes the folders, then passes lists of type, ID and length to WriteSampleArchive, which takes
 * each record's bytes from SampleData. The bytes of records and of the loose level file both come
 * from FillGenerated, with a leading value laid over the start. Failures are told on std::cerr and
 * returned as false.
 */
#include "samples/sample_archives.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <iostream>

#include "prx/archive_writing.h"
#include "prx/core/format.h"
#include "util/host.h"
#include "util/output_file.h"

namespace {

// The leading value of a type's data, as identification knows it. RDT data begins with the
// value it shares with SDT and XUI.
bool LeadingValueFor(const std::string& type, uint32_t& value) {
    const std::string known = type == PRX_RDT_TYPE ? PRX_UNCERTAIN_TYPE : type;
    for (const PRXLeadingValue& leading : PRX_LEADING_VALUES) {
        if (known == leading.type) {
            value = leading.value;
            return true;
        }
    }
    // `value` is untouched here, so callers set it beforehand.
    return false;
}

// Unsigned arithmetic wraps at 32 bits, so a seed gives the same bytes everywhere, and a shorter
// run is the start of a longer one.
void FillGenerated(uint8_t* data, int32_t length, uint32_t seed) {
    uint32_t state = seed * 2654435761u + 12345u;
    for (int32_t i = 0; i < length; ++i) {
        state = state * 1103515245u + 12345u;
        // The low bits of such a generator repeat soonest, so bits 16 to 23 are taken.
        data[i] = static_cast<uint8_t>(state >> 16);
    }
}

}  // namespace

// The ID is the seed: RDT 1000, made with 120 and with 150 bytes below, agrees in its first 120.
// The length must not be negative, as the cast would make it huge.
std::vector<uint8_t> SampleData(const SampleResource& sample) {
    std::vector<uint8_t> data(static_cast<size_t>(sample.dataLength));
    FillGenerated(data.data(), sample.dataLength, static_cast<uint32_t>(sample.id));
    uint32_t leading = 0;
    // Data under four bytes stays as generated, since the loop below writes four without checking.
    if (sample.dataLength >= 4 && LeadingValueFor(sample.type, leading)) {
        for (size_t i = 0; i < 4; ++i) {
            data[i] = static_cast<uint8_t>(leading >> (8 * i));  // least significant first
        }
    }
    return data;
}

bool WriteSampleArchive(const std::string& path, const std::vector<SampleResource>& resources) {
    std::vector<prx::NewRecord> records(resources.size());
    for (size_t i = 0; i < resources.size(); ++i) {
        const SampleResource& sample = resources[i];
        prx::NewRecord& record = records[i];
        // The smaller size bounds the copy: "XPK" fills three bytes, and a longer type is cut.
        std::memcpy(record.type.data(), sample.type.data(), std::min(sample.type.size(), record.type.size()));
        record.id = sample.id;
        record.flags = sample.flags;
        const std::vector<uint8_t> data = SampleData(sample);
        record.data = prx::Data::Bytes(data.data(), data.size());
    }
    if (const prx::Status written = prx::WriteArchive(path, records); !written) {
        std::cerr << written.error().Text() << std::endl;
        return false;
    }
    return true;
}

std::vector<uint8_t> SampleLevelFile(int32_t length) {
    std::vector<uint8_t> bytes(static_cast<size_t>(length));
    FillGenerated(bytes.data(), length, 77);
    uint32_t leading = 0;
    LeadingValueFor(PRX_LVS_TYPE, leading);
    // Bounded by the size too, so a length of 2 takes just the two low bytes of the value.
    for (size_t i = 0; i < 4 && i < bytes.size(); ++i) {
        bytes[i] = static_cast<uint8_t>(leading >> (8 * i));
    }
    return bytes;
}

// Stops at the first failure and leaves what was already written.
bool MakeSampleGame(const std::string& gameFolder, const std::string& addOnFolder) {
    // Through the host layer, so that a game may be made in the files kept in memory too.
    std::error_code error;
    for (const std::string& folder : {gameFolder + "/Resource", gameFolder + "/Override", addOnFolder + "/Override"}) {
        if (!error) {
            error = MakeFolders(folder);
        }
    }
    if (error) {
        std::cerr << "Cannot create the sample folders: " << error.message() << std::endl;
        return false;
    }
    const std::string resource = gameFolder + "/Resource/";
    const std::string addOn = addOnFolder + "/Override/";
    // Each later step runs only while `ok` holds, so one failure gives one message.
    bool ok = WriteSampleArchive(resource + "BuildWA.PRX",
                                 {{"AIF", 100, 480}, {"AIF", 101, 352}, {"SID", 200, 96}, {"TSD", 300, 64}});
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
        // A short write makes the callback return false.
        ok = WriteFileSafely(addOn + "Quillmere.lvs", [&](FILE* file) {
            return std::fwrite(level.data(), 1, level.size(), file) == level.size();
        });
        if (!ok) {
            std::cerr << "Cannot write " << addOn << "Quillmere.lvs" << std::endl;
        }
    }
    return ok;
}

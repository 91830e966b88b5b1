// prx find: which resources of which archives the selection chooses and, with --data or --bytes,
// where their data holds those bytes. The library finds them (prx::FindAcross: tables alone for a
// selection, data in large pieces for a search); the tool tells each as a line or as JSON, as it
// comes. The statuses are grep's: 0 something found, 1 nothing, 2 trouble.
#include <iostream>

#include "prx/search.h"
#include "tools/commands.h"
#include "frontend/failure.h"
#include "tools/json_output.h"
#include "tools/printable_path.h"

namespace {

constexpr int kFound = 0;
constexpr int kNothingFound = 1;
constexpr int kTrouble = 2;

// "game/Resource/Levels.PRX: index 3, LVS $00004652, 4096 bytes, 003-4652.lvs, at 1234"
std::string HitLine(const prx::Hit& hit) {
    std::string line = PrintablePath(hit.archive) + ": index " + std::to_string(hit.entry.index) + ", " +
                       prx::PrintableTypeText(hit.entry.type) + " " + prx::ListedIDText(hit.entry.id) + ", " +
                       std::to_string(hit.entry.length) + " bytes, " + hit.fileName;
    if (hit.offset) {
        line += ", at " + std::to_string(*hit.offset);
    }
    return line;
}

Json HitJson(const prx::Hit& hit) {
    Json item = {{"archive", hit.archive}, {"index", hit.entry.index}};
    item.update(TypeMembers(hit.entry.type));
    item["id"] = hit.entry.id;
    item["length"] = hit.entry.length;
    item["file_name"] = hit.fileName;
    if (hit.offset) {
        item["offset"] = *hit.offset;
    }
    return item;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool ReadHexBytes(const std::string& text, std::string& bytes) {
    for (size_t i = 0; i < text.size();) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        if (i + 1 >= text.size() || HexDigit(text[i]) < 0 || HexDigit(text[i + 1]) < 0) {
            return false;
        }
        bytes += static_cast<char>(HexDigit(text[i]) * 16 + HexDigit(text[i + 1]));
        i += 2;
    }
    return true;
}

}  // namespace

bool ChooseSoughtBytes(bool haveData, const std::string& dataText, bool haveBytes, const std::string& bytesText,
                       std::optional<std::string>& sought, std::string& why) {
    if (haveData && haveBytes) {
        why = "--data and --bytes each give what to look for: give one";
        return false;
    }
    if (haveData) {
        if (dataText.empty()) {
            why = "--data needs at least one byte to look for";
            return false;
        }
        sought = dataText;
    }
    if (haveBytes) {
        std::string bytes;
        if (!ReadHexBytes(bytesText, bytes)) {
            why = "--bytes takes hexadecimal digits in pairs, such as 58504b00: " + bytesText;
            return false;
        }
        if (bytes.empty()) {
            why = "--bytes needs at least one byte to look for";
            return false;
        }
        sought = bytes;
    }
    return true;
}

int FindResources(const FindOptions& options) {
    prx::FindRequest request;
    request.selection = options.selection;
    request.data = options.data;
    bool found = false;
    bool trouble = false;
    JsonArrayStream documents;
    prx::FindAcross(
        options.paths, request,
        [&](const prx::Hit& hit) {
            found = true;
            if (options.json) {
                documents.Add(HitJson(hit));
            } else {
                std::cout << HitLine(hit) << std::endl;
            }
            return true;
        },
        [&](const prx::Error& error) {
            // One line for each archive skipped: the file and why, whatever the library's
            // sentence would add.
            trouble = true;
            ReportFailure(PrintablePath(error.file), error.what, error.reason);
        });
    if (options.json) {
        documents.Finish();
    }
    return trouble ? kTrouble : found ? kFound : kNothingFound;
}

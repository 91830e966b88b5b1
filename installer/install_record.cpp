#include "installer/install_record.h"

#include <cerrno>
#include <cstdio>
#include <sstream>

#include "frontend/failure.h"
#include "installer/checksum.h"
#include "installer/file_names.h"
#include "installer/file_probes.h"
#include "util/host.h"

namespace {

constexpr char kKeptSuffix[] = ".before-Quillmere";
constexpr int64_t kLongestRecord = 4096;  // four lines of a hundred and fifty bytes, with room

// Only the archives an installation writes: a record never names anything else to remove or
// replace, whatever its text says.
bool IsInstalledName(const std::string& name) {
    for (const char* installed : {LevelsPRXFile, QuillmereAudioFile, QuillmereGraphicsFile, QuillmereLevelsFile}) {
        if (name == installed) {
            return true;
        }
    }
    return false;
}

bool ParseSum(std::istringstream& words, FileSum& sum) {
    std::string size;
    if (!(words >> size >> sum.sum) || size.empty() || size.size() > 18 || sum.sum.size() != 64) {
        return false;
    }
    if (size.find_first_not_of("0123456789") != std::string::npos ||
        sum.sum.find_first_not_of("0123456789abcdef") != std::string::npos) {
        return false;
    }
    sum.size = std::stoll(size);
    return true;
}

bool ParseLine(const std::string& line, RecordedFile& file) {
    std::istringstream words(line);
    std::string written;
    std::string before;
    std::string rest;
    if (!(words >> file.name >> written) || written != "written" || !ParseSum(words, file.written) ||
        !(words >> before)) {
        return false;
    }
    file.kept = before == "kept";
    if (file.kept ? !ParseSum(words, file.before) : before != "absent") {
        return false;
    }
    return !(words >> rest) && IsInstalledName(file.name);
}

bool ParseRecord(const std::string& text, InstallRecord& record) {
    std::istringstream lines(text);
    std::string line;
    if (!std::getline(lines, line) || line != kRecordTitle || !std::getline(lines, line) ||
        line != kRecordExplanation) {
        return false;
    }
    while (std::getline(lines, line)) {
        RecordedFile file;
        if (!ParseLine(line, file)) {
            return false;
        }
        for (const RecordedFile& earlier : record) {
            if (earlier.name == file.name) {
                return false;
            }
        }
        record.push_back(file);
    }
    return !text.empty() && text.back() == '\n';
}

void AppendSum(std::string& text, const FileSum& sum) {
    text += " " + std::to_string(sum.size) + " " + sum.sum;
}

}  // namespace

std::string KeptFileName(const std::string& name) { return name + kKeptSuffix; }

std::string RecordText(const InstallRecord& record) {
    std::string text = std::string(kRecordTitle) + "\n" + kRecordExplanation + "\n";
    for (const RecordedFile& file : record) {
        text += file.name + " written";
        AppendSum(text, file.written);
        if (file.kept) {
            text += " kept";
            AppendSum(text, file.before);
        } else {
            text += " absent";
        }
        text += "\n";
    }
    return text;
}

RecordRead ReadRecord(const std::string& gamePath, InstallRecord& record, std::string& why) {
    record.clear();
    errno = 0;
    const FileHandle file = OpenGameFile(gamePath, "rb");
    if (!file) {
        if (errno == ENOENT) {
            return RecordRead::Absent;
        }
        why = SystemReason(errno != 0 ? errno : EIO);
        return RecordRead::Unusable;
    }
    std::string text(kLongestRecord + 1, '\0');
    errno = 0;
    text.resize(std::fread(&text[0], 1, text.size(), file.get()));
    if (std::ferror(file.get())) {
        why = SystemReason(errno != 0 ? errno : EIO);
        return RecordRead::Unusable;
    }
    if (static_cast<int64_t>(text.size()) > kLongestRecord || !ParseRecord(text, record)) {
        record.clear();
        why = "it is not a record of a Quillmere installation, or it is damaged";
        return RecordRead::Unusable;
    }
    return RecordRead::Read;
}

bool SumOfFile(const std::string& gamePath, FileSum& sum) {
    errno = 0;
    const FileHandle file = OpenFileForReading(HostPath(gamePath), false);  // read in pieces as large as its buffer
    if (!file) {
        return false;
    }
    Checksum checksum;
    std::vector<char> buffer(kFileBufferSize);
    sum.size = 0;
    for (;;) {
        errno = 0;
        const size_t got = std::fread(buffer.data(), 1, buffer.size(), file.get());
        if (std::ferror(file.get())) {
            if (errno == 0) {
                errno = EIO;
            }
            return false;
        }
        if (got == 0) {
            break;
        }
        checksum.Add(buffer.data(), got);
        sum.size += static_cast<int64_t>(got);
    }
    sum.sum = checksum.Finish();
    return true;
}

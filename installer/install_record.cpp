/*
 * Turns the text record of an installation into an InstallRecord and back, names the places kept
 * files go to, and sums files. ReadRecord reads a bounded piece of the file and hands it to
 * ParseRecord, which splits it into trimmed lines and picks a parser for each by its first word.
 * One bad line refuses the whole record, and the caller then gets an empty one. RecordText writes
 * the fields in the order the parsers take them, so the two must change together.
 */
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

// Both suffixes belong to the format on disk: with either one changed, copies named by records
// already written would no longer be recognised.
constexpr char kFirstKeptSuffix[] = ".before-Quillmere";
constexpr char kKeptSuffix[] = ".kept";
// A dozen lines of two hundred bytes, with room for the blank lines and line ends an editor adds.
constexpr int64_t kLongestRecord = 16384;
constexpr char kDamaged[] = "it is not a record of a Quillmere installation, or it is damaged";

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

bool IsSourceName(const std::string& name) {
    for (const char* source : {BuilderWAudioFile, EditorRsrcFile, BuilderWGraphicsFile, CreditWGraphicsFile, LevelsPRXFile}) {
        if (name == source) {
            return true;
        }
    }
    return false;
}

// A place the installer keeps a file of `name` at: nothing else is ever put back or left named.
bool IsKeptPathOf(const std::string& path, const std::string& name) {
    // A second record may hold such a place too: an installation made over a first record carries
    // its kept files on where they are.
    if (path == FirstKeptPath(name)) {
        return true;
    }
    // Each allowed name is rebuilt and compared whole, so no number is parsed: "Levels.PRX.2.kept"
    // in the kept folder matches, while ".1.kept", ".02.kept" and a path that climbs out of the
    // folder do not.
    for (int number = 1; number < 1000; ++number) {
        if (path == KeptPath(name, number)) {
            return true;
        }
    }
    return false;
}

bool ParseSum(std::istringstream& words, FileSum& sum) {
    std::string size;
    // Eighteen digits at most stay below the int64_t limit of about 9.2e18, so std::stoll below
    // cannot throw for range.
    if (!(words >> size >> sum.sum) || size.empty() || size.size() > 18 || sum.sum.size() != 64) {
        return false;
    }
    // Digits alone also rule out a sign, and capital hexadecimal is refused because sums are
    // compared as text.
    if (size.find_first_not_of("0123456789") != std::string::npos ||
        sum.sum.find_first_not_of("0123456789abcdef") != std::string::npos) {
        return false;
    }
    sum.size = std::stoll(size);
    return true;
}

bool NothingMore(std::istringstream& words) {
    std::string rest;
    return !(words >> rest);
}

// The caller has already taken the first word to choose this parser, so it comes in as `first`. On
// false, `file` may be half filled with unchecked text and must be dropped.
bool ParseFileLine(const std::string& first, std::istringstream& words, bool firstKind, RecordedFile& file) {
    file.name = first;
    std::string written;
    std::string before;
    if (!(words >> written) || written != "written" || !ParseSum(words, file.written) || !(words >> before)) {
        return false;
    }
    file.kept = before == "kept";
    if (file.kept) {
        if (!ParseSum(words, file.before)) {
            return false;
        }
        // A first record's line ends after the sum, so the place is derived from the name; a place
        // written there anyway is refused by NothingMore.
        if (firstKind) {
            file.keptAs = FirstKeptPath(file.name);
        } else if (!(words >> file.keptAs) || !IsKeptPathOf(file.keptAs, file.name)) {
            return false;
        }
    } else if (before != "absent") {
        return false;
    }
    return NothingMore(words) && IsInstalledName(file.name);
}

// A line as an editor may have left it: without its carriage return and trailing blanks.
std::string Trimmed(std::string line) {
    // Leading blanks stay: the word parsers skip them, but a title line that has them no longer
    // matches.
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) {
        line.pop_back();
    }
    return line;
}

bool ParseRecord(std::string text, InstallRecord& record, std::string& why) {
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        text.erase(0, 3);
    }
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        line = Trimmed(line);
        if (line.find_first_not_of(" \t") != std::string::npos) {
            lines.push_back(line);
        }
    }
    if (lines.empty()) {
        why = "it is empty";
        return false;
    }
    // The reason for every refusal from here on, unless the count check at the end puts a more
    // exact one in its place.
    why = kDamaged;
    record.first = lines[0] == kFirstRecordTitle;
    if (!record.first && lines[0] != kRecordTitle) {
        return false;
    }
    // -1 means no "files" line has been met, which keeps a missing line apart from "files 0" and
    // lets a second one be refused.
    long counted = -1;
    for (size_t i = 1; i < lines.size(); ++i) {
        // The explanation may be absent, but is skipped only straight after the title; elsewhere
        // it is parsed as an archive line and refused.
        if (i == 1 && lines[i] == kRecordExplanation) {
            continue;
        }
        std::istringstream words(lines[i]);
        std::string first;
        words >> first;
        if (!record.first && first == "earlier") {
            EarlierKept kept;
            if (!(words >> kept.name) || !IsInstalledName(kept.name) || !ParseSum(words, kept.sum) ||
                !(words >> kept.keptAs) || !IsKeptPathOf(kept.keptAs, kept.name) || !NothingMore(words)) {
                return false;
            }
            record.earlier.push_back(kept);
        } else if (!record.first && first == "source") {
            SourceFile source;
            if (!(words >> source.name) || !IsSourceName(source.name) || !ParseSum(words, source.sum) ||
                !NothingMore(words)) {
                return false;
            }
            record.sources.push_back(source);
        } else if (!record.first && first == "files") {
            std::string count;
            // One digit is enough, since only four archive names are allowed and each may appear
            // once.
            if (counted >= 0 || !(words >> count) || count.size() != 1 || count[0] < '0' || count[0] > '9' ||
                !NothingMore(words)) {
                return false;
            }
            counted = count[0] - '0';
        } else {
            RecordedFile file;
            if (!ParseFileLine(first, words, record.first, file)) {
                return false;
            }
            for (const RecordedFile& earlier : record.files) {
                if (earlier.name == file.name) {
                    return false;
                }
            }
            record.files.push_back(file);
        }
    }
    // Two names kept in one place would put one file back twice.
    std::vector<std::string> places;
    for (const RecordedFile& file : record.files) {
        if (file.kept) {
            places.push_back(file.keptAs);
        }
    }
    // Names may repeat among the earlier files, as one archive can be displaced more than once;
    // only their places must differ.
    for (const EarlierKept& kept : record.earlier) {
        places.push_back(kept.keptAs);
    }
    for (size_t i = 0; i < places.size(); ++i) {
        for (size_t j = i + 1; j < places.size(); ++j) {
            if (places[i] == places[j]) {
                return false;
            }
        }
    }
    if (!record.first && counted < 0) {
        return false;
    }
    // With three archive lines and "files 4", the reason reads "it names 3 of the 4 files". The
    // check for a missing count comes first, so -1 never reaches this cast.
    if (!record.first && static_cast<size_t>(counted) != record.files.size()) {
        why = "it names " + std::to_string(record.files.size()) + " of the " + std::to_string(counted) +
              " files Quillmere wrote: a line was taken out of it";
        return false;
    }
    return true;
}

void AppendSum(std::string& text, const FileSum& sum) {
    text += " " + std::to_string(sum.size) + " " + sum.sum;
}

}  // namespace

std::string KeptPath(const std::string& name, int number) {
    // For Levels.PRX, number 1 gives Quillmere-kept\Levels.PRX.kept and number 2 gives
    // Quillmere-kept\Levels.PRX.2.kept. No part may contain a blank, because the record is read
    // back word by word.
    return std::string(kKeptFolder) + "\\" + name + (number > 1 ? "." + std::to_string(number) : "") + kKeptSuffix;
}

std::string FirstKeptPath(const std::string& name) { return name + kFirstKeptSuffix; }

// `record.first` is not looked at: whatever was read, the second kind is written, so installing
// over a first record converts it.
std::string RecordText(const InstallRecord& record, const char* lineEnd) {
    std::string text = std::string(kRecordTitle) + lineEnd + kRecordExplanation + lineEnd;
    for (const RecordedFile& file : record.files) {
        text += file.name + " written";
        AppendSum(text, file.written);
        if (file.kept) {
            text += " kept";
            AppendSum(text, file.before);
            text += " " + file.keptAs;
        } else {
            text += " absent";
        }
        text += lineEnd;
    }
    for (const EarlierKept& kept : record.earlier) {
        text += "earlier " + kept.name;
        AppendSum(text, kept.sum);
        text += " " + kept.keptAs + lineEnd;
    }
    for (const SourceFile& source : record.sources) {
        text += "source " + source.name;
        AppendSum(text, source.sum);
        text += lineEnd;
    }
    text += "files " + std::to_string(record.files.size()) + lineEnd;
    return text;
}

RecordRead ReadRecord(const std::string& gamePath, InstallRecord& record, std::string& why) {
    record = InstallRecord();
    errno = 0;
    const FileHandle file = OpenGameFile(gamePath, "rb");
    if (!file) {
        if (errno == ENOENT) {
            return RecordRead::Absent;
        }
        why = SystemReason(errno != 0 ? errno : EIO);
        return RecordRead::Unusable;
    }
    // One byte more than the limit is asked for, so that a file that is too long shows itself:
    // 16384 bytes pass, 16385 are refused.
    std::string text(kLongestRecord + 1, '\0');
    errno = 0;
    text.resize(std::fread(&text[0], 1, text.size(), file.get()));
    if (std::ferror(file.get())) {
        why = SystemReason(errno != 0 ? errno : EIO);
        return RecordRead::Unusable;
    }
    if (static_cast<int64_t>(text.size()) > kLongestRecord) {
        why = kDamaged;
        return RecordRead::Unusable;
    }
    if (!ParseRecord(text, record, why)) {
        // Lines parsed before the bad one are dropped, so that no caller acts on half a record.
        record = InstallRecord();
        return RecordRead::Unusable;
    }
    return RecordRead::Read;
}

// `sum` is meaningful only on true; a read that fails midway leaves a partial size in it. An empty
// file succeeds with size 0, which keeps it distinct from one that is not there.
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
            // Callers take the reason from errno, so a failure must not leave it at 0.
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

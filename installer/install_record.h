// What an installation wrote into the game's Override folder, and what stood there before it: a
// short text file in that folder, beside copies of the files the installation replaced. Going
// back needs nothing else, so it works after the add-on's own folder is gone.
//
//   Quillmere installation record 1
//   <the line kRecordExplanation>
//   MallWA.PRX written 1234 <sha-256> kept 987 <sha-256>
//   Levels.PRX written 5678 <sha-256> absent
//
// One line per archive the installations wrote, each name once: its length and checksum as
// written, then either "kept" with those of what stood there before (kept as KeptFileName(name))
// or "absent" when nothing stood there.
#ifndef INSTALLER_INSTALL_RECORD_H
#define INSTALLER_INSTALL_RECORD_H

#include <cstdint>
#include <string>
#include <vector>

inline constexpr char kRecordFile[] = "Quillmere-installation.txt";
inline constexpr char kRecordTitle[] = "Quillmere installation record 1";
inline constexpr char kRecordExplanation[] =
    "quillmere-installer --uninstall reads this file to put back the files Quillmere replaced.";

// A file's length and checksum.
struct FileSum {
    int64_t size = 0;
    std::string sum;  // 64 hexadecimal digits
    bool operator==(const FileSum& other) const { return size == other.size && sum == other.sum; }
    bool operator!=(const FileSum& other) const { return !(*this == other); }
};

struct RecordedFile {
    std::string name;  // in the Override folder
    FileSum written;
    bool kept = false;  // false: nothing stood there before Quillmere
    FileSum before;     // what stood there, kept under KeptFileName(name)
};
using InstallRecord = std::vector<RecordedFile>;

// The name the file that stood at `name` before Quillmere is kept under, in the same folder. Its
// last extension is not the game's archive extension, so the game never takes it for an archive.
std::string KeptFileName(const std::string& name);

std::string RecordText(const InstallRecord& record);

enum class RecordRead { Absent, Read, Unusable };
// Reads the record at `gamePath`. Unusable, with `why`, when it cannot be read (the system's
// words) or is not a record this installer writes.
RecordRead ReadRecord(const std::string& gamePath, InstallRecord& record, std::string& why);

// Sums the file at `gamePath`: false with errno (ENOENT: there is none) when it cannot be read.
bool SumOfFile(const std::string& gamePath, FileSum& sum);

#endif

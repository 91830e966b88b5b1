// What an installation wrote into the game's Override folder, what stood there before it, and
// what it was built from: a short text file in that folder, beside the folder of copies of the
// files the installation replaced. Going back needs nothing else, so it works after the add-on's
// own folder is gone.
//
//   Quillmere installation record 2
//   <the line kRecordExplanation>
//   MallWA.PRX written 1234 <sha-256> kept 987 <sha-256> Quillmere-kept\MallWA.PRX.kept
//   Levels.PRX written 5678 <sha-256> absent
//   earlier MallWG.PRX 55 <sha-256> Quillmere-kept\MallWG.PRX.kept
//   source BuildWA.PRX 1416 <sha-256>
//   files 2
//
// One line per archive the installations wrote, each name once: its length and checksum as
// written, then either "kept" with those of what stood there before and where it is kept (in the
// Override folder), or "absent" when nothing stood there. An "earlier" line names a file kept
// before an earlier installation that another program's file has since taken the place of: it is
// no longer put back, and stays kept. A "source" line gives a game archive in Resource as the
// archives were built from it. "files" counts the archive lines, so that one taken out is told.
//
// The first record (title "... record 1") had neither "earlier", "source" nor "files" lines, and
// kept each file as NAME.before-Quillmere beside it, with no place written on its line; it is
// read as it stands, its copies staying where they are. Either is read with CR LF line ends,
// blank lines and a leading byte-order mark, as an editor may leave it.
#ifndef INSTALLER_INSTALL_RECORD_H
#define INSTALLER_INSTALL_RECORD_H

#include <cstdint>
#include <string>
#include <vector>

inline constexpr char kRecordFile[] = "Quillmere-installation.txt";
inline constexpr char kRecordTitle[] = "Quillmere installation record 2";
inline constexpr char kFirstRecordTitle[] = "Quillmere installation record 1";
inline constexpr char kRecordExplanation[] =
    "quillmere-installer --uninstall reads this file to put back the files Quillmere replaced.";
// The installer's own folder in the Override folder, for what it keeps. Its name has no
// extension the game takes for an archive.
inline constexpr char kKeptFolder[] = "Quillmere-kept";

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
    bool kept = false;   // false: nothing stood there before Quillmere
    FileSum before;      // what stood there
    std::string keptAs;  // where it is kept, in the Override folder, with the game's backslashes
};

// A file kept before an earlier installation whose place another program's file took since.
struct EarlierKept {
    std::string name;
    FileSum sum;
    std::string keptAs;
};

// A game archive in the Resource folder, as the installation read it.
struct SourceFile {
    std::string name;
    FileSum sum;
};

struct InstallRecord {
    std::vector<RecordedFile> files;
    std::vector<EarlierKept> earlier;
    std::vector<SourceFile> sources;  // none in a first record
    bool first = false;                // read from a record of the first kind
};

// Where a file kept before Quillmere is kept: in the installer's folder, `name` with ".kept", or
// with a number when that is taken (`number` 1 is the plain one).
std::string KeptPath(const std::string& name, int number);
// Where the first records kept the file that stood at `name`, beside it.
std::string FirstKeptPath(const std::string& name);

// The record's text, each line ended with `lineEnd` (the installer writes the host's own).
std::string RecordText(const InstallRecord& record, const char* lineEnd = "\n");

enum class RecordRead { Absent, Read, Unusable };
// Reads the record at `gamePath`. Unusable, with `why`, when it cannot be read (the system's
// words) or is not a record this installer writes (then `why` says what is wrong with it).
RecordRead ReadRecord(const std::string& gamePath, InstallRecord& record, std::string& why);

// Sums the file at `gamePath`: false with errno (ENOENT: there is none) when it cannot be read.
bool SumOfFile(const std::string& gamePath, FileSum& sum);

#endif

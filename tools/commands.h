// The subcommands of the prx tool. Each returns the process's exit status: 0 on success, 1 on
// failure. Data goes to standard output; every failure is reported on standard error as the
// library's line, where it printed one, then one line naming the file (frontend/failure.h).
#ifndef TOOLS_COMMANDS_H
#define TOOLS_COMMANDS_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/selection.h"

// A row per resource, numbered by position as --index counts; with `toc`, the table of contents
// as the library lists it (its leading entry too, each row's first column the chain's pointer).
// With a selection, only the entries it selects (the leading entry never); a selection that finds
// nothing in an archive is a failure for that archive.
int ListArchives(const std::vector<std::string>& archives, bool json, bool toc, const Selection& selection);
// What differs between two archives: 0 when they hold the same resources in the same order, 1
// when they differ, 2 when either cannot be read (the convention of diff and cmp). Of two
// folders, their archives paired by the names the game knows them by (prx/game_folders.h): those
// in one alone, and each pair's differences; 2 when a pair cannot be compared, the others
// compared all the same.
int DiffArchives(const std::string& a, const std::string& b, bool json);

// Lists the resources of the archives and folders named (a folder: its archives and those of its
// Resource and Override folders) that the selection chooses, and with `data` each place their
// data holds those bytes. 0 when something was found, 1 when nothing, 2 when an archive or a
// folder could not be read (told, and skipped), as grep.
struct FindOptions {
    std::vector<std::string> paths;
    Selection selection;
    std::optional<std::string> data;
    bool json = false;
};
int FindResources(const FindOptions& options);
// The bytes --data (a text, as typed) or --bytes (hexadecimal digits in pairs, blanks between
// bytes allowed) give, into `sought`; false, with the reason, for a usage error: both given, or
// nothing to look for.
bool ChooseSoughtBytes(bool haveData, const std::string& dataText, bool haveBytes, const std::string& bytesText,
                       std::optional<std::string>& sought, std::string& why);
// The data of the one resource the selection names, and nothing else, to standard output. A
// record that disagrees with its table entry is written as read, and the status is 1; so too
// with extract and unpack.
int CatResource(const std::string& archive, const Selection& selection);
// With `json`, one JSON document on standard output instead of the text; the library's warnings
// and inconsistencies are then part of it.
int ShowArchiveInfo(const std::vector<std::string>& archives, bool json);
int IdentifyFiles(const std::vector<std::string>& files, bool json);
// Inconsistencies are failures; departures from the writer's layout are notes, failures with
// `strict`.
int VerifyArchives(const std::vector<std::string>& archives, bool json, bool strict);

struct ExtractOptions {
    std::string archive;
    std::string directory;  // empty: the current folder
    Selection selection;    // selects nothing: every resource
    bool overwrite = false;
    bool verbose = false;
};
int ExtractResources(const ExtractOptions& options);

// A folder that already holds files is refused unless `force` is given.
int UnpackArchive(const std::string& archive, const std::string& directory, bool force);
// A file the manifest does not name is packed after those it names when its name gives its type
// and ID, with a line on standard error; any other stops the pack (prx::Pack).
int PackArchive(const std::string& directory, const std::string& archive);

enum class Edit { Add, Replace, Remove };
// One edit of one archive, written once, all or nothing. With a selection (add: -t and -i, the new
// resource's type and ID), one FILE; without, each FILE's name gives its type and ID as unpack
// names resources (004-4700.lvl). FILE "-" is standard input. add makes the archive when there is
// none and refuses a type and ID that the rule finds there already unless `duplicate`; replace
// changes the data alone (the record keeps its place, type, ID, flags and reserved bytes as list
// shows them), and with `addWhenMissing` adds what it does not find; remove takes the first
// resource chosen, or with `all` every one.
struct EditRequest {
    Edit edit = Edit::Add;
    std::string archive;
    Selection selection;
    std::vector<std::string> files;
    bool duplicate = false;
    bool addWhenMissing = false;
    bool all = false;
};
int EditArchive(const EditRequest& request);
// The edit of one resource, named by `selection`, from one file (none for remove).
int EditArchive(Edit edit, const std::string& archive, const Selection& selection, const std::string& file);

// Serves a view of the archives and folders named (a folder: its *.prx files and those of its
// Resource and Override folders) on 127.0.0.1 until interrupted; the address, with its token, on
// standard output. 1 when a path names nothing or the port cannot be had.
struct BrowseOptions {
    std::vector<std::string> paths;
    int port = 0;  // 0: one the system picks
    bool openBrowser = true;
};
int BrowseArchives(const BrowseOptions& options);

#endif

// A new folder written whole: its files go into a hidden folder beside it, each created and
// written directly, and the folder takes its name only once every file is complete. A failure or
// an interruption before that removes the hidden folder with all it holds, so that the folder is
// there whole or not at all. Cheaper than a file written safely (util/output_file.h) one by one:
// no temporary name, no rename and no signal mask per file.
#ifndef UTIL_WHOLE_FOLDER_H
#define UTIL_WHOLE_FOLDER_H

#include <string>

class WholeFolder {
public:
    WholeFolder() = default;
    // A folder never put in place is removed with its files.
    ~WholeFolder();
    WholeFolder(const WholeFolder&) = delete;
    WholeFolder& operator=(const WholeFolder&) = delete;

    // Whether `target` can be written whole: nothing is there, or an empty folder that is not a
    // link. Anything else keeps its files, and each new one is written safely on its own.
    static bool Suits(const std::string& target);
    // Makes the folders `target` is in where missing, and the hidden folder beside it; an
    // interruption from now on removes the hidden folder whole. False with `why`; ENOSYS in `error` where the host cannot
    // remove one so, and then the files are to be written one by one.
    bool Open(const std::string& target, std::string& why, int& error);
    // Where the folder's files are written meanwhile (OutputFile::OpenInHiddenFolder).
    const std::string& hidden() const { return hidden_; }
    // A path inside the hidden folder as people are told of it: under the target's name.
    std::string Shown(const std::string& path) const;
    const std::string& target() const { return target_; }

    // Puts the folder in the target's place, interruptions held across the rename; `durable`:
    // the hidden folder is synced before the rename and the folder it is in after, so that what
    // was synced in it survives a power cut under the target's name once this returns true. On
    // failure the hidden folder is removed and `why` says why. `programEnds`: the program's work
    // ends with it, so an interruption from the rename on is ignored, as it would only report a
    // finished folder as an interruption.
    bool Commit(std::string& why, bool durable, bool programEnds = false);
    // Removes the hidden folder and every file in it now.
    void Discard();

private:
    std::string target_;
    std::string hidden_;  // empty: nothing is open, or it is in place
};

#endif

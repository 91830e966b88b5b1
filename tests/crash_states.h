// What a disk may hold after a power cut at any point of a run: the calls of one run, recorded in
// the table of files in memory (util/memory_files.h), replayed as four kinds of file system keep
// them. Until a file is synced its new bytes may be lost, cut at any block; until its folder is
// synced a name made, renamed or removed in it may be lost; and nothing ties a rename to the data
// of the file it names. The kinds differ in what of that reaches the disk together:
// - only what was synced: every name and byte not yet synced is lost;
// - a journal of names in order (ext4's ordered mode): the names' changes reach the disk as a
//   prefix of the order they were made in, and each file keeps a prefix of its bytes, cut at a
//   block (delayed allocation lets a rename reach the disk before the data it names);
// - the same with lengths journalled (NTFS): the names as above, but a file keeps the length it
//   was given, and the blocks not yet written read as zeros;
// - no order at all: any one change of a name may reach the disk without those made before it,
//   or be the one lost, and each file's bytes are lost or kept apart from the others'.
// Cuts are sampled (half way and at the last block), not taken at every block. Needs the
// failure seam's build, which has the files in memory.
#ifndef TESTS_CRASH_STATES_H
#define TESTS_CRASH_STATES_H

#ifdef PRX_FAILURE_SEAM

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "util/memory_files.h"

namespace crash {

// A file or a folder as the disk holds it after the cut.
struct Kept {
    std::string path;  // from "/", every folder before what it holds
    bool folder;
    std::vector<uint8_t> bytes;
};
using Disk = std::vector<Kept>;

struct State {
    size_t point;      // after this many calls
    std::string kind;  // of file system, and which of its choices
    Disk disk;
};

// Faults planted in a run's calls, to show that the explorer finds them.
enum class Planted {
    None,
    RenameBeforeSync,  // each file is synced only after the rename that puts it in place
    FolderUnsynced,    // no folder is ever synced
};

// The run's calls, from the table as it stood before them (every byte and name synced then).
struct Recorded {
    std::vector<memory_files::Node> start;
    std::vector<memory_files::Call> calls;
};

// Starts recording the table's calls; Stop gives them.
void Record();
Recorded Stop(Planted planted = Planted::None);

// Every state the kinds allow at every point between two calls (writes of one file one after
// another count as one call), each distinct disk once; how many points and states were seen.
struct Counts {
    size_t calls = 0;
    size_t points = 0;
    size_t states = 0;   // all the kinds allow, at every point
    size_t distinct = 0; // of them, the disks told apart: each given to `check` once
};
Counts ForEachState(const Recorded& recorded, const std::function<void(const State&)>& check);

// The disk as the table in memory, in place of everything there.
void TakeAsTheDisk(const Disk& disk);

}  // namespace crash

#endif

#endif

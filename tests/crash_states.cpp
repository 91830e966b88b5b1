/*
 * Replays a recorded run call by call over two pictures of the files, what the run has done and
 * what is synced, and builds the disks a power cut could leave. Record and Stop bracket the run,
 * and Stop's result goes to ForEachState. That feeds the calls to Replay::Apply, and at the points
 * it visits Choices lists what may have reached the disk and Cut builds each such disk. Disks are
 * told apart by Fingerprint, so a check sees a repeated one once. TakeAsTheDisk puts a disk into
 * the table in memory in place of what is there.
 */
#include "tests/crash_states.h"

#ifdef PRX_FAILURE_SEAM

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <set>
#include <unordered_set>

namespace crash {

namespace {

using Bytes = std::vector<uint8_t>;
using memory_files::Call;
using Names = std::map<std::string, uint64_t>;

// Marks a name that is removed and, in Choice::apart, that no file is set apart, so no real node
// may have this number.
constexpr uint64_t kGone = std::numeric_limits<uint64_t>::max();
constexpr size_t kBlock = 4096;

// One name of a folder as a change leaves it: the node it stands for, or none.
struct Binding {
    uint64_t folder;
    std::string name;
    uint64_t node;
};

// A change of names not yet synced: a rename's two halves reach the disk together, as every
// journal and even a file system without one writes a folder's block whole.
struct Change {
    // A rename between two folders has a binding in each, and syncing one of them settles its half
    // and leaves the other pending.
    std::vector<Binding> bindings;
};

// What the run has done by a point, and what of it the disk keeps for certain.
struct Replay {
    std::map<uint64_t, Names> liveFolders, syncedFolders;
    std::set<uint64_t> folders;
    // Bytes stay here after a file's last name goes: the removal may be lost in the cut, and Cut
    // then needs them for the name that comes back.
    std::map<uint64_t, Bytes> live, synced;
    std::vector<Change> pending;  // in the order made

    void Apply(const Call& call) {
        switch (call.kind) {
            case Call::Write: {
                Bytes& bytes = live[call.node];
                const size_t end = static_cast<size_t>(call.position) + call.bytes.size();
                // A write past the end fills the gap with zeros: four bytes at 10 in a file of 6
                // make it 14 long, with 6 to 9 zero.
                if (bytes.size() < end) {
                    bytes.resize(end);
                }
                std::copy(call.bytes.begin(), call.bytes.end(), bytes.begin() + call.position);
                break;
            }
            case Call::Truncate:
                live[call.node].resize(static_cast<size_t>(call.position));
                break;
            case Call::SyncFile:
                // Settles the bytes alone. The file's name stays pending until its folder is
                // synced.
                synced[call.node] = live[call.node];
                break;
            case Call::Link:
                liveFolders[call.in][call.name] = call.node;
                if (call.folder) {
                    folders.insert(call.node);
                    // The empty entries made here and for a file below let Cut and Choices find
                    // each new node in both pictures, even before a write or a sync.
                    liveFolders[call.node];
                    syncedFolders[call.node];
                } else {
                    live[call.node];
                    synced[call.node];
                }
                pending.push_back({{{call.in, call.name, call.node}}});
                break;
            case Call::Unlink:
                liveFolders[call.in].erase(call.name);
                pending.push_back({{{call.in, call.name, kGone}}});
                break;
            case Call::Rename:
                // The old name goes before the new one is set, and the bindings below keep that
                // order, so a rename of a name to itself leaves it in place.
                liveFolders[call.in].erase(call.name);
                liveFolders[call.to][call.toName] = call.node;
                pending.push_back({{{call.in, call.name, kGone}, {call.to, call.toName, call.node}}});
                break;
            case Call::SyncFolder: {
                syncedFolders[call.node] = liveFolders[call.node];
                // This folder's names are now certain, so no choice may drop them: its bindings
                // leave the pending changes.
                for (Change& change : pending) {
                    auto& bindings = change.bindings;
                    bindings.erase(std::remove_if(bindings.begin(), bindings.end(),
                                                  [&](const Binding& b) { return b.folder == call.node; }),
                                   bindings.end());
                }
                // A change with nothing left in it would only add choices that make no difference.
                pending.erase(std::remove_if(pending.begin(), pending.end(),
                                             [](const Change& change) { return change.bindings.empty(); }),
                              pending.end());
                break;
            }
        }
    }
};

// How a file's bytes not yet synced come through the cut.
enum class Data { Lost, Half, LastBlock, Whole };
enum class Lengths { FollowData, Journalled };

// Gives how many leading bytes arrived. For 10000 bytes, Half gives 4096 and LastBlock 8192. A
// file of exactly 8192 loses its whole second block under LastBlock, and under Half a file shorter
// than 8192 keeps nothing.
size_t CutAt(Data data, size_t length) {
    switch (data) {
        case Data::Lost:
            return 0;
        case Data::Half:
            return length / 2 / kBlock * kBlock;
        case Data::LastBlock:
            return length == 0 ? 0 : (length - 1) / kBlock * kBlock;
        case Data::Whole:
            break;
    }
    return length;
}

Bytes KeptBytes(const Bytes& live, const Bytes& synced, Data data, Lengths lengths) {
    // Equal bytes have nothing left to lose. Without this test a file fully synced would be cut
    // like the others.
    if (live == synced || data == Data::Whole) {
        return live;
    }
    if (data == Data::Lost && lengths == Lengths::FollowData) {
        return synced;
    }
    // What reached the disk: the new bytes up to the cut; past it the synced ones where the length
    // follows the data, zeros of the length given where it is journalled.
    const size_t cut = CutAt(data, live.size());
    Bytes kept(live.begin(), live.begin() + static_cast<std::ptrdiff_t>(cut));
    if (lengths == Lengths::Journalled) {
        kept.resize(live.size(), 0);
        // With 10000 live bytes, 5000 synced and a cut at 4096, bytes 4096 to 4999 are the synced
        // ones and 5000 to 9999 stay zero.
        for (size_t at = cut; at < live.size() && at < synced.size(); ++at) {
            kept[at] = synced[at];
        }
    }
    return kept;
}

// One choice of what reached the disk: which changes of names, and how each file's data came.
struct Choice {
    std::string kind;
    // Matched by index, so a choice holds only until the next call is applied to the replay.
    std::vector<bool> changes;  // of Replay::pending
    Data data;
    Lengths lengths;
    uint64_t apart = kGone;  // a file whose data went otherwise than the rest: lost while they came whole
};

// Starts from the synced names, lays the chosen changes over them in the order made, then walks
// from the root. What a lost folder held is left out with it, as the walk does not reach it.
Disk Cut(const Replay& replay, const Choice& choice) {
    std::map<uint64_t, Names> folders = replay.syncedFolders;
    for (size_t i = 0; i < replay.pending.size(); ++i) {
        if (!choice.changes[i]) {
            continue;
        }
        for (const Binding& binding : replay.pending[i].bindings) {
            if (binding.node == kGone) {
                folders[binding.folder].erase(binding.name);
            } else {
                folders[binding.folder][binding.name] = binding.node;
            }
        }
    }
    Disk disk;
    std::set<uint64_t> seen{0};
    std::vector<std::pair<std::string, uint64_t>> open{{"", 0}};
    while (!open.empty()) {
        const auto [path, folder] = open.back();
        open.pop_back();
        for (const auto& [name, node] : folders[folder]) {
            // This holds for files too: a rename whose removal alone was lost leaves one node
            // under two names.
            if (!seen.insert(node).second) {
                continue;  // a folder kept under two names is kept under the first
            }
            const std::string named = path + "/" + name;
            if (replay.folders.count(node) != 0) {
                disk.push_back({named, true, {}});
                open.push_back({named, node});
                continue;
            }
            const Bytes& live = replay.live.at(node);
            const Bytes& synced = replay.synced.at(node);
            const Data data = node == choice.apart ? Data::Lost : choice.data;
            disk.push_back({named, false, KeptBytes(live, synced, data, choice.lengths)});
        }
    }
    // The walk takes folders from a stack, so its order is not that of the paths. Sorted, "/a"
    // comes before "/a/b", which TakeAsTheDisk needs to make a folder before its contents.
    std::sort(disk.begin(), disk.end(), [](const Kept& a, const Kept& b) { return a.path < b.path; });
    return disk;
}

// Needs kept to be at most count. Prefix(4, 2) is true, true, false, false.
std::vector<bool> Prefix(size_t count, size_t kept) {
    std::vector<bool> changes(count, false);
    std::fill(changes.begin(), changes.begin() + static_cast<std::ptrdiff_t>(kept), true);
    return changes;
}

// Every choice the kinds of file system allow at this point.
std::vector<Choice> Choices(const Replay& replay) {
    const size_t count = replay.pending.size();
    std::vector<Choice> choices;
    choices.push_back({"only what was synced", Prefix(count, 0), Data::Lost, Lengths::FollowData});
    static const Data kData[] = {Data::Lost, Data::Half, Data::LastBlock, Data::Whole};
    // Both ends count, none kept and all kept: three pending changes give four prefixes, and with
    // four cuts and two kinds of length 32 choices.
    for (size_t kept = 0; kept <= count; ++kept) {
        for (const Data data : kData) {
            choices.push_back({"names in order, data cut", Prefix(count, kept), data, Lengths::FollowData});
            choices.push_back({"names in order, lengths journalled", Prefix(count, kept), data, Lengths::Journalled});
        }
    }
    std::vector<std::vector<bool>> unordered;
    for (size_t kept = 0; kept <= count; ++kept) {
        unordered.push_back(Prefix(count, kept));
    }
    // With fewer than two changes, one alone and all but one are already among the prefixes. With
    // three, this adds six to the four there.
    for (size_t one = 0; count >= 2 && one < count; ++one) {
        std::vector<bool> alone(count, false), allBut(count, true);
        alone[one] = true;
        allBut[one] = false;
        unordered.push_back(alone);
        unordered.push_back(allBut);
    }
    std::vector<uint64_t> unsynced;
    for (const auto& [node, bytes] : replay.live) {
        if (replay.synced.at(node) != bytes) {
            unsynced.push_back(node);
        }
    }
    for (const std::vector<bool>& changes : unordered) {
        choices.push_back({"no order", changes, Data::Lost, Lengths::FollowData});
        choices.push_back({"no order", changes, Data::Whole, Lengths::FollowData});
        for (const uint64_t node : unsynced) {
            choices.push_back({"no order, one file's data lost", changes, Data::Whole, Lengths::FollowData, node});
        }
    }
    return choices;
}

// The length stands before the bytes, so bytes that look like a separator cannot blur two files. A
// folder "/a" gives "/a/0:" and an empty file "/a:0:".
std::string Fingerprint(const Disk& disk) {
    std::string text;
    for (const Kept& kept : disk) {
        text += kept.path;
        text += kept.folder ? '/' : ':';
        text += std::to_string(kept.bytes.size());
        text += ':';
        text.append(kept.bytes.begin(), kept.bytes.end());
        text += '\0';
    }
    return text;
}

// The faults a careless writer would make, planted in the calls it recorded.
std::vector<Call> Plant(std::vector<Call> calls, Planted planted) {
    if (planted == Planted::FolderUnsynced) {
        calls.erase(std::remove_if(calls.begin(), calls.end(), [](const Call& c) { return c.kind == Call::SyncFolder; }),
                    calls.end());
    } else if (planted == Planted::RenameBeforeSync) {
        for (size_t i = 0; i < calls.size(); ++i) {
            if (calls[i].kind != Call::SyncFile) {
                continue;
            }
            for (size_t j = i + 1; j < calls.size(); ++j) {
                if (calls[j].kind == Call::Rename && calls[j].node == calls[i].node) {
                    // Copied first, because the erase shifts the calls. With the sync at 2 and the
                    // rename at 5, the rename moves to 4 and the sync goes in at 5, right after
                    // it.
                    const Call sync = calls[i];
                    calls.erase(calls.begin() + static_cast<std::ptrdiff_t>(i));
                    calls.insert(calls.begin() + static_cast<std::ptrdiff_t>(j), sync);
                    break;
                }
            }
        }
    }
    return calls;
}

// Carries the table's state from Record to Stop, which moves it out, so each Stop needs a Record
// of its own before it.
std::vector<memory_files::Node> gStart;

}  // namespace

void Record() {
    // Taken before recording begins, so that the calls start from exactly this state.
    gStart = memory_files::Nodes();
    memory_files::RecordCalls(true);
}

Recorded Stop(Planted planted) {
    memory_files::RecordCalls(false);
    Recorded recorded;
    recorded.start = std::move(gStart);
    recorded.calls = Plant(memory_files::RecordedCalls(), planted);
    return recorded;
}

Counts ForEachState(const Recorded& recorded, const std::function<void(const State&)>& check) {
    Replay replay;
    replay.liveFolders[0];
    std::map<std::string, uint64_t> nodeOf{{"", 0}};
    for (const memory_files::Node& node : recorded.start) {
        const size_t slash = node.path.rfind('/');
        // A folder must come in the list before what it holds, or this lookup throws. "/a" has the
        // folder "", the root, node 0.
        const uint64_t folder = nodeOf.at(node.path.substr(0, slash));
        replay.liveFolders[folder][node.path.substr(slash + 1)] = node.node;
        nodeOf[node.path] = node.node;
        if (node.folder) {
            replay.folders.insert(node.node);
            replay.liveFolders[node.node];
        } else {
            replay.live[node.node] = node.bytes;
        }
    }
    replay.syncedFolders = replay.liveFolders;
    replay.synced = replay.live;

    Counts counts;
    counts.calls = recorded.calls.size();
    // Kept across all points: a disk met again at a later midway point is counted as a state but
    // not checked again.
    std::unordered_set<size_t> seen;
    const auto visit = [&](size_t point) {
        ++counts.points;
        // A disk the run may leave midway is not the disk it may leave once done: the check of
        // the end is stricter, and each is made.
        const std::string end = point == recorded.calls.size() ? "end" : "midway";
        for (const Choice& choice : Choices(replay)) {
            ++counts.states;
            State state{point, choice.kind, Cut(replay, choice)};
            if (seen.insert(std::hash<std::string>()(end + Fingerprint(state.disk))).second) {
                ++counts.distinct;
                check(state);
            }
        }
    };
    visit(0);
    for (size_t i = 0; i < recorded.calls.size(); ++i) {
        replay.Apply(recorded.calls[i]);
        // Three writes in a row to one file give a single point, after the third. The last call
        // has none after it, so the end is visited in any case.
        const bool moreOfTheSameWrite = i + 1 < recorded.calls.size() && recorded.calls[i].kind == Call::Write &&
                                        recorded.calls[i + 1].kind == Call::Write &&
                                        recorded.calls[i + 1].node == recorded.calls[i].node;
        if (!moreOfTheSameWrite) {
            visit(i + 1);
        }
    }
    return counts;
}

void TakeAsTheDisk(const Disk& disk) {
    memory_files::RemoveTree("/");
    for (const Kept& kept : disk) {
        if (kept.folder) {
            memory_files::MakeFolder(kept.path);
        } else {
            memory_files::WriteWhole(kept.path, kept.bytes);
        }
    }
}

}  // namespace crash

#endif

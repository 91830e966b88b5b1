/*
 * Answers file and folder calls from one sorted map of normal names, where a file's bytes are
 * shared between its entry and its open streams. A call that takes a path brings it to normal
 * form, looks it up under gLock, then changes or reads the map, or fails with errno set. Open
 * wraps the bytes in a fopencookie stream, so later stdio calls come back through ReadStream,
 * WriteStream, SeekStream and CloseStream. Those take gLock themselves and the lock is not
 * recursive, so no code here may use or close such a stream while holding it. While recording is
 * on, changes and syncs are also noted in gCalls in the order they happen.
 */
#include "util/memory_files.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string_view>
#include <unordered_map>

namespace {

using Bytes = std::vector<uint8_t>;

// A name's entry: a folder, or a file's bytes, which its open streams share (a file renamed or
// removed while open is still theirs, as an inode is).
struct Entry {
    std::shared_ptr<Bytes> bytes;  // null: a folder
    uint64_t node = 0;
};

struct Stream {
    std::shared_ptr<Bytes> bytes;
    int64_t position = 0;
    bool counted = false;  // opened while the seam counted: its reads and writes pass the count
    // The key of this stream in gStreams, which CloseStream needs to take it out again.
    FILE* file = nullptr;
    // Copied from the entry, as writes must still be noted after the name was renamed or removed.
    uint64_t node = 0;
};

// The installer reads files on threads of its own: one lock for the table and every stream.
std::mutex gLock;
std::atomic<bool> gInMemory{false};
std::map<std::string, Entry, std::less<>> gEntries;  // by normal name; "/" is always a folder, never listed
std::unordered_map<FILE*, Stream*> gStreams;
std::atomic<size_t> gStreamCount{0};  // so that the host's own streams are told apart at no cost
uint64_t gLastNode = 0;                 // the root's
bool gRecording = false;
std::vector<memory_files::Call> gCalls;

using Call = memory_files::Call;

// Call with gLock held, as the counter is not atomic. The first number given is 1, since 0 is the
// root's, and a removed node's number is not given again.
uint64_t NewNode() { return ++gLastNode; }

Call Of(Call::Kind kind) {
    Call call;
    call.kind = kind;
    return call;
}

// Call with gLock held. A call noted while recording is off is dropped.
void Note(Call call) {
    if (gRecording) {
        gCalls.push_back(std::move(call));
    }
}

// "/" and the names of the parts, "." and ".." taken lexically; built in place, as every call of
// the host layer asks it once or twice.
std::string Normal(const std::string& path) {
    std::string normal;
    normal.reserve(path.size() + 1);
    // The bound is inclusive so that an empty path, or one ending in a slash, simply yields an
    // empty last part. "a/../b//./c" goes "/a", "", "/b", then skips the empty part and the ".",
    // and ends as "/b/c".
    for (size_t at = 0; at <= path.size();) {
        const size_t slash = std::min(path.find('/', at), path.size());
        const size_t length = slash - at;
        if (length == 2 && path.compare(at, 2, "..") == 0) {
            // With nothing left to drop, rfind gives npos, which erase would throw on; the smaller
            // of the two is then 0, so ".." at the root stays at the root.
            normal.erase(std::min(normal.rfind('/'), normal.size()));
        } else if (length > 0 && !(length == 1 && path[at] == '.')) {
            normal += '/';
            normal.append(path, at, length);
        }
        at = slash + 1;
    }
    if (normal.empty()) {
        normal = "/";
    }
    return normal;
}

// Takes a normal name: "/a/b" gives "/a", and "/a" gives "/". The result may point into the
// argument, so it must not outlive it.
std::string_view ParentOf(std::string_view normal) {
    const size_t slash = normal.rfind('/');
    return slash == 0 ? "/" : normal.substr(0, slash);
}

std::string NameOf(const std::string& normal) { return normal.substr(normal.rfind('/') + 1); }

// What is below a folder's name: every key with this prefix.
std::string Below(const std::string& normal) { return normal == "/" ? "/" : normal + "/"; }

bool StartsWith(const std::string& text, const std::string& prefix) { return text.compare(0, prefix.size(), prefix) == 0; }

// The entry of a name, or null; the root is a folder of no entry.
const Entry* Find(std::string_view normal) {
    // Its null bytes make it a folder and its node is 0, so callers can take the root's node as
    // they do any other folder's.
    static const Entry root;
    if (normal == "/") {
        return &root;
    }
    // The map's std::less<> lets a string_view be looked up without building a string.
    const auto found = gEntries.find(normal);
    return found == gEntries.end() ? nullptr : &found->second;
}

bool IsFolder(const Entry* entry) { return entry != nullptr && entry->bytes == nullptr; }

// Names below a folder stand together in the map, so the first key not before the prefix decides.
// The prefix must end in a slash: "/a-b" sorts between "/a" and "/a/x", but is not in "/a".
bool HoldsAnything(const std::string& normal) {
    const std::string below = Below(normal);
    const auto next = gEntries.lower_bound(below);
    return next != gEntries.end() && StartsWith(next->first, below);
}

// Why a name that is not there cannot be reached: a file where a folder should be, or nothing.
int MissingReason(const std::string& normal) {
    // Climbs to the nearest name above that exists. For "/a/b/c" with only "/a" there, the answer
    // is ENOTDIR if "/a" is a file and ENOENT if it is a folder.
    for (std::string_view above = ParentOf(normal); above != "/"; above = ParentOf(above)) {
        const auto found = gEntries.find(above);
        if (found != gEntries.end()) {
            return found->second.bytes != nullptr ? ENOTDIR : ENOENT;
        }
    }
    return ENOENT;
}

// Gives false so that a caller can set errno and return in one expression.
bool Fail(int error) {
    errno = error;
    return false;
}

FILE* Refuse(int error) {
    errno = error;
    return nullptr;
}

// Where a new name may be made: in a folder that is there.
bool ParentTakesNames(const std::string& normal) {
    const Entry* parent = Find(ParentOf(normal));
    // On success the parent is known to be a folder, which is why callers then use
    // Find(ParentOf(...)) without a null check.
    return parent == nullptr ? Fail(MissingReason(normal)) : IsFolder(parent) || Fail(ENOTDIR);
}

ssize_t ReadStream(void* cookie, char* into, size_t count) {
    auto* stream = static_cast<Stream*>(cookie);
    // The seam is asked before the lock is taken; `counted` can be read without it, as it is not
    // changed after Open.
    if (stream->counted && FileOperationFails(kFileRead)) {
        return -1;
    }
    const std::lock_guard<std::mutex> held(gLock);
    const int64_t size = static_cast<int64_t>(stream->bytes->size());
    // The position can lie past the end, after a seek or when another opening cut the file. That
    // reads as 0 bytes, which is the end of the file.
    const int64_t available = stream->position < size ? size - stream->position : 0;
    const size_t taken = static_cast<size_t>(std::min<int64_t>(available, static_cast<int64_t>(count)));
    if (taken > 0) {
        std::memcpy(into, stream->bytes->data() + stream->position, taken);
    }
    stream->position += static_cast<int64_t>(taken);
    return static_cast<ssize_t>(taken);
}

// A failed write gives 0 with errno set, never -1: the C library takes it as a count.
ssize_t WriteStream(void* cookie, const char* from, size_t count) {
    auto* stream = static_cast<Stream*>(cookie);
    if (stream->counted && FileOperationFails(kFileWrite)) {
        return 0;
    }
    const std::lock_guard<std::mutex> held(gLock);
    Bytes& bytes = *stream->bytes;
    const size_t end = static_cast<size_t>(stream->position) + count;
    if (bytes.size() < end) {
        // No exception may leave through the C library's stream: memory that runs out is a full disk.
        try {
            // New bytes are zero, so a gap left by a seek reads as zeros: 3 bytes, a position of 5
            // and 2 bytes to write give a size of 7, with bytes 3 and 4 zero.
            bytes.resize(end);
        } catch (const std::bad_alloc&) {
            errno = ENOSPC;
            return 0;
        }
    }
    std::memcpy(bytes.data() + stream->position, from, count);
    // Note checks this too, but checking here spares copying the bytes of every write when nothing
    // is recorded.
    if (gRecording) {
        Call call = Of(Call::Write);
        call.node = stream->node;
        call.position = stream->position;
        call.bytes.assign(from, from + count);
        Note(std::move(call));
    }
    stream->position = static_cast<int64_t>(end);
    return static_cast<ssize_t>(count);
}

int SeekStream(void* cookie, off64_t* offset, int whence) {
    auto* stream = static_cast<Stream*>(cookie);
    const std::lock_guard<std::mutex> held(gLock);
    const int64_t base = whence == SEEK_SET   ? 0
                         : whence == SEEK_CUR ? stream->position
                                              : static_cast<int64_t>(stream->bytes->size());
    // Checked before adding, so the sum can neither go below 0 nor overflow. From a base of 10, an
    // offset of -10 is taken and -11 is EINVAL. Going past the end is allowed and leaves the size
    // alone until a write.
    if (*offset < -base || *offset > INT64_MAX - base) {
        errno = *offset < 0 ? EINVAL : EOVERFLOW;
        return -1;
    }
    stream->position = base + *offset;
    *offset = stream->position;
    return 0;
}

int CloseStream(void* cookie) {
    auto* stream = static_cast<Stream*>(cookie);
    const std::lock_guard<std::mutex> held(gLock);
    // Must come before the delete, as the key is read from the stream. The bytes themselves go
    // only when no entry and no other stream shares them.
    gStreams.erase(stream->file);
    gStreamCount = gStreams.size();
    delete stream;
    return 0;
}

}  // namespace

void KeepFilesInMemory(bool keep) { gInMemory = keep; }

bool FilesAreInMemory() { return gInMemory; }

namespace memory_files {

FILE* Open(const std::string& path, Opening how) {
    const std::string normal = Normal(path);
    // Asked once, so a stream keeps for its whole life the answer that held when it was opened.
    const bool counted = FileOperationsCounted();
    const std::lock_guard<std::mutex> held(gLock);
    const Entry* entry = Find(normal);
    std::shared_ptr<Bytes> bytes;
    uint64_t node = 0;
    if (IsFolder(entry)) {
        return Refuse(how == Opening::CreateNew ? EEXIST : EISDIR);
    }
    if (entry != nullptr) {
        if (how == Opening::CreateNew) {
            return Refuse(EEXIST);
        }
        bytes = entry->bytes;
        node = entry->node;
        if (how == Opening::Overwrite) {
            // Clears the shared bytes rather than replacing them, so streams already open on this
            // file see it cut too. The noted call keeps its default position of 0, the length
            // left.
            bytes->clear();
            Call cut = Of(Call::Truncate);
            cut.node = node;
            Note(cut);
        }
    } else {
        // Only Overwrite and CreateNew may make a file that is not there.
        if (how == Opening::Read || how == Opening::Update) {
            return Refuse(MissingReason(normal));
        }
        if (!ParentTakesNames(normal)) {
            return nullptr;
        }
        bytes = std::make_shared<Bytes>();
        node = NewNode();
        Call made = Of(Call::Link);
        made.node = node;
        made.in = Find(ParentOf(normal))->node;
        made.name = NameOf(normal);
        Note(made);
        // The entry and the stream below share one vector, so what is written through the stream
        // is at once what the name holds.
        gEntries[normal] = Entry{bytes, node};
    }
    auto* stream = new Stream{bytes, 0, counted, nullptr, node};
    // The file was already cut or made above; the mode here only says which ways the stream may be
    // used.
    const char* mode = how == Opening::Read ? "rb" : how == Opening::Update ? "r+b" : "wb";
    stream->file = fopencookie(stream, mode, {ReadStream, WriteStream, SeekStream, CloseStream});
    if (stream->file == nullptr) {
        // No stream came to own the cookie, so CloseStream will not run for it and it is freed
        // here.
        delete stream;
        return nullptr;
    }
    gStreams[stream->file] = stream;
    gStreamCount = gStreams.size();
    return stream->file;
}

bool Holds(FILE* file) {
    if (gStreamCount == 0) {
        return false;
    }
    const std::lock_guard<std::mutex> held(gLock);
    return gStreams.count(file) != 0;
}

// The stream must be one that Holds knows, or at() throws. Bytes still in the C library's buffer
// are not counted until they are flushed.
int64_t Length(FILE* file) {
    const std::lock_guard<std::mutex> held(gLock);
    return static_cast<int64_t>(gStreams.at(file)->bytes->size());
}

// Reads without moving the stream's own position. With 10 bytes, a position of 8 and a count of 5
// give 2, and a position at or past the end gives 0.
int64_t ReadAt(FILE* file, int64_t position, void* into, size_t count) {
    std::unique_lock<std::mutex> held(gLock);
    const Stream* stream = gStreams.at(file);
    if (stream->counted) {
        // The lock is let go while the seam is asked, so the file may change meanwhile; the size
        // is therefore taken only after locking again. The stream must not be closed during the
        // call.
        held.unlock();
        if (FileOperationFails(kFileRead)) {
            return -1;
        }
        held.lock();
    }
    const Bytes& bytes = *stream->bytes;
    if (position < 0) {
        errno = EINVAL;
        return -1;
    }
    const int64_t size = static_cast<int64_t>(bytes.size());
    const int64_t taken = position < size ? std::min<int64_t>(size - position, static_cast<int64_t>(count)) : 0;
    if (taken > 0) {
        std::memcpy(into, bytes.data() + position, static_cast<size_t>(taken));
    }
    return taken;
}

bool Remove(const std::string& path) {
    const std::string normal = Normal(path);
    const std::lock_guard<std::mutex> held(gLock);
    const Entry* entry = Find(normal);
    if (entry == nullptr) {
        return Fail(MissingReason(normal));
    }
    if (normal == "/") {
        return Fail(EBUSY);
    }
    if (IsFolder(entry) && HoldsAnything(normal)) {
        return Fail(ENOTEMPTY);
    }
    // Noted before the erase, which ends the life of `entry`. Streams still open on the file keep
    // its bytes and node.
    Call unlink = Of(Call::Unlink);
    unlink.node = entry->node;
    unlink.in = Find(ParentOf(normal))->node;
    unlink.name = NameOf(normal);
    Note(unlink);
    gEntries.erase(normal);
    return true;
}

bool Rename(const std::string& fromPath, const std::string& toPath) {
    const std::string from = Normal(fromPath);
    const std::string to = Normal(toPath);
    const std::lock_guard<std::mutex> held(gLock);
    const Entry* source = Find(from);
    const Entry* target = Find(to);
    if (source == nullptr) {
        return Fail(MissingReason(from));
    }
    // Renaming a name to itself succeeds, if it exists, and notes nothing.
    if (from == to) {
        return true;
    }
    // A folder cannot move into itself: "/a" to "/a/b" is refused, while "/a" to "/ab" is not, as
    // the prefix compared is "/a/".
    if (from == "/" || to == "/" || StartsWith(to, Below(from))) {
        return Fail(EINVAL);
    }
    if (!ParentTakesNames(to)) {
        return false;
    }
    if (target != nullptr) {
        if (IsFolder(source) != IsFolder(target)) {
            return Fail(IsFolder(target) ? EISDIR : ENOTDIR);
        }
        if (IsFolder(target) && HoldsAnything(to)) {
            return Fail(ENOTEMPTY);
        }
    }
    // Filled in while `source` and both parents still stand in the table. One call does for a
    // whole folder, as what it holds keeps its nodes and is named by the folder's node, which does
    // not change.
    Call rename = Of(Call::Rename);
    rename.node = source->node;
    rename.in = Find(ParentOf(from))->node;
    rename.name = NameOf(from);
    rename.to = Find(ParentOf(to))->node;
    rename.toName = NameOf(to);
    Note(rename);
    // The entry and, for a folder, everything under it, under the new name.
    std::vector<std::pair<std::string, Entry>> moved{{to, *source}};
    const std::string below = Below(from);
    for (auto it = gEntries.lower_bound(below); it != gEntries.end() && StartsWith(it->first, below);) {
        // Swaps the prefix only: from "/a" to "/b", "/a/x/y" becomes "/b/" and "x/y".
        moved.emplace_back(Below(to) + it->first.substr(below.size()), it->second);
        it = gEntries.erase(it);
    }
    // `source` points to this entry and is not valid after it; `moved` already holds a copy.
    gEntries.erase(from);
    for (auto& [name, entry] : moved) {
        // Replaces a target that was there; streams open on that file keep its old bytes.
        gEntries[name] = entry;
    }
    return true;
}

bool MakeFolder(const std::string& path) {
    const std::string normal = Normal(path);
    const std::lock_guard<std::mutex> held(gLock);
    // A file of that name is refused just as a folder is, and so is "/".
    if (Find(normal) != nullptr) {
        return Fail(EEXIST);
    }
    if (!ParentTakesNames(normal)) {
        return false;
    }
    Call made = Of(Call::Link);
    made.node = NewNode();
    made.folder = true;
    made.in = Find(ParentOf(normal))->node;
    made.name = NameOf(normal);
    Note(made);
    gEntries[normal] = Entry{nullptr, made.node};
    return true;
}

void RemoveTree(const std::string& path) {
    const std::string normal = Normal(path);
    const std::lock_guard<std::mutex> held(gLock);
    const Entry* entry = Find(normal);
    if (entry != nullptr && normal != "/") {
        // What the folder held goes with its name: a disk that kept the name keeps them too.
        Call unlink = Of(Call::Unlink);
        unlink.node = entry->node;
        unlink.in = Find(ParentOf(normal))->node;
        unlink.name = NameOf(normal);
        Note(unlink);
    }
    // For "/" the prefix is "/" itself, so the whole table is emptied, with no call noted; the
    // root remains, as it has no entry.
    const std::string below = Below(normal);
    for (auto it = gEntries.lower_bound(below); it != gEntries.end() && StartsWith(it->first, below);) {
        it = gEntries.erase(it);
    }
    gEntries.erase(normal);
}

OutputKind Examine(const std::string& path) {
    const std::lock_guard<std::mutex> held(gLock);
    const Entry* entry = Find(Normal(path));
    return entry == nullptr ? OutputKind::Absent : IsFolder(entry) ? OutputKind::Folder : OutputKind::RegularFile;
}

bool List(const std::string& path, std::vector<FolderEntry>& entries) {
    const std::string normal = Normal(path);
    const std::lock_guard<std::mutex> held(gLock);
    const Entry* folder = Find(normal);
    if (!IsFolder(folder)) {
        return Fail(folder == nullptr ? MissingReason(normal) : ENOTDIR);
    }
    // Cleared only once the folder is known to be there, so a failed call leaves the caller's list
    // as it was.
    entries.clear();
    const std::string below = Below(normal);
    for (auto it = gEntries.lower_bound(below); it != gEntries.end() && StartsWith(it->first, below); ++it) {
        const std::string name = it->first.substr(below.size());
        // The walk meets everything below the folder, at any depth. Listing "/a" meets "/a/b/c" as
        // "b/c", which is skipped; "b" comes from its own entry.
        if (name.find('/') == std::string::npos) {
            entries.push_back({name, it->second.bytes != nullptr});
        }
    }
    return true;
}

bool ReadWhole(const std::string& path, std::vector<uint8_t>& bytes) {
    const std::lock_guard<std::mutex> held(gLock);
    const Entry* entry = Find(Normal(path));
    if (entry == nullptr || IsFolder(entry)) {
        return Fail(entry == nullptr ? ENOENT : EISDIR);
    }
    bytes = *entry->bytes;
    return true;
}

bool WriteWhole(const std::string& path, const std::vector<uint8_t>& bytes) {
    const std::string normal = Normal(path);
    const std::lock_guard<std::mutex> held(gLock);
    const Entry* entry = Find(normal);
    if (IsFolder(entry)) {
        return Fail(EISDIR);
    }
    if (entry == nullptr && !ParentTakesNames(normal)) {
        return false;
    }
    // An existing file is not written into: the name gets new bytes and a new node, so streams
    // open on the old file keep the old contents.
    const Entry made{std::make_shared<Bytes>(bytes), NewNode()};
    Call link = Of(Call::Link);
    link.node = made.node;
    link.in = Find(ParentOf(normal))->node;
    link.name = NameOf(normal);
    Note(link);
    Call write = Of(Call::Write);
    write.node = made.node;
    write.bytes = bytes;
    Note(std::move(write));
    gEntries[normal] = made;
    return true;
}

// Notes the sync and changes nothing in the table. Writes are noted when they leave the C
// library's buffer, so a caller must flush first for them to come before the sync.
bool SyncFile(FILE* file) {
    const std::lock_guard<std::mutex> held(gLock);
    Call sync = Of(Call::SyncFile);
    sync.node = gStreams.at(file)->node;
    Note(sync);
    return true;
}

bool SyncFolder(const std::string& path) {
    const std::lock_guard<std::mutex> held(gLock);
    const Entry* folder = Find(Normal(path));
    if (!IsFolder(folder)) {
        return Fail(folder == nullptr ? ENOENT : ENOTDIR);
    }
    Call sync = Of(Call::SyncFolder);
    sync.node = folder->node;
    Note(sync);
    return true;
}

bool SyncTree(const std::string& path) {
    const std::string normal = Normal(path);
    const std::lock_guard<std::mutex> held(gLock);
    const Entry* folder = Find(normal);
    if (!IsFolder(folder)) {
        return Fail(folder == nullptr ? ENOENT : ENOTDIR);
    }
    Call sync = Of(Call::SyncFolder);
    sync.node = folder->node;
    Note(sync);
    const std::string below = Below(normal);
    // Notes one call for each name below, at any depth, in the order of names.
    for (auto it = gEntries.lower_bound(below); it != gEntries.end() && StartsWith(it->first, below); ++it) {
        Call each = Of(IsFolder(&it->second) ? Call::SyncFolder : Call::SyncFile);
        each.node = it->second.node;
        Note(each);
    }
    return true;
}

std::vector<Node> Nodes() {
    const std::lock_guard<std::mutex> held(gLock);
    std::vector<Node> nodes;
    // In the order of names, a folder's name comes before every name below it.
    for (const auto& [name, entry] : gEntries) {
        // The bytes are copied, so later writes do not change the result. The root has no entry
        // and is not among the nodes.
        nodes.push_back({name, entry.node, entry.bytes == nullptr, entry.bytes ? *entry.bytes : Bytes()});
    }
    return nodes;
}

void RecordCalls(bool record, bool afresh) {
    const std::lock_guard<std::mutex> held(gLock);
    gRecording = record;
    // Stopping leaves the noted calls in place, to be fetched afterwards or added to by a later
    // start with `afresh` false.
    if (record && afresh) {
        gCalls.clear();
    }
}

bool CallsAreRecorded() {
    const std::lock_guard<std::mutex> held(gLock);
    return gRecording;
}

// Appends whether or not recording is on, after the calls already noted.
void AddRecordedCalls(const std::vector<Call>& calls) {
    const std::lock_guard<std::mutex> held(gLock);
    gCalls.insert(gCalls.end(), calls.begin(), calls.end());
}

std::vector<Call> RecordedCalls() {
    const std::lock_guard<std::mutex> held(gLock);
    // Hands the calls over and leaves the list empty, so a second call gives only what was noted
    // or added since.
    return std::move(gCalls);
}

}  // namespace memory_files

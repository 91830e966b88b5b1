// The slots of the names an interruption must remove, the same on every host.
#include "util/interrupt_slots.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "util/host.h"

// The handler may only do what is safe in it: no allocation, no locks, no stdio. So the names
// live in fixed slots, each published by a flag set once its name is complete.
namespace {

// As many as the installer stages at once (four archives, four kept copies and a record), with room.
constexpr int kInterruptSlots = 16;
// Room for the longest name either host takes: on Windows 32,767 UTF-16 units and their end.
constexpr size_t kFormRoom = 32768 * 2;
struct InterruptSlot {
    std::atomic<bool> inUse{false};
    bool folder = false;  // a hidden folder, removed with what it holds
    size_t length = 0;
    alignas(8) char form[kFormRoom];  // aligned for any host's characters
};
InterruptSlot gInterruptSlots[kInterruptSlots];
std::atomic<bool> gLineOpen{false};
// Changed only while interruptions are held, so the handler never meets it half written.
constexpr size_t kLineRoom = 512;
char gLineToSay[kLineRoom];
std::atomic<size_t> gLineToSayLength{0};

}  // namespace

namespace {

bool NameForRemoval(const std::string& hostPath, bool folder) {
    const std::string form = RemovableFormOf(hostPath);
    if (form.empty() || form.size() > kFormRoom) {
        return false;
    }
    for (InterruptSlot& slot : gInterruptSlots) {
        if (!slot.inUse.load()) {
            std::memcpy(slot.form, form.data(), form.size());
            slot.length = form.size();
            slot.folder = folder;
            slot.inUse.store(true);
            return true;
        }
    }
    return false;
}

}  // namespace

bool RemoveIfInterrupted(const std::string& hostPath) { return NameForRemoval(hostPath, false); }

bool RemoveFolderIfInterrupted(const std::string& hostPath) { return NameForRemoval(hostPath, true); }

void KeepIfInterrupted(const std::string& hostPath) {
    const std::string form = RemovableFormOf(hostPath);
    for (InterruptSlot& slot : gInterruptSlots) {
        if (slot.inUse.load() && slot.length == form.size() && std::memcmp(slot.form, form.data(), form.size()) == 0) {
            slot.inUse.store(false);
        }
    }
}

void EndLineIfInterrupted(bool lineOpen) { gLineOpen.store(lineOpen); }

bool LineOpenWhenInterrupted() { return gLineOpen.load(); }

void SayIfInterrupted(const std::string& line) {
    const InterruptsHeld held;
    const size_t length = std::min(line.size(), kLineRoom);
    std::memcpy(gLineToSay, line.data(), length);
    gLineToSayLength.store(length);
}

const char* LineToSayWhenInterrupted(size_t& length) {
    length = gLineToSayLength.load();
    return gLineToSay;
}

void RemoveNamedFilesNow() {
    for (InterruptSlot& slot : gInterruptSlots) {
        if (slot.inUse.load()) {
            slot.folder ? RemoveFolderNow(slot.form) : RemoveFileNow(slot.form);
        }
    }
}

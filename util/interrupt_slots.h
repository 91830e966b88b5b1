// The names an interruption must remove, shared by both host files: they are kept in fixed slots
// the host's handler reads as the program ends. What differs between hosts, the form of a name the
// host removes a file by and the removing itself, each host file defines below.
#ifndef UTIL_INTERRUPT_SLOTS_H
#define UTIL_INTERRUPT_SLOTS_H

#include <string>

// For the host's handler: only what is safe in a signal handler, as on POSIX it runs in one.
// Removes every file named with RemoveIfInterrupted and not kept since.
void RemoveNamedFilesNow();
// Whether standard error's line was left open (EndLineIfInterrupted).
bool LineOpenWhenInterrupted();
// The line given to SayIfInterrupted, and its length (0: none); read only by the handler.
const char* LineToSayWhenInterrupted(size_t& length);

// Defined by each host file.
// The bytes the host removes `hostPath` by, their end included; empty when the host has no such
// name, which is then not kept.
std::string RemovableFormOf(const std::string& hostPath);
// Removes the file of that form while an interruption ends the program: no allocation, no
// locks, no stdio.
void RemoveFileNow(const char* form);
// Removes the folder of that form and every file in it, as RemoveFileNow removes a file.
void RemoveFolderNow(const char* form);

#endif

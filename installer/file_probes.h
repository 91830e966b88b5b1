// The installer's view of the game's files: paths built the game's way, opened on this host.
#ifndef INSTALLER_FILE_PROBES_H
#define INSTALLER_FILE_PROBES_H

#include <string>

#include "util/files.h"

// True only for a file that can be opened for reading; a folder gives false.
bool DoesFileExist(std::string path);

// True when anything stands at `path` (built the game's way, or a host path): a file, a folder,
// even a link to nothing, which a rename onto the name would replace.
bool SomethingStandsAt(const std::string& path);

// Opens a path built the game's way (with backslashes) on this host: "rb" opens only a file that can be read at any position (never a folder or a pipe),
// "wb" creates or truncates. `largeBuffer`: a file read through its stream gets a large buffer; one
// read only at positions (an archive) needs none.
FileHandle OpenGameFile(const std::string& path, const char* mode, bool largeBuffer = true);

// The name, as it stands in its folder, of the file the game finds at `gamePath`: another mod's
// "mallwg.prx" for Override\MallWG.PRX, on a host whose names have case (HostPath gives its full
// host path). The game's own name where nothing stands there, or where names have no case.
std::string NameStandingAt(const std::string& gamePath);

// The Override folder as the player finds it: in the default game folder as the installer shows
// every path there; in the current folder, the current folder's own full path.
std::string OverrideFolderShown(const std::string& gameFolderPrefix);

// Whether a file can be made at `path` (built the game's way): creates it and removes it again,
// an interruption meanwhile removing it too. 0 when it can, or when a file is there already
// (never opened: it is not the installer's); else the system's error number.
int WriteProbeError(const std::string& path);

#endif

// Game paths are built and shown with backslashes, the game's own separator. This is the one
// place that turns such a path into what the host's file functions take.
#ifndef FRONTEND_HOST_PATH_H
#define FRONTEND_HOST_PATH_H

#include <string>

// On Windows the path as it stands; elsewhere every backslash becomes '/'.
// Defined with the rest of what differs between hosts (platform_posix.cpp, platform_windows.cpp).
std::string HostPath(const std::string& gamePath);

#endif

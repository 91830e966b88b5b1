// Files an earlier run left unfinished when it was ended without a chance to remove them (Ctrl-\,
// a killed process, a console closed under wine): each named after the file it was to become,
// "NAME.tmp" and a number, beside it, and up to as large as the game's largest archive.
#ifndef INSTALLER_LEFTOVERS_H
#define INSTALLER_LEFTOVERS_H

#include <string>
#include <vector>

// Removes, beside each of `targets` (game paths of files the installer writes), the unfinished
// files made for it, saying so for each. One is left alone while another program of ours holds
// its target, as it may be making it still.
void RemoveLeftoversOfEarlierRuns(const std::vector<std::string>& targets);

#endif

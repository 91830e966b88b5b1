// The subcommands of the prx tool. Each returns the process's exit status: 0 on success, 1 on
// failure. Data goes to standard output; every failure is reported on standard error as the
// library's line, where it printed one, then one line naming the file (frontend/failure.h).
#ifndef TOOLS_COMMANDS_H
#define TOOLS_COMMANDS_H

#include <cstdint>
#include <string>
#include <vector>

#include "tools/selection.h"

int ListArchives(const std::vector<std::string>& archives, bool json);
int ShowArchiveInfo(const std::vector<std::string>& archives);
int IdentifyFiles(const std::vector<std::string>& files);
int VerifyArchives(const std::vector<std::string>& archives);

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
int PackArchive(const std::string& directory, const std::string& archive);

enum class Edit { Add, Replace, Remove };
// `selection` names the resource by type and ID.
int EditArchive(Edit edit, const std::string& archive, const Selection& selection, const std::string& file);

#endif

// The subcommands of the prx tool. Each returns the process's exit status: 0 on success, 1 on
// failure. Messages go to standard error, data to standard output.
#ifndef TOOLS_COMMANDS_H
#define TOOLS_COMMANDS_H

#include <cstdint>
#include <string>
#include <vector>

int ListArchives(const std::vector<std::string>& archives, bool json);
int ShowArchiveInfo(const std::vector<std::string>& archives);
int IdentifyFiles(const std::vector<std::string>& files);
int VerifyArchives(const std::vector<std::string>& archives);

struct ExtractOptions {
    std::string archive;
    std::string directory;  // empty: the current folder
    std::string prefix;
    bool haveType = false;  // false: every type
    std::string type;       // the bytes before the type's first zero; may be empty
    bool haveID = false;    // with a type: only the first resource of that type and ID
    int32_t id = 0;
    std::string namePattern;  // empty: every name
    bool overwrite = false;
    bool verbose = false;
};
int ExtractResources(const ExtractOptions& options);

int UnpackArchive(const std::string& archive, const std::string& directory);
int PackArchive(const std::string& directory, const std::string& archive);

enum class Edit { Add, Replace, Remove };
int EditArchive(Edit edit, const std::string& archive, const std::string& type, int32_t id,
                const std::string& file);

#endif

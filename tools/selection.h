// Which resources of an archive a subcommand works on. The rule is stated here once: the help
// texts below say it, the library (prx/selection.h) follows it and finds what it does not allow,
// and CompleteSelection refuses that in the words of the options.
//   -t TYPE      the resources of that type;
//   -i ID        with -t, those of them whose ID as list shows it has the same low 16 bits as an
//                ID from 0 to 65535, or is exactly any other ID;
//   --index N    the resource at position N, alone: counted from 1, as list --json's "index" and
//                the number that starts an extracted file's name count;
//   --name PAT   of those, only the ones whose extracted file name matches PAT.
// With none of them, every resource.
#ifndef TOOLS_SELECTION_H
#define TOOLS_SELECTION_H

#include <cstdint>
#include <string>
#include <vector>

#include "prx/archive.h"

// The --help text of each option that selects.
extern const char kTypeOptionHelp[];
extern const char kIDOptionHelp[];
extern const char kIndexOptionHelp[];
extern const char kNameOptionHelp[];
extern const char kFirstChosenRule[];

// The selection as the library's rule takes it, read from the options' texts as typed.
struct Selection : prx::Selection {
    std::string typeText;  // as the user typed them
    std::string idText;
    std::string indexText;
};

// Reads the texts of the options given (haveType, haveID and haveIndex say which) into the
// selection and checks that they go together. `oneResource`: the command works on one resource,
// named by -t and -i or by --index. False, with the reason, for a usage error.
bool CompleteSelection(Selection& selection, bool oneResource, std::string& why);
// The options as given, for a message: "-t XPK -i 600 --name *.xpk". The tool quotes what was
// typed (-i 0x258 stays 0x258), where the library's prx::Describe says the values it read.
std::string DescribeSelection(const Selection& selection);
// cat, replace and remove take the first resource chosen: when the selection chose more, a note
// on standard error says how many more there are and that --index picks one.
void NoteOthersChosen(const std::string& archive, const Selection& selection, const std::vector<int32_t>& chosen);

#endif

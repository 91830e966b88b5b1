// Which resources of an archive a subcommand works on: -t, -i and --name.
#ifndef TOOLS_SELECTION_H
#define TOOLS_SELECTION_H

#include <cstdint>
#include <string>
#include <vector>

#include "prx/prx_format.h"

struct Selection {
    bool haveType = false;
    std::string type;      // the bytes before the type's first zero; may be empty
    std::string typeText;  // as the user typed it
    bool haveID = false;   // with a type: only the first resource of that type and ID
    int32_t id = 0;
    std::string idText;
    std::string namePattern;  // empty: every name
    std::string prefix;       // the names are those extraction gives with this prefix

    bool SelectsSome() const { return haveType || haveID || !namePattern.empty(); }
};

// Indexes of the entries selected, in archive order.
std::vector<int32_t> SelectEntries(const PRXTOC& toc, const Selection& selection);
// The options as given, for a message: "-t XPK -i 600 --name *.xpk".
std::string DescribeSelection(const Selection& selection);

#endif

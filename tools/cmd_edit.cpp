// prx add, replace and remove: one resource changed, every other kept in its place.
#include <algorithm>
#include <iostream>

#include "prx/prx.h"
#include "tools/commands.h"
#include "tools/tool_support.h"

namespace {

bool ApplyEdit(Edit edit, PRXResourceList& list, const std::string& archive, const std::string& type,
               int32_t id, const std::string& file) {
    const auto found = std::find_if(list.begin(), list.end(), PRXResourceMatcher(type.c_str(), id));
    if (edit != Edit::Add && found == list.end()) {
        std::cerr << "prx: no resource " << type << " " << id << " in " << archive << std::endl;
        return false;
    }
    if (edit == Edit::Remove) {
        PRXReleaseResource(*found);
        list.erase(found);
        return true;
    }
    PRXResource* resource = nullptr;
    if (!ResourceFromWholeFile(file, type.c_str(), id, resource)) {
        return false;
    }
    if (edit == Edit::Add) {
        list.push_back(resource);
    } else {
        PRXReleaseResource(*found);
        *found = resource;
    }
    return true;
}

}  // namespace

int EditArchive(Edit edit, const std::string& archive, const std::string& type, int32_t id,
                const std::string& file) {
    PRXResourceList list;
    const bool ok = ReadArchiveFile(archive, list) && ApplyEdit(edit, list, archive, type, id, file) &&
                    WriteArchiveFile(archive, list);
    PRXReleaseResourceList(list);
    return ok ? 0 : 1;
}

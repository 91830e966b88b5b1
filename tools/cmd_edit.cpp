// prx add, replace and remove: one resource changed, every other kept in its place.
#include <algorithm>

#include "frontend/failure.h"
#include "prx/prx.h"
#include "tools/archive_files.h"
#include "tools/commands.h"

namespace {

bool ApplyEdit(Edit edit, ResourceListHandle& list, const std::string& archive, const Selection& selection,
               const std::string& file) {
    PRXResourceList& resources = list.get();
    const auto found = std::find_if(resources.begin(), resources.end(),
                                    PRXResourceMatcher(selection.type.c_str(), selection.id));
    if (edit != Edit::Add && found == resources.end()) {
        ReportFailure(archive, "nothing matches " + DescribeSelection(selection));
        return false;
    }
    if (edit == Edit::Remove) {
        list.Erase(found);
        return true;
    }
    ResourceHandle resource;
    if (!ResourceFromWholeFile(file, selection.type.c_str(), selection.id, resource)) {
        return false;
    }
    if (edit == Edit::Add) {
        list.PushBack(std::move(resource));
    } else {
        list.Replace(found, std::move(resource));
    }
    return true;
}

}  // namespace

int EditArchive(Edit edit, const std::string& archive, const Selection& selection, const std::string& file) {
    ResourceListHandle list;
    return ReadArchiveFile(archive, list) && ApplyEdit(edit, list, archive, selection, file) &&
                   WriteArchiveFile(archive, list)
               ? 0
               : 1;
}

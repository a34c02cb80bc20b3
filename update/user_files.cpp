#include "update/user_files.h"

#include "foundation/app_paths.h"
#include "platform/text/ascii_text.h"

#include <string>

namespace ferlio {

bool IsUserFileName(std::string_view name)
{
    const std::string lower = platform::lowerAscii(name);
    for (const char *prefix : {"datauser.", "treeuser.", "tree_user"})
        if (lower.rfind(prefix, 0) == 0)
            return true;
    for (const char *file : {"treefavorites.dat", "treerecent.dat", "tree.dat", kShippedGroupsFile})
        if (lower == file)
            return true;
    return false;
}

bool NamesUserFile(std::string_view storedName)
{
    for (std::size_t at = 0; at < storedName.size();) {
        const std::size_t end = std::min(storedName.find('/', at), storedName.size());
        if (IsUserFileName(storedName.substr(at, end - at)))
            return true;
        at = end + 1;
    }
    return false;
}

} // namespace ferlio

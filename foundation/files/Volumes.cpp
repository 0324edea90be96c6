#include "foundation/files/Volumes.h"

#include "foundation/internal/LocaleInternals.h"
#include "foundation/text/TextUtils.h"

#include <dirent.h>

namespace foundation {

bool startsWithEntryName(const char* directory, const char* path)
{
    DIR* listing = opendir(directory);
    if (!listing)
        return false;
    bool found = false;
    while (const dirent* entry = readdir(listing)) {
        if (entry->d_name[0] != '.' && skipPrefixNoCase(path, entry->d_name)) {
            found = true;
            break;
        }
    }
    closedir(listing);
    return found;
}

bool startsWithMountedVolumeName(const char* path)
{
    return startsWithEntryName("/Volumes/", path);
}

} // namespace foundation

#pragma once

namespace foundation {

// True when the path begins, ignoring ASCII case, with the name of a mounted volume listed in "/Volumes/";
// false where that directory does not exist.
bool startsWithMountedVolumeName(const char* path);

} // namespace foundation

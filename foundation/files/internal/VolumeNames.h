#pragma once

namespace foundation {

// The core of the volume test, for the unit tests: whether the path begins, ignoring ASCII
// case, with the name of an entry of the directory.
bool startsWithEntryName(const char* directory, const char* path);

} // namespace foundation

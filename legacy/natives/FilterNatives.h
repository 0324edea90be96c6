#pragma once

#include "legacy/core/CorePlayer.h"

namespace glimt::render {
struct FilterRecord;
}

namespace legacy {

// The filter record of a legacy filter object (kinds 28 to 36), or null for any other value.
glimt::render::FilterRecord* filterOfValue(const ScriptAtom& value);

} // namespace legacy

#pragma once

#include "legacy/core/CorePlayer.h"

namespace glimt::render {
class FilterList;
struct FilterRecord;
}

namespace legacy {

class ClipDisplayNode;

// The filter record of a legacy filter object (kinds 28 to 36), or null for any other value.
glimt::render::FilterRecord* filterOfValue(const ScriptAtom& value);

// A script filter object for a copy of the record, of the class glimt.filters.<name> content defined;
// a plain object when the class is missing.
void makeScriptFilter(CorePlayer* player, const glimt::render::FilterRecord& record, ScriptAtom* out);
// A new Array of script filters made for the filters of the list, in order.
void filterListToLegacyArray(CorePlayer* player, const glimt::render::FilterList& list, ScriptAtom* out);
// Empties the list, then appends a copy of the filter of each filter object among the elements
// of an array value, in order (other elements, and any other value, add nothing).
void filterListFromLegacyArray(glimt::render::FilterList& list, const ScriptAtom& value);
// The filters getter and setter of clips and buttons: an array of filter objects, read from or
// handed to the node's filter list (elements that are no filter objects are left out).
void getNodeFilters(NativeCallInfo& call, ClipDisplayNode* node);
void setNodeFilters(NativeCallInfo& call, ClipDisplayNode* node);

} // namespace legacy

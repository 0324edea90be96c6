#pragma once

// Values of the legacy engine as the player's tests of legacy movies make them.

#include "legacy/core/CorePlayer.h"

#include <string>

namespace player::testing {

// A string of content version 10.
inline legacy::ScriptAtom legacyText(legacy::CorePlayer& engine, const std::string& value)
{
    legacy::ScriptAtom atom;
    atom.initString(&engine, value.c_str(), 10);
    return atom;
}

inline legacy::ScriptAtom legacyObject(legacy::ScriptObject* value)
{
    legacy::ScriptAtom atom;
    atom.initObject(value);
    return atom;
}

} // namespace player::testing

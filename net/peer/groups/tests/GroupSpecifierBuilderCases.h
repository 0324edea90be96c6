#pragma once

// The rows of GroupSpecifierBuilderTable.inc (make_group_specifier_builder_table.py): whole
// specifier texts and IP multicast address options, for the builder's tests and the script
// class's.

#include "net/peer/groups/GroupSpecifierBuilder.h"

#include <cstdint>
#include <vector>

namespace peer::testing {

struct BuilderTextCase {
    using Flag = GroupSpecifierBuilder::Flag;
    const char* name;
    int32_t contentVersion;
    std::vector<Flag> flags;
    const char* publishPassword;
    const char* publishSalt;
    const char* postingPassword;
    const char* postingSalt;
    // -1 when the row sets none.
    int32_t minVersion;
    const char* without;
    const char* with;
};

struct BuilderAddressCase {
    const char* address;
    bool portGiven;
    double port;
    const char* source;
    const char* option;
    GroupspecTextError error;
};

inline const std::vector<BuilderTextCase>& builderTextCases()
{
    using Flag = GroupSpecifierBuilder::Flag;
    static const std::vector<BuilderTextCase> cases = {
#define GROUPSPEC_TEXTS
#include "net/peer/groups/tests/GroupSpecifierBuilderTable.inc"
#undef GROUPSPEC_TEXTS
    };
    return cases;
}

inline const std::vector<BuilderAddressCase>& builderAddressCases()
{
    static const std::vector<BuilderAddressCase> cases = {
#include "net/peer/groups/tests/GroupSpecifierBuilderTable.inc"
    };
    return cases;
}

} // namespace peer::testing

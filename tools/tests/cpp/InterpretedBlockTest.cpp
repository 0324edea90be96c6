// The glue of a block built for the interpreter: bytes and descriptor, no compiled entries.

#include "abc/toolsapp.h"
#include "abc/toolsinterp.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace interp = pondrak::toolsinterp;

TEST(InterpretedBlock, HasNoCompiledEntriesAndMatchesItsFile)
{
    const pondrak::CompiledAbcDescriptor& d = interp::descriptor;
    EXPECT_EQ(d.methodCount, interp::methodCount);
    for (uint32_t i = 0; i < interp::methodCount; ++i)
        EXPECT_EQ(d.compiledMethods[i], nullptr) << i;
    EXPECT_EQ(interp::nativeMethodCount, 0u);
    // A block without natives still has both tables, each holding just its -1 terminator, so a
    // walk over them stops at once.
    EXPECT_EQ(interp::nativeMethods[0].methodId, -1);
    EXPECT_EQ(interp::nativeClasses[0].classId, -1);

    std::ifstream file(GLIMT_TOOLSINTERP_FILE, std::ios::binary);
    ASSERT_TRUE(file) << GLIMT_TOOLSINTERP_FILE;
    std::vector<char> bytes { std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>() };
    // Fatal, because the comparison below reads this many bytes from both buffers.
    ASSERT_EQ(bytes.size(), d.abcLength);
    EXPECT_EQ(std::memcmp(bytes.data(), d.abcData, bytes.size()), 0);
}

TEST(InterpretedBlock, DependenciesPointAtTheirDescriptors)
{
    const pondrak::CompiledAbcDescriptor& app = pondrak::toolsapp::descriptor;
    ASSERT_EQ(app.dependencyCount, 1u);
    // Compares addresses, not contents: the dependency has to be the very descriptor object linked
    // into this program. Its own empty dependency list is a null pointer with count 0.
    EXPECT_EQ(app.dependencies[0], &interp::descriptor);
    EXPECT_EQ(interp::descriptor.dependencyCount, 0u);
    EXPECT_EQ(interp::descriptor.dependencies, nullptr);
}

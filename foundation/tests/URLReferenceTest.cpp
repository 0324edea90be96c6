#include "foundation/net/URLReference.h"

#include <gtest/gtest.h>

namespace foundation {
namespace {

struct ReferenceCase {
    const char* base;
    const char* reference;
    const char* resolved;
};

// References read against bases, as Python's urljoin resolves them (RFC 3986's examples
// included): the table is made by make_url_reference_table.py.
const ReferenceCase kCases[] = {
#include "URLReferenceTable.inc"
};

TEST(URLReference, ResolvesAsTheReference)
{
    for (const ReferenceCase& c : kCases)
        EXPECT_EQ(resolveURLReference(c.base, c.reference), c.resolved) << c.base << " + " << c.reference;
}

// A reference with a scheme stands as it is, and without a base scheme there is nothing to read
// it against.
TEST(URLReference, KeepsWhatHasNothingToResolve)
{
    EXPECT_EQ(resolveURLReference("http://a/b", "mailto:x@y"), "mailto:x@y");
    EXPECT_EQ(resolveURLReference("parent.zkt", "child.zkt"), "child.zkt");
    EXPECT_EQ(resolveURLReference("", "child.zkt"), "child.zkt");
    EXPECT_TRUE(isRelativeURLReference("child.zkt"));
    EXPECT_TRUE(isRelativeURLReference("a/b:c"));
    EXPECT_TRUE(isRelativeURLReference("//host/x"));
    EXPECT_FALSE(isRelativeURLReference("app:/x"));
    EXPECT_FALSE(isRelativeURLReference("HTTP://x"));
}

} // namespace
} // namespace foundation

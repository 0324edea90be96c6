/*
 * Checks a path value that can be read as UTF-8, as system code page text or as UTF-16, with one
 * of the first two as its authoritative form. Paths built by the UTF-8 factory report isUTF8,
 * while those from platformPath do not, and the tests run both kinds through comparison,
 * appending, splitting and copying. Reading another form must convert the text without changing
 * which form is authoritative.
 */
#include "foundation/files/GlimtFileString.h"

#include <gtest/gtest.h>

#include <string>

namespace foundation {

namespace {

// getUTF16 hands back a bare pointer, so the text is read up to its first zero unit and copied out
// of the path.
std::u16string utf16Of(const GlimtFileString& path)
{
    return std::u16string(reinterpret_cast<const char16_t*>(path.getUTF16()));
}

// A path whose authoritative form is the system code page (Mac Roman).
GlimtFileString platformPath(const char* text)
{
    // The "x" is only filler: concat with false yields a path that is not in UTF-8 form, and
    // setKeepingForm then swaps in the real text without changing that.
    GlimtFileString path;
    path.setUTF8("x");
    GlimtFileString platform = GlimtFileString::concat(path, path, false);
    platform.setKeepingForm(text);
    return platform;
}

TEST(GlimtFileString, ConvertsBetweenForms)
{
    GlimtFileString path = GlimtFileString::GlimtFileStringUTF8("dir/caf\xC3\xA9");
    EXPECT_TRUE(path.isUTF8());
    EXPECT_STREQ(path.getPlatform(), "dir/caf\x8E");
    EXPECT_EQ(utf16Of(path), u"dir/caf\u00E9");

    GlimtFileString old = platformPath("caf\x8E");
    EXPECT_FALSE(old.isUTF8());
    EXPECT_STREQ(old.getUTF8(), "caf\xC3\xA9");
    EXPECT_EQ(utf16Of(old), u"caf\u00E9");

    GlimtFileString fromUnits;
    // setUTF16 gets no length, so the array must end in zero. U+4E2D becomes the three bytes E4 B8
    // AD in UTF-8. In the platform form one unmappable character empties the whole result, and the
    // 'a' goes too.
    const uint16_t units[] = { 'a', 0x4E2D, 0 };
    fromUnits.setUTF16(units);
    EXPECT_STREQ(fromUnits.getUTF8(), "a\xE4\xB8\xAD");
    // Mac Roman has no form for the character.
    EXPECT_STREQ(fromUnits.getPlatform(), "");
}

TEST(GlimtFileString, EqualityUsesUTF8Forms)
{
    GlimtFileString utf8 = GlimtFileString::GlimtFileStringUTF8("caf\xC3\xA9");
    GlimtFileString platform = platformPath("caf\x8E");
    EXPECT_TRUE(utf8.equals(platform));
    EXPECT_FALSE(utf8.equals(GlimtFileString::GlimtFileStringUTF8("cafe")));
    EXPECT_TRUE(GlimtFileString().isEmpty());
    EXPECT_FALSE(platform.isEmpty());
}

TEST(GlimtFileString, AppendingKeepsTheAuthoritativeForm)
{
    GlimtFileString platform = platformPath("dir");
    // The component arrives as UTF-8 but the path is in the code page, so C3 A9 has to become 8E
    // before it is joined.
    platform.appendPathComponentUTF8("caf\xC3\xA9");
    EXPECT_FALSE(platform.isUTF8());
    EXPECT_STREQ(platform.getPlatform(), "dir/caf\x8E");
    EXPECT_STREQ(platform.getUTF8(), "dir/caf\xC3\xA9");

    struct Case {
        const char* path;
        const char* component;
        const char* expected;
    };
    // A separator goes in unless the path already ends with one. An empty path gets one as well,
    // so "" plus "f" turns into the absolute "/f".
    const Case cases[] = { { "dir", "f", "dir/f" }, { "dir/", "f", "dir/f" }, { "", "f", "/f" } };
    for (const Case& c : cases) {
        GlimtFileString path = GlimtFileString::GlimtFileStringUTF8(c.path);
        path.appendPathComponentUTF8(c.component);
        EXPECT_STREQ(path.getUTF8(), c.expected);
        GlimtFileString alt = GlimtFileString::GlimtFileStringUTF8(c.path);
        alt.appendPathComponentUTF8Alt(c.component);
        EXPECT_TRUE(alt.equals(path));
    }

    GlimtFileString path = GlimtFileString::GlimtFileStringUTF8("b");
    // prepend adds no separator of its own; the slash in "a/b" comes from the "a/" argument.
    path.prepend(GlimtFileString::GlimtFileStringUTF8("a/"));
    EXPECT_STREQ(path.getUTF8(), "a/b");
    // The result tells whether a character was added. Zero and negative codes are refused, and 'b'
    // already ends "a/b". The '/' inside "a/b" does not count, because just the last character is
    // compared.
    EXPECT_FALSE(path.appendCharIfMissing(0));
    EXPECT_FALSE(path.appendCharIfMissing(-5));
    EXPECT_FALSE(path.appendCharIfMissing('b'));
    EXPECT_TRUE(path.appendCharIfMissing('/'));
    EXPECT_STREQ(path.getUTF8(), "a/b/");
}

TEST(GlimtFileString, SplittingTheLastComponent)
{
    struct Case {
        const char* path;
        bool split;
        const char* head;
        const char* tail;
    };
    // The cut is at the last separator, which ends up in neither half. With no separator the call
    // returns false, and both head and tail hold the whole name.
    const Case cases[] = {
        { "a/b/c.txt", true, "a/b", "c.txt" },
        { "/x", true, "", "x" },
        { "name", false, "name", "name" },
        { "dir/", true, "dir", "" },
    };
    for (const Case& c : cases) {
        GlimtFileString path = GlimtFileString::GlimtFileStringUTF8(c.path);
        GlimtFileString tail;
        EXPECT_EQ(path.splitLastComponent(&tail), c.split) << c.path;
        EXPECT_STREQ(path.getUTF8(), c.head) << c.path;
        EXPECT_STREQ(tail.getUTF8(), c.tail) << c.path;
    }
    GlimtFileString platform = platformPath("d\x8E/f");
    GlimtFileString tail;
    EXPECT_TRUE(platform.splitLastComponent(&tail));
    EXPECT_FALSE(platform.isUTF8());
    EXPECT_STREQ(platform.getUTF8(), "d\xC3\xA9");
    EXPECT_STREQ(tail.getUTF8(), "f");
    GlimtFileString alone = GlimtFileString::GlimtFileStringUTF8("a/b");
    // The tail is optional: with null the path is still cut down to its head.
    EXPECT_TRUE(alone.splitLastComponent(nullptr));
    EXPECT_STREQ(alone.getUTF8(), "a");
}

TEST(GlimtFileString, CopiesAndSettingFromItsOwnText)
{
    GlimtFileString path = GlimtFileString::GlimtFileStringUTF8("one/two");
    // Asks for the UTF-16 form first, so the copy is taken from a path that has already produced
    // it.
    path.getUTF16();
    GlimtFileString copy(path);
    EXPECT_EQ(utf16Of(copy), u"one/two");
    // The argument points into the path's own text, past "one/", so it must be read before that
    // text is released. The UTF-16 form must then follow the new text, not the "one/two" produced
    // earlier.
    path.setUTF8(path.getUTF8() + 4);
    EXPECT_STREQ(path.getUTF8(), "two");
    EXPECT_EQ(utf16Of(path), u"two");
    copy = copy;
    EXPECT_STREQ(copy.getUTF8(), "one/two");
    GlimtFileString empty;
    GlimtFileString emptyCopy(empty);
    EXPECT_TRUE(emptyCopy.isEmpty());
    empty.clear();
    EXPECT_STREQ(empty.getUTF8(), "");
}

} // namespace

} // namespace foundation

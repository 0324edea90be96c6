/*
 * Checks path text helpers against literal strings and the mapping of errno values to Cocoa file
 * error codes. Inputs go straight to the functions, so no file has to exist. The decoding helpers
 * return whether they succeeded and write their text to an output argument, which is not examined
 * after a refusal.
 */
#include "platform/FileSystem.h"

#include <gtest/gtest.h>

using namespace PlatformPathText;

TEST(PlatformPathText, StandardizeDropsDotsAndEmptyComponents)
{
    struct Case {
        const char* path;
        const char* standardized;
    };
    // In an absolute path ".." removes the component before it and vanishes at the root, while the
    // relative "a/../b" keeps it.
    static const Case cases[] = {
        { "/a//b/./c/", "/a/b/c" },
        { "/a/b/../c", "/a/c" },
        { "/../a", "/a" },
        { "a/../b", "a/../b" },
        { "/", "/" },
        { "./", "." },
    };
    for (const Case& c : cases)
        EXPECT_EQ(standardize(c.path), c.standardized) << c.path;
}

TEST(PlatformPathText, NFCComposesDecomposedText)
{
    // "e" followed by the combining acute U+0301 (CC 81) becomes the single character U+00E9 (C3
    // A9).
    EXPECT_EQ(normalizeNFC("Cafe\xCC\x81"), "Caf\xC3\xA9");
    EXPECT_EQ(normalizeNFC("plain"), "plain");
    // Invalid UTF-8 stays as it was rather than gaining replacement characters.
    EXPECT_EQ(normalizeNFC("a\xFF"), "a\xFF");
}

TEST(PlatformPathText, PercentDecodingRefusesMalformedEscapesAndInvalidUTF8)
{
    std::string decoded;
    EXPECT_TRUE(percentDecode("a%20b%C3%A9", decoded));
    EXPECT_EQ(decoded, "a b\xC3\xA9");
    EXPECT_FALSE(percentDecode("a%2", decoded));
    EXPECT_FALSE(percentDecode("a%zz", decoded));
    // FF never occurs in UTF-8, and C3 is a lead byte without its continuation, so well-formed
    // escapes are refused too.
    EXPECT_FALSE(percentDecode("%FF", decoded));
    EXPECT_FALSE(percentDecode("%C3", decoded));
}

TEST(PlatformPathText, URLPathDecodesAndDropsTrailingSlash)
{
    struct Case {
        const char* url;
        bool valid;
        const char* path;
    };
    static const Case cases[] = {
        { "file:///a/b%20c", true, "/a/b c" },
        { "file:///dir/", true, "/dir" },
        { "file:///", true, "/" },
        { "file://localhost/x?q#f", true, "/x" },
        { "/plain/path", true, "/plain/path" },
        { "http://host", true, "" },
        { "file:///a b", false, "" },
        { "file:///a%G0", false, "" },
    };
    for (const Case& c : cases) {
        std::string path;
        EXPECT_EQ(urlPath(c.url, path), c.valid) << c.url;
        if (c.valid) {
            EXPECT_EQ(path, c.path) << c.url;
        }
    }
}

TEST(PlatformFileError, CocoaCodesFollowTheOperationKind)
{
    // The flag picks the code for one errno: ENOENT gives NoSuchFile with true, ReadNoSuchFile
    // with false.
    EXPECT_EQ(platformCocoaFileError(ENOENT, true).code, CocoaFileError::NoSuchFile);
    EXPECT_EQ(platformCocoaFileError(ENOENT, false).code, CocoaFileError::ReadNoSuchFile);
    EXPECT_EQ(platformCocoaFileError(EEXIST, true).code, CocoaFileError::WriteFileExists);
    EXPECT_EQ(platformCocoaFileError(EACCES, true).code, CocoaFileError::WriteNoPermission);
    EXPECT_EQ(platformCocoaFileError(ENOSPC, true).code, CocoaFileError::WriteOutOfSpace);
    EXPECT_EQ(platformCocoaFileError(EIO, true).code, CocoaFileError::WriteUnknown);
}

/*
 * Checks how the platform layer answers for features it does not offer, such as downloads and the
 * application menu, along with two working helpers, one that takes a file type from a name and one
 * that sends standard error to a file. The redirect changes the whole process, so its test saves
 * the stream first and puts it back at the end.
 */
#include "host_ios/app/PlatformStubs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

using namespace hostios;

TEST(PlatformStubs, DownloadsAlertForWebAddressesOnly)
{
    struct Case {
        const char* base;
        const char* url;
        int32_t result;
        bool alerted;
    };
    // The address is judged after it is joined to the base, and its scheme in either case:
    // "files/file.zip" counts as a web address under an http base, while "file.zip" under "app:/"
    // gives -2. A web address returns 0 although all that happens is the alert.
    const Case cases[] = {
        { "", "https://example.com/file.zip", 0, true },
        { "", "HTTP://example.com/file.zip", 0, true },
        { "http://example.com/app/", "files/file.zip", 0, true },
        { "", "file:///tmp/file.zip", -2, false },
        { "app:/", "file.zip", -2, false },
        { "", "ftp://example.com/file.zip", -2, false },
        { "", "", -2, false },
    };
    for (const Case& c : cases) {
        int alerts = 0;
        FileReferencePlatformIOS platform([&](const std::string& title, const std::string& message, bool fatal) {
            ++alerts;
            EXPECT_EQ(title, "Download Error");
            EXPECT_EQ(message, "File downloads not supported.");
            EXPECT_FALSE(fatal);
        });
        EXPECT_EQ(platform.startDownload(c.base, c.url), c.result) << c.url;
        EXPECT_EQ(alerts, c.alerted ? 1 : 0) << c.url;
    }
}

TEST(PlatformStubs, FileTypesAndTheMenu)
{
    // Only the part from the last dot counts, dot included; a name without a dot has no type,
    // which differs from the bare "." of a trailing dot.
    EXPECT_EQ(fileTypeOfName(std::string("archive.tar.gz")), ".gz");
    EXPECT_EQ(fileTypeOfName(std::string("notes.")), ".");
    EXPECT_EQ(fileTypeOfName(std::string("README")), std::nullopt);
    EXPECT_EQ(fileTypeOfName(std::nullopt), std::nullopt);
    PlatformApplicationMenu menu;
    int item = 0;
    menu.setMenu(&item);
    // The pointer just set is not handed back.
    EXPECT_EQ(menu.menu(), nullptr);
    EXPECT_EQ(menu.isSupported(), 0);
}

TEST(PlatformStubs, StandardErrorRedirectAppendsUnlessTruncating)
{
    std::string path = std::filesystem::temp_directory_path() / ("glimt-stderr-" + std::to_string(getpid()));
    // A second descriptor for the original stream, which the redirects below would otherwise lose.
    int saved = dup(fileno(stderr));
    // The temporary stream closes at the end of this statement, so the text is in the file before
    // the redirect opens it.
    std::ofstream(path) << "kept\n";
    ASSERT_TRUE(redirectStandardError(path, false));
    std::fputs("appended\n", stderr);
    std::fflush(stderr);
    auto contents = [&] {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    EXPECT_EQ(contents(), "kept\nappended\n");
    ASSERT_TRUE(redirectStandardError(path, true));
    std::fputs("fresh\n", stderr);
    std::fflush(stderr);
    EXPECT_EQ(contents(), "fresh\n");
    EXPECT_FALSE(redirectStandardError("/nonexistent-folder/x/err.txt", false));
    // Back to the test's own stream.
    dup2(saved, fileno(stderr));
    close(saved);
    std::filesystem::remove(path);
}

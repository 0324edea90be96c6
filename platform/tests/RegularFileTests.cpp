/*
 * Checks which paths may be read as whole files and which ones stay within a folder once links are
 * resolved. Each test gets a fresh temporary folder, fills it with files, links and special files,
 * then runs a table of paths against it. The folder and its contents are removed after each test.
 */
#include "platform/RegularFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class RegularFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/glimt-regular-XXXXXX";
        // mkdtemp replaces the X's in the array itself, so the pattern must be writable and holds
        // the real name afterwards.
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_folder = pattern;
    }
    // remove_all deletes links without following them, so neither /dev/zero nor a linked parent
    // folder is reached through one.
    void TearDown() override { std::filesystem::remove_all(m_folder); }
    std::string path(const char* name) const { return m_folder + "/" + name; }
    std::string m_folder;
};

// What cannot be read whole is refused at once, whatever it is: a FIFO without a writer, a
// device without end or a folder would otherwise block, fill memory or throw.
TEST_F(RegularFile, OnlyRegularFilesWithinTheLimitAreRead)
{
    // Four bytes, which makes a limit of 3 just too small.
    std::ofstream(path("movie.bin"), std::ios::binary) << "FTK\x0a";
    ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
    // A link is judged by what it leads to: this one is refused like the device, the next is read
    // like the file.
    std::filesystem::create_symlink("/dev/zero", path("zero"));
    std::filesystem::create_symlink(path("movie.bin"), path("link"));
    std::filesystem::create_directory(path("folder"));
    struct Case {
        std::string path;
        uint64_t limit;
        const char* error;
        size_t size;
    };
    const Case cases[] = {
        { path("movie.bin"), platform::kRegularFileLimit, "", 4 },
        { path("link"), platform::kRegularFileLimit, "", 4 },
        { path("movie.bin"), 3, "larger than 3 bytes", 0 },
        { path("fifo"), platform::kRegularFileLimit, "not a regular file", 0 },
        { path("zero"), platform::kRegularFileLimit, "not a regular file", 0 },
        { "/dev/zero", platform::kRegularFileLimit, "not a regular file", 0 },
        { path("folder"), platform::kRegularFileLimit, "is a folder", 0 },
        { path("missing"), platform::kRegularFileLimit, "No such file or directory", 0 },
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes;
        std::string text;
        std::string error;
        // An empty error text in the table marks a case that must succeed.
        bool expected = !*c.error;
        EXPECT_EQ(platform::readRegularFile(c.path, bytes, error, c.limit), expected) << c.path;
        EXPECT_EQ(error, c.error) << c.path;
        EXPECT_EQ(bytes.size(), c.size) << c.path;
        error.clear();
        EXPECT_EQ(platform::readRegularFile(c.path, text, error, c.limit), expected) << c.path;
        EXPECT_EQ(text.size(), c.size) << c.path;
        error.clear();
        int descriptor = platform::openRegularFile(c.path, error);
        // Opening takes no limit, so the case with limit 3 yields a descriptor although reading it
        // is refused.
        EXPECT_EQ(descriptor >= 0, expected || c.limit == 3) << c.path;
        if (descriptor >= 0)
            ::close(descriptor);
    }
}

} // namespace

namespace {

// A path inside a folder stays inside only when every link along it leads inside too.
TEST_F(RegularFile, RealPathsStayInsideTheirFolder)
{
    std::string bundle = path("bundle");
    std::filesystem::create_directories(bundle + "/sub");
    std::ofstream(bundle + "/sub/inside.txt") << "in";
    std::ofstream(path("secret.txt")) << "out";
    std::filesystem::create_symlink(path("secret.txt"), bundle + "/link-to-secret");
    // Leads out of the bundle, but a path through it that comes back in ends inside:
    // "link-to-parent/bundle/sub/inside.txt" is accepted and "link-to-parent/secret.txt" is not.
    std::filesystem::create_symlink(m_folder, bundle + "/link-to-parent");
    std::filesystem::create_symlink("sub/inside.txt", bundle + "/link-inside");
    // The target does not exist, yet its place is outside the bundle, so the link is refused,
    // while the missing "sub/new-file" counts as inside.
    std::filesystem::create_symlink(path("nothing-yet"), bundle + "/dangling");
    struct Case {
        std::string path;
        bool inside;
    };
    // "bundle-sibling" begins with the folder's name but is another folder entry, so comparing the
    // text of the paths without regard to component ends would wrongly accept it.
    const Case cases[] = {
        { bundle + "/sub/inside.txt", true },
        { bundle + "/link-inside", true },
        { bundle + "/sub/new-file", true },
        { bundle, true },
        { bundle + "/link-to-secret", false },
        { bundle + "/link-to-parent/secret.txt", false },
        { bundle + "/link-to-parent/bundle/sub/inside.txt", true },
        { bundle + "/dangling", false },
        { bundle + "/../secret.txt", false },
        { path("bundle-sibling"), false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::realPathStaysInside(bundle, c.path), c.inside) << c.path;
    // A trailing slash on the folder must not change the answer.
    EXPECT_TRUE(platform::realPathStaysInside(bundle + "/", bundle + "/sub/inside.txt"));
}

} // namespace

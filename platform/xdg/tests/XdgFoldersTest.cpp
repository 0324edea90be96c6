/*
 * Checks the folder lookup and the folder making against the real process environment and file
 * system. The lookup tests set the variables they depend on before they ask, so the results do not
 * hinge on the user's own settings. Scratch trees lie under the system's temporary folder and are
 * removed before and after use.
 */
#include "platform/xdg/XdgFolders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using platform::xdg::XdgFolders;

TEST(XdgFolders, RootAndEnvironment)
{
    // The trailing slash of the root must not come out doubled in the folders below it.
    XdgFolders rooted = XdgFolders::resolve("/sandbox/");
    EXPECT_EQ(rooted.dataHome, "/sandbox/.local/share");
    EXPECT_EQ(rooted.configHome, "/sandbox/.config");
    EXPECT_EQ(rooted.cacheHome, "/sandbox/.cache");

    setenv("HOME", "/home/someone", 1);
    setenv("XDG_DATA_HOME", "/data", 1);
    // A relative value counts as unset, so the cache folder falls back to $HOME/.cache, just as
    // the unset config variable gives $HOME/.config.
    setenv("XDG_CACHE_HOME", "relative/ignored", 1);
    unsetenv("XDG_CONFIG_HOME");
    XdgFolders environment = XdgFolders::resolve("");
    EXPECT_EQ(environment.dataHome, "/data");
    EXPECT_EQ(environment.cacheHome, "/home/someone/.cache");
    EXPECT_EQ(environment.configHome, "/home/someone/.config");
}

TEST(XdgFolders, MakeFolders)
{
    std::string base = std::filesystem::temp_directory_path() / "glimt-xdg-test";
    // A run that stopped halfway may have left the tree behind, and makeFolders would then have
    // nothing to make.
    std::filesystem::remove_all(base);
    EXPECT_TRUE(platform::xdg::makeFolders(base + "/a/b/c"));
    EXPECT_TRUE(std::filesystem::is_directory(base + "/a/b/c"));
    // Folders that already exist count as success.
    EXPECT_TRUE(platform::xdg::makeFolders(base + "/a/b/c"));
    std::FILE* f = std::fopen((base + "/file").c_str(), "w");
    std::fclose(f);
    // A regular file in the middle of the path cannot hold a folder.
    EXPECT_FALSE(platform::xdg::makeFolders(base + "/file/below"));
    std::filesystem::remove_all(base);
}

// The pictures folder: the override, then the user-dirs file (through xdg-user-dir), then the
// environment, then the home folder.
TEST(XdgFolders, PicturesFolder)
{
    std::string base = std::filesystem::temp_directory_path() / "glimt-xdg-pictures";
    std::filesystem::remove_all(base);
    std::filesystem::create_directories(base + "/config");
    std::string withUserDirs = base + "/config";
    std::FILE* f = std::fopen((withUserDirs + "/user-dirs.dirs").c_str(), "w");
    // $HOME is written literally; xdg-user-dir expands it, which gives base/home/Photos.
    std::fputs("XDG_PICTURES_DIR=\"$HOME/Photos\"\n", f);
    std::fclose(f);
    // Without the tool the user-dirs file goes unread, and the last case then expects the
    // environment's folder.
    bool hasTool = std::system("command -v xdg-user-dir >/dev/null 2>&1") == 0;

    // A null pointer means that the variable is unset for the case, not that it is empty.
    struct Case {
        const char* name;
        const char* override;
        const char* configHome;
        const char* pictures;
        std::string expected;
    };
    const Case cases[] = {
        { "override", "/shared/pictures", nullptr, "/env/pictures", "/shared/pictures" },
        { "relative override ignored", "relative", base.c_str(), "/env/pictures", "/env/pictures" },
        { "environment", nullptr, base.c_str(), "/env/pictures", "/env/pictures" },
        { "home", nullptr, base.c_str(), nullptr, base + "/home/Pictures" },
        { "user-dirs file", nullptr, withUserDirs.c_str(), "/env/pictures",
            hasTool ? base + "/home/Photos" : std::string("/env/pictures") },
    };
    setenv("HOME", (base + "/home").c_str(), 1);
    for (const Case& c : cases) {
        auto setOrClear = [](const char* name, const char* value) {
            if (value)
                setenv(name, value, 1);
            else
                unsetenv(name);
        };
        setOrClear("GLIMT_PICTURES_DIR", c.override);
        setOrClear("XDG_CONFIG_HOME", c.configHome);
        setOrClear("XDG_PICTURES_DIR", c.pictures);
        EXPECT_EQ(platform::xdg::picturesFolder(), c.expected) << c.name;
    }
    // The environment belongs to the whole process, so what the cases set is cleared for later
    // tests.
    unsetenv("GLIMT_PICTURES_DIR");
    unsetenv("XDG_PICTURES_DIR");
    unsetenv("XDG_CONFIG_HOME");
    std::filesystem::remove_all(base);
}

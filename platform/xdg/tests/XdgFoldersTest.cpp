#include "platform/xdg/XdgFolders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using platform::xdg::XdgFolders;

TEST(XdgFolders, RootAndEnvironment)
{
    XdgFolders rooted = XdgFolders::resolve("/sandbox/");
    EXPECT_EQ(rooted.dataHome, "/sandbox/.local/share");
    EXPECT_EQ(rooted.configHome, "/sandbox/.config");
    EXPECT_EQ(rooted.cacheHome, "/sandbox/.cache");

    setenv("HOME", "/home/someone", 1);
    setenv("XDG_DATA_HOME", "/data", 1);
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
    std::filesystem::remove_all(base);
    EXPECT_TRUE(platform::xdg::makeFolders(base + "/a/b/c"));
    EXPECT_TRUE(std::filesystem::is_directory(base + "/a/b/c"));
    EXPECT_TRUE(platform::xdg::makeFolders(base + "/a/b/c"));
    std::FILE* f = std::fopen((base + "/file").c_str(), "w");
    std::fclose(f);
    EXPECT_FALSE(platform::xdg::makeFolders(base + "/file/below"));
    std::filesystem::remove_all(base);
}

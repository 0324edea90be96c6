#pragma once

#include "foundation/files/CTFileManager.h"
#include "foundation/files/GlimtFileString.h"
#include "platform/FileSystem.h"

#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace foundation {

// A fresh application sandbox in the temporary directory for each test, removed afterwards.
class FileTestSandbox : public ::testing::Test {
protected:
    void SetUp() override
    {
        char name[] = "/tmp/glimt-file-tests.XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        m_root = name;
        // Unprivileged runs of a test need to reach the folder.
        ::chmod(m_root.c_str(), 0777);
        PlatformSandbox::setRoot(m_root + "/sandbox");
        m_work = m_root + "/work";
        std::filesystem::create_directories(m_work);
        ::chmod(m_work.c_str(), 0777);
    }

    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::permissions(m_root, std::filesystem::perms::all, ignored);
        for (auto& entry : std::filesystem::recursive_directory_iterator(m_root, ignored))
            std::filesystem::permissions(
                entry.path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(m_root, ignored);
        PlatformSandbox::setRoot("");
        PlatformSandbox::clearInfoStrings();
    }

    // A path in the work folder.
    std::string at(const std::string& relative) const { return m_work + "/" + relative; }

    static GlimtFileString path(const std::string& text)
    {
        GlimtFileString result;
        result.setUTF8(text.c_str());
        return result;
    }

    static std::string text(const GlimtFileString& path) { return path.getUTF8(); }

    static void writeText(const std::string& file, const std::string& contents, mode_t mode = 0644)
    {
        int descriptor = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, mode);
        ASSERT_GE(descriptor, 0) << file;
        ASSERT_EQ(::write(descriptor, contents.data(), contents.size()), ssize_t(contents.size()));
        ::close(descriptor);
        ::chmod(file.c_str(), mode);
    }

    static std::string readText(const std::string& file)
    {
        std::string contents;
        int descriptor = ::open(file.c_str(), O_RDONLY);
        if (descriptor < 0)
            return "<missing>";
        char buffer[4096];
        ssize_t got;
        while ((got = ::read(descriptor, buffer, sizeof buffer)) > 0)
            contents.append(buffer, size_t(got));
        ::close(descriptor);
        return contents;
    }

    // Runs the work as an unprivileged user, so that permission checks apply even when the
    // tests run as root, and hands back the number it returns.
    static int runUnprivileged(const std::function<int()>& work)
    {
        if (::geteuid() != 0)
            return work();
        int channel[2];
        if (::pipe(channel) != 0)
            return -1;
        pid_t child = ::fork();
        if (child == 0) {
            ::close(channel[0]);
            int result = -2;
            if (::setgid(65534) == 0 && ::setuid(65534) == 0)
                result = work();
            (void)!::write(channel[1], &result, sizeof result);
            ::_exit(0);
        }
        ::close(channel[1]);
        int result = -3;
        if (::read(channel[0], &result, sizeof result) != sizeof result)
            result = -3;
        ::close(channel[0]);
        ::waitpid(child, nullptr, 0);
        return result;
    }

    std::string m_root;
    std::string m_work;
    CTFileManager m_manager;
};

} // namespace foundation

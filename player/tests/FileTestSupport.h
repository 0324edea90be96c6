#pragma once

// A player with its script core over a temporary sandbox whose host answers as the
// application's: its folders inside the sandbox, every file capability but writing to the
// application folder. Files are made and used inside script entries.

#include "player/core/CorePlayer.h"
#include "player/library/filesystem/FileObjects.h"
#include "player/security/SandboxCheckerInterface.h"
#include "player/tests/ScriptPlayerTest.h"
#include "player/tests/TestScripts.h"
#include "vm/core/String.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <thread>

namespace player::testing {

namespace fs = std::filesystem;
using api::display::ApiClass;

// The host's answers: the application's folders inside the sandbox; every capability but
// writing to the application folder.
class FileSandboxChecker final : public SandboxPermissionChecker {
public:
    explicit FileSandboxChecker(const std::string& root)
        : m_root(root)
    {
    }
    std::optional<std::string> checkPermission(const std::string& permission, pondrak::ScriptObject*) override
    {
        if (permission == "fileWriteResource")
            return permission;
        return std::nullopt;
    }
    std::string applicationID() override { return "com.example.lab"; }
    std::optional<std::string> applicationResourceDirectory() override { return m_root + "/Glimt.app"; }
    std::optional<std::string> applicationStorageDirectory() override { return m_root + "/data/com.example.lab/Local Store"; }
    std::string applicationHash() override { return digest; }

    // The application's digest; none by default.
    std::string digest;

private:
    std::string m_root;
};

class ScriptFiles : public ScriptPlayerTest {
protected:
    void SetUp() override
    {
        ScriptPlayerTest::SetUp();
        root = sandbox.bundle().substr(0, sandbox.bundle().rfind('/'));
        checker = std::make_unique<FileSandboxChecker>(root);
        core->setSandboxPermissionChecker(checker.get());
        write("work/a.txt", "alpha");
        write("work/sub/b.txt", "beta");
        write("Glimt.app/content.txt", "shipped");
    }
    void TearDown() override
    {
        core->setSandboxPermissionChecker(nullptr);
        ScriptPlayerTest::TearDown();
    }

    void write(const std::string& relative, const std::string& text)
    {
        fs::create_directories(fs::path(root + "/" + relative).parent_path());
        std::ofstream(root + "/" + relative) << text;
    }
    std::string at(const std::string& relative) const { return root + "/" + relative; }
    std::vector<uint8_t> contents(const std::string& relative) const
    {
        std::ifstream in(at(relative), std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
    // The same for use inside a script entry: the text is kept by the fixture, since a throw
    // skips the destructors of the entry's own objects.
    const char* path(const char* relative)
    {
        kept.push_back(at(relative));
        return kept.back().c_str();
    }

    pondrak::String* text(const char* value)
    {
        return pondrak::String::createUTF8(core, reinterpret_cast<const uint8_t*>(value), int32_t(std::strlen(value)));
    }
    FileClass* fileClass() { return static_cast<FileClass*>(core->events().apiClass(ApiClass::File)); }
    // A File made by the script constructor; within a script entry.
    FileObject* file(const char* path)
    {
        pondrak::Atom argv[2] = { pondrak::nullObjectAtom, path ? text(path)->toAtom() : pondrak::nullObjectAtom };
        return static_cast<FileObject*>(api::display::objectOfAtom(fileClass()->construct(path ? 1 : 0, argv)));
    }
    std::string utf8(pondrak::String* value) { return value ? PlayerAvmCore::utf8(value) : std::string("null"); }

    // Runs work as a script entry; the error's number, 0 when it completed.
    int32_t errorOf(const std::function<void()>& work)
    {
        pondrak::embed::Report report = core->runNative(work);
        lastMessage = report.message;
        return report.completed() ? 0 : (report.errorNumber ? report.errorNumber : -1);
    }
    // Delivers the player's messages until count more lines were traced, or half a minute
    // passed: a bound in time, not in rounds, since a loaded machine's worker threads may take
    // many rounds to be scheduled.
    void deliverUntilTraced(size_t count)
    {
        size_t wanted = platform.traceLines.size() + count;
        auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (platform.traceLines.size() < wanted && std::chrono::steady_clock::now() < limit) {
            player->processASyncMessages(1000);
            if (platform.traceLines.size() < wanted)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    std::string root;
    std::unique_ptr<FileSandboxChecker> checker;
    PlayerTestScripts scripts;
    std::string lastMessage;
    std::deque<std::string> kept;
};

// The same with a root movie, whose code the calling code is: the application's, loaded from
// "app:/", unless a fixture gives another address.
class ScriptFilesOfMovie : public ScriptFiles {
protected:
    explicit ScriptFilesOfMovie(const char* rootUrl = "app:/lab.zkt")
        : m_rootUrl(rootUrl)
    {
    }
    void SetUp() override
    {
        ScriptFiles::SetUp();
        context.player = player;
        context.bytecode = core;
        beforeMovie();
        root.setRoot(true);
        root.setRequestUrl(m_rootUrl);
        loadMovie(root, readMovie("player_sprites"));
        player->addTimeline(&root);
    }
    void TearDown() override
    {
        player->removeTimeline(&root);
        ScriptFiles::TearDown();
    }
    // What a fixture changes before the movie loads.
    virtual void beforeMovie() { }

    movie::PlayerContext context {};
    movie::ScriptPlayer root { &context };

private:
    const char* m_rootUrl;
};

} // namespace player::testing

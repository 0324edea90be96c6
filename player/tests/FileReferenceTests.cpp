// FileReference and FileReferenceList on this host, which shows no file dialogs: a File's bytes
// loaded by FileReference.load in chunks, with their events; browse and save ending with
// "cancel" and freeing the operation for the next; downloads answered as the device does; the one dialog and the one operation
// at a time; and the checks in front of each transfer with their error numbers.

#include "player/library/net/URLRequestObject.h"
#include "player/security/SecurityContext.h"
#include "player/tests/FileTestSupport.h"
#include "player/tests/TestHTTPServer.h"
#include "player/tests/TestURLStreams.h"
#include "tests/support/LoopbackPort.h"
#include "vm/library/Array/ArrayNatives.h"
#include "vm/library/ByteArray/ByteArrayNatives.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

// The leak checks run where the address sanitizer (and its leak checker) is built in.
#if defined(GLIMT_SANITIZE) || defined(__SANITIZE_ADDRESS__)
#define GLIMT_FILE_TESTS_LEAK_CHECKS 1
#include <sanitizer/lsan_interface.h>
#else
#define GLIMT_FILE_TESTS_LEAK_CHECKS 0
#endif

namespace player::testing {
namespace {

using pondrak::Atom;

class ScriptFileReferences : public ScriptFilesOfMovie {
protected:
    using ScriptFilesOfMovie::ScriptFilesOfMovie;

    void SetUp() override
    {
        ScriptFilesOfMovie::SetUp();
        scripts.load(core);
    }
    void TearDown() override
    {
        for (pondrak::ScriptObject* object : held)
            object->decrementRef();
        ScriptFilesOfMovie::TearDown();
    }

    // A new object of the library class that the test script's function answers, kept across
    // script entries. Within a script entry.
    pondrak::ScriptObject* construct(const char* classFunction, int32_t argc = 0, Atom* arguments = nullptr)
    {
        Atom self[] = { pondrak::nullObjectAtom };
        pondrak::ScriptObject* cls = api::display::objectOfAtom(scripts.function(core, classFunction)->call(0, self));
        Atom argv[4] = { cls->toAtom() };
        for (int32_t i = 0; i < argc; ++i)
            argv[i + 1] = arguments[i];
        pondrak::ScriptObject* made = api::display::objectOfAtom(cls->construct(argc, argv));
        made->incrementRef();
        held.push_back(made);
        return made;
    }
    FileReferenceObject* reference() { return static_cast<FileReferenceObject*>(construct("fileReferenceClass")); }
    pondrak::ScriptObject* filter(const char* description, const char* extension, const char* macType)
    {
        Atom argv[3] = { description ? text(description)->toAtom() : pondrak::nullObjectAtom,
            extension ? text(extension)->toAtom() : pondrak::nullObjectAtom,
            macType ? text(macType)->toAtom() : pondrak::nullObjectAtom };
        return construct("fileFilterClass", 3, argv);
    }
    pondrak::ArrayObject* array(std::initializer_list<pondrak::ScriptObject*> items)
    {
        auto* made = static_cast<pondrak::ArrayClass*>(core->toplevel()->builtinClass(pondrak::BuiltinClassId::Array))->newArray(0);
        uint32_t index = 0;
        for (pondrak::ScriptObject* item : items)
            made->setUintProperty(index++, item ? item->toAtom() : pondrak::nullObjectAtom);
        return made;
    }
    URLRequestObject* request(const char* url, const char* method = nullptr)
    {
        Atom argv[2] = { pondrak::nullObjectAtom, text(url)->toAtom() };
        auto* made = static_cast<URLRequestObject*>(
            api::display::objectOfAtom(core->events().apiClass(ApiClass::URLRequest)->construct(1, argv)));
        if (method)
            made->setMethod(text(method));
        return made;
    }
    // Calls the object's public method through the script's own lookup. Within a script entry.
    Atom invoke(pondrak::ScriptObject* object, const char* name, std::initializer_list<Atom> arguments)
    {
        Atom method = core->toplevel()->getPublicProperty(object->toAtom(), core->internStringLatin1(name));
        Atom argv[4] = { object->toAtom() };
        int32_t argc = 0;
        for (Atom argument : arguments)
            argv[++argc] = argument;
        return api::display::objectOfAtom(method)->call(argc, argv);
    }
    // A File kept across script entries whose events are traced.
    FileObject* tracedFile(const char* relative)
    {
        FileObject* made = file(relative ? path(relative) : nullptr);
        made->incrementRef();
        held.push_back(made);
        traceEvents(made);
        return made;
    }
    void traceEvents(pondrak::ScriptObject* target)
    {
        const std::pair<const char*, const char*> listeners[] = { { "open", "onFileEvent" }, { "progress", "onSoundProgress" },
            { "complete", "onFileEvent" }, { "cancel", "onFileEvent" }, { "select", "onFileEvent" },
            { "ioError", "onFileError" }, { "securityError", "onFileError" } };
        for (const auto& [type, function] : listeners)
            core->events().addListener(target, core->internStringLatin1(type), scripts.function(core, function), false, 0, false);
    }
    // Delivers the player's messages until the trace holds a line of the text, or half a
    // minute passed; the lines traced meanwhile.
    std::vector<std::string> deliverUntilLine(const std::string& last)
    {
        size_t first = platform.traceLines.size();
        auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        auto seen = [&] {
            for (size_t i = first; i < platform.traceLines.size(); ++i) {
                if (platform.traceLines[i] == last)
                    return true;
            }
            return false;
        };
        while (!seen() && std::chrono::steady_clock::now() < limit) {
            player->processASyncMessages(1000);
            if (!seen())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return std::vector<std::string>(platform.traceLines.begin() + long(first), platform.traceLines.end());
    }
    void writeBytes(const char* relative, size_t count)
    {
        std::string bytes(count, '\0');
        for (size_t i = 0; i < count; ++i)
            bytes[i] = char(i * 7 + i / 251);
        write(relative, bytes);
    }

    std::vector<pondrak::ScriptObject*> held;
};

TEST_F(ScriptFileReferences, LoadsAFilesBytesInChunksWithTheirEvents)
{
    struct Case {
        size_t size;
        std::vector<std::string> traced;
    };
    const Case cases[] = {
        { 0, { "open", "complete" } },
        { 5, { "open", "progress 0 5", "progress 5 5", "complete" } },
        { 524288, { "open", "progress 0 524288", "progress 524288 524288", "complete" } },
        { 1048577, { "open", "progress 0 1048577", "progress 524288 1048577", "progress 1048576 1048577",
                       "progress 1048577 1048577", "complete" } },
    };
    for (const Case& c : cases) {
        writeBytes("work/loaded.bin", c.size);
        FileObject* loaded = nullptr;
        bool before = true;
        ASSERT_EQ(errorOf([&] {
            loaded = tracedFile("work/loaded.bin");
            invoke(loaded, "load", {});
            before = loaded->get_data() == nullptr;
        }),
            0)
            << c.size << ": " << lastMessage;
        EXPECT_TRUE(before) << c.size;
        EXPECT_EQ(deliverUntilLine("complete"), c.traced) << c.size;
        std::vector<uint8_t> data;
        ASSERT_EQ(errorOf([&] {
            pondrak::ByteArrayObject* bytes = loaded->get_data();
            ASSERT_NE(bytes, nullptr);
            EXPECT_EQ(bytes->store().position(), 0u);
            data.assign(bytes->store().data(), bytes->store().data() + bytes->get_length());
        }),
            0)
            << lastMessage;
        EXPECT_EQ(data, contents("work/loaded.bin")) << c.size;
    }
}

TEST_F(ScriptFileReferences, AMissingFileOrACancelledLoadEndsIt)
{
    FileObject* missing = nullptr;
    ASSERT_EQ(errorOf([&] {
        missing = tracedFile("work/none.bin");
        invoke(missing, "load", {});
    }),
        0)
        << lastMessage;
    EXPECT_EQ(deliverUntilLine("ioError 2038"), std::vector<std::string>({ "ioError 2038" }));

    // Cancelled at once: nothing is reported, and the object may load again straight away.
    writeBytes("work/big.bin", 3 * 524288);
    FileObject* loaded = nullptr;
    size_t before = platform.traceLines.size();
    ASSERT_EQ(errorOf([&] {
        loaded = tracedFile("work/big.bin");
        invoke(loaded, "load", {});
        loaded->cancel();
    }),
        0)
        << lastMessage;
    for (int round = 0; round < 5; ++round)
        player->processASyncMessages(1000);
    EXPECT_EQ(platform.traceLines.size(), before);
    ASSERT_EQ(errorOf([&] { invoke(loaded, "load", {}); }), 0) << lastMessage;
    std::vector<std::string> lines = deliverUntilLine("complete");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "open");
    EXPECT_EQ(lines.back(), "complete");
}

// This host shows no dialogs: each asks for one that ends as cancelled when the player next
// delivers its messages. While it is open no other dialog may open and the object runs no
// other operation; once cancelled, both are free again.
TEST_F(ScriptFileReferences, DialogsEndWithCancel)
{
    FileReferenceObject* chooser = nullptr;
    bool opened = false;
    int32_t second = 0, busy = 0;
    ASSERT_EQ(errorOf([&] {
        chooser = reference();
        traceEvents(chooser);
        opened = chooser->browse(array({ filter("Images", "*.jpg;*.png", nullptr) }));
    }),
        0)
        << lastMessage;
    EXPECT_TRUE(opened);
    second = errorOf([&] { reference()->browse(nullptr); });
    busy = errorOf([&] { invoke(chooser, "load", {}); });
    EXPECT_EQ(second, 2041);
    EXPECT_EQ(busy, 2174);
    EXPECT_EQ(deliverUntilLine("cancel"), std::vector<std::string>({ "cancel" }));

    struct Case {
        const char* what;
        std::function<void()> start;
    };
    const Case cases[] = {
        { "browse again", [&] { EXPECT_TRUE(chooser->browse(nullptr)); } },
        { "save", [&] { invoke(chooser, "save", { text("notes")->toAtom(), text("notes.txt")->toAtom() }); } },
        { "a list's browse", [&] {
             pondrak::ScriptObject* list = construct("fileReferenceListClass");
             traceEvents(list);
             EXPECT_TRUE(static_cast<FileReferenceListObject*>(list)->browse(nullptr));
             EXPECT_EQ(static_cast<FileReferenceListObject*>(list)->get_fileList()->get_length(), 0u);
         } },
    };
    for (const Case& c : cases) {
        ASSERT_EQ(errorOf(c.start), 0) << c.what << ": " << lastMessage;
        EXPECT_EQ(deliverUntilLine("cancel"), std::vector<std::string>({ "cancel" })) << c.what;
    }
}

TEST_F(ScriptFileReferences, ChecksInFrontOfTheTransfers)
{
    struct Case {
        const char* what;
        std::function<void()> work;
        int32_t error;
    };
    const Case cases[] = {
        { "a first filter that is no FileFilter", [&] { reference()->browse(array({ file(path("work/a.txt")) })); }, 2097 },
        { "Macintosh types in the first filter only",
            [&] { reference()->browse(array({ filter("Text", "*.txt", "TEXT"), filter("Data", "*.dat", nullptr) })); }, 2097 },
        { "a later filter without extension ends the list",
            [&] { EXPECT_TRUE(reference()->browse(array({ filter("Text", "*.txt", nullptr), filter("Data", "", nullptr) }))); }, 0 },
        { "a download without a request", [&] { reference()->download(nullptr, nullptr); }, 2007 },
        { "a download name with a slash", [&] { reference()->download(request("http://example.com/x"), text("a/b.txt")); }, 2087 },
        { "a download name with a percent sign", [&] { reference()->download(request("http://example.com/x"), text("100%.txt")); }, 2087 },
        { "a download name with a tab", [&] { reference()->download(request("http://example.com/x"), text("a\tb.txt")); }, 2087 },
        { "a download over ftp", [&] { reference()->download(request("ftp://example.com/x.txt"), nullptr); }, 2039 },
        { "a download over file", [&] { reference()->download(request("file:///tmp/x.txt"), nullptr); }, 2039 },
        { "a download posting a ByteArray",
            [&] {
                URLRequestObject* posting = request("http://example.com/x.txt");
                posting->set_data(core->toplevel()->builtinClass(pondrak::BuiltinClassId::ByteArray)->constructObject()->toAtom());
                reference()->download(posting, nullptr);
            },
            2127 },
        { "an upload without a chosen file", [&] { reference()->upload(request("http://example.com/in"), text("Filedata"), false); }, 2037 },
        { "an upload without a field name", [&] { reference()->upload(request("http://example.com/in"), nullptr, false); }, 2007 },
        { "an upload with an empty field name", [&] { reference()->upload(request("http://example.com/in"), text(""), false); }, 2085 },
        { "an upload by PUT", [&] { file(path("work/a.txt"))->upload(request("http://example.com/in", "PUT"), text("Filedata"), false); }, 2004 },
        { "an unencoded upload by GET", [&] { file(path("work/a.txt"))->uploadUnencoded(request("http://example.com/in")); }, 2004 },
        { "an unencoded upload by PUT without a file", [&] { reference()->uploadUnencoded(request("http://example.com/in", "PUT")); }, 2037 },
        { "the name before a choice", [&] { reference()->get_name(); }, 2037 },
        { "the size before a choice", [&] { reference()->get_size(); }, 2037 },
        { "a load before a choice", [&] { invoke(reference(), "load", {}); }, 2037 },
        { "saving null", [&] { invoke(reference(), "save", { pondrak::nullObjectAtom }); }, -1 },
        { "saving with a prohibited name", [&] { invoke(reference(), "save", { text("x")->toAtom(), text("a:b")->toAtom() }); }, 2087 },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(errorOf(c.work), c.error) << c.what << ": " << lastMessage;
        if (c.error == -1) {
            EXPECT_NE(lastMessage.find("ArgumentError"), std::string::npos) << lastMessage;
        }
        // Whatever dialog a case opened ends before the next.
        player->processASyncMessages(1000);
    }
}

// An upload whose target is no http or https URL is reported as an event, not thrown; the
// multipart upload's request becomes a POST.
TEST_F(ScriptFileReferences, AnUploadToAnotherProtocolReportsIOError)
{
    std::string method;
    ASSERT_EQ(errorOf([&] {
        FileObject* sent = tracedFile("work/a.txt");
        URLRequestObject* target = request("ftp://example.com/in", "GET");
        sent->upload(target, text("Filedata"), false);
        method = utf8(target->get_method());
    }),
        0)
        << lastMessage;
    EXPECT_EQ(method, "POST");
    ASSERT_FALSE(platform.traceLines.empty());
    EXPECT_EQ(platform.traceLines.back(), "ioError 2039");
}

// Content from the network may open dialogs only while the user acts.
class RemoteFileReferences : public ScriptFileReferences {
protected:
    RemoteFileReferences()
        : ScriptFileReferences("http://example.com/lab.zkt")
    {
    }
};

TEST_F(RemoteFileReferences, DialogsNeedTheUsersAction)
{
    EXPECT_EQ(errorOf([&] { reference()->browse(nullptr); }), 2176) << lastMessage;
    EXPECT_EQ(errorOf([&] { reference()->download(request("http://example.com/x.txt"), nullptr); }), 2176) << lastMessage;
    EXPECT_EQ(errorOf([&] { invoke(reference(), "save", { text("x")->toAtom() }); }), 2176) << lastMessage;
    EXPECT_EQ(errorOf([&] { static_cast<FileReferenceListObject*>(construct("fileReferenceListClass"))->browse(nullptr); }), 2176)
        << lastMessage;
}

// The checks in front of objects a server shares; without a server URI none is made.
TEST_F(ScriptFileReferences, RemoteSharedObjectsCheckTheirArguments)
{
    auto getRemote = [&](std::initializer_list<Atom> arguments) {
        Atom self[] = { pondrak::nullObjectAtom };
        invoke(api::display::objectOfAtom(scripts.function(core, "sharedObjectClass")->call(0, self)), "getRemote", arguments);
    };
    EXPECT_EQ(errorOf([&] { getRemote({ pondrak::nullObjectAtom }); }), 2007);
    EXPECT_EQ(errorOf([&] { getRemote({ text("lab")->toAtom(), pondrak::nullObjectAtom, core->intToAtom(5) }); }), 2005);
    EXPECT_EQ(errorOf([&] { getRemote({ text("lab")->toAtom() }); }), 2134);
    EXPECT_EQ(errorOf([&] { getRemote({ text("lab")->toAtom(), pondrak::nullObjectAtom, text("/store")->toAtom() }); }), 2134);
    EXPECT_EQ(errorOf([&] { getRemote({ text("lab")->toAtom(), text("rtmp://example.com/lab")->toAtom() }); }), 0) << lastMessage;
}

#if GLIMT_FILE_TESTS_LEAK_CHECKS
// The leak checker's report of the memory nothing points to now, read from what it writes to the
// standard error. The script core's own objects, which the checker does not see held, show in
// it too: callers look for the frames they care about. The check runs in a forked copy of the
// process: stopping every thread of a busy test process can kill the checker (and the process,
// silently, its standard error being in the file), while the copy has one thread to stop. Memory
// held only by the stacks of the other threads shows as unreachable there; no caller looks for it.
std::string unreachableMemoryReport()
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        char path[] = "/tmp/glimt_leak_report_XXXXXX";
        int file = mkstemp(path);
        if (file < 0)
            return "no report: " + std::string(std::strerror(errno));
        std::fflush(stderr);
        pid_t child = fork();
        if (child == 0) {
            dup2(file, 2);
            __lsan_do_recoverable_leak_check();
            std::fflush(stderr);
            _exit(0);
        }
        close(file);
        // A copy that hangs (a lock held by another thread at the fork) is ended after a minute.
        int status = -1;
        for (int waited = 0; child > 0 && waited < 600; ++waited) {
            if (waitpid(child, &status, WNOHANG) == child)
                break;
            status = -1;
            usleep(100 * 1000);
        }
        if (child > 0 && status == -1) {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
        }
        std::ifstream in(path);
        std::string report((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        unlink(path);
        if (child > 0 && status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0)
            return report;
    }
    ADD_FAILURE() << "the leak checker's process failed three times";
    return {};
}
#endif

// getLocal refusing a store (2134) leaves nothing behind: the texts of the caller's context, the
// request and the paths are gone before the error jumps over destructors. The refusals: secure
// stores for content not from https, names the store's rules refuse; each text long enough to
// live on the heap. The leak checker's report afterwards names none of getLocal's frames.
TEST_F(ScriptFileReferences, RefusedLocalStoresLeakNothing)
{
#if GLIMT_FILE_TESTS_LEAK_CHECKS
    auto getLocal = [&](const char* name, const char* localPath, bool secure) {
        Atom self[] = { pondrak::nullObjectAtom };
        invoke(api::display::objectOfAtom(scripts.function(core, "sharedObjectClass")->call(0, self)), "getLocal",
            { text(name)->toAtom(), localPath ? text(localPath)->toAtom() : pondrak::nullObjectAtom,
                secure ? pondrak::trueAtom : pondrak::falseAtom });
    };
    const struct {
        const char* name;
        const char* localPath;
        bool secure;
    } refused[] = {
        { "a store kept for content over https only", nullptr, true },
        { "a-store-kept-for-content-over-https-only", "/a/path/long/enough/for/the/heap", true },
        { "a store name with spaces and ~ that is refused", nullptr, false },
        { "a-store-name-that-is-refused-for-its-%-sign", "/a/path/long/enough/for/the/heap", false },
    };
    for (int round = 0; round < 3; ++round) {
        for (const auto& r : refused)
            EXPECT_EQ(errorOf([&] { getLocal(r.name, r.localPath, r.secure); }), 2134) << r.name << ": " << lastMessage;
    }
    // Each leak of the report is a paragraph. Only texts count here: the script core's heap and
    // what it holds (the caller's security context, made on first use) show as well.
    std::string report = unreachableMemoryReport();
    size_t start = 0;
    while (start < report.size()) {
        size_t end = report.find("\n\n", start);
        end = end == std::string::npos ? report.size() : end + 2;
        std::string leak = report.substr(start, end - start);
        start = end;
        if (leak.find("_M_create") == std::string::npos && leak.find("_M_construct") == std::string::npos)
            continue;
        for (const char* frame : { "SharedObject_static_getLocal", "openLocalSharedObjectStore", "callerStoreContext",
                 "buildSharedObjectPaths" })
            EXPECT_EQ(leak.find(frame), std::string::npos) << leak;
    }
#else
    GTEST_SKIP() << "leak checks need the address sanitizer";
#endif
}

// A host that allows content no networking: browsing for files and shared objects are refused.
class NetworkingNoneHost final : public neturl::SecurityHost {
public:
    neturl::AllowNetworking allowNetworking() const override { return neturl::AllowNetworking::None; }
};

class FilesWithoutNetworking : public ScriptFileReferences {
protected:
    void beforeMovie() override { core->setSecurity(std::make_unique<PlayerSecurity>(&host)); }
    NetworkingNoneHost host;
};

TEST_F(FilesWithoutNetworking, BrowsingAndSharedObjectsAreRefused)
{
    struct Case {
        const char* apiName;
        std::function<void()> work;
    };
    auto sharedObjects = [&](const char* method) {
        Atom self[] = { pondrak::nullObjectAtom };
        invoke(api::display::objectOfAtom(scripts.function(core, "sharedObjectClass")->call(0, self)), method, { text("lab")->toAtom() });
    };
    const Case cases[] = {
        { "FileReference.browse", [&] { reference()->browse(nullptr); } },
        { "FileReferenceList.browse", [&] { static_cast<FileReferenceListObject*>(construct("fileReferenceListClass"))->browse(nullptr); } },
        { "SharedObject.getLocal", [&] { sharedObjects("getLocal"); } },
        { "SharedObject.getRemote", [&] { sharedObjects("getRemote"); } },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(errorOf(c.work), 2146) << c.apiName << ": " << lastMessage;
        EXPECT_NE(lastMessage.find(std::string(c.apiName) + " because"), std::string::npos) << lastMessage;
        EXPECT_NE(lastMessage.find("allowNetworking has the value none"), std::string::npos) << lastMessage;
    }
}


// Uploads through the host's streams to the loopback server, which reads the form with Python's
// email parser and answers the parts it found.
class ScriptFileUploads : public ScriptFileReferences {
protected:
    using ScriptFileReferences::ScriptFileReferences;
    static void SetUpTestSuite() { s_server = startTestHTTPServer("/tmp/glimt_upload_XXXXXX", s_folder); }
    static void TearDownTestSuite() { stopTestHTTPServer(s_server, s_folder); }
    void SetUp() override
    {
        if (!s_server)
            GTEST_SKIP() << "the loader's HTTP server (python3 with Pillow) is missing";
        ScriptFileReferences::SetUp();
        urlStreams.install(*player);
    }
    void TearDown() override
    {
        if (!s_server)
            return;
        urlStreams.remove(*core);
        ScriptFileReferences::TearDown();
    }
    std::string served(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(s_server->port()) + path; }
    // Starts the upload of the file, its events traced (also the status events and the answer).
    void upload(const char* relative, const std::string& target, const char* method, const char* data, bool unencoded,
        const char* contentType = nullptr)
    {
        ASSERT_EQ(errorOf([&] {
            FileObject* sent = tracedFile(relative);
            for (const char* type : { "httpStatus", "httpResponseStatus" })
                core->events().addListener(sent, core->internStringLatin1(type), scripts.function(core, "onHTTPStatusEvent"), false, 0, false);
            core->events().addListener(sent, core->internStringLatin1("uploadCompleteData"), scripts.function(core, "onDataEvent"), false, 0, false);
            URLRequestObject* to = request(target.c_str(), method);
            if (data)
                to->set_data(text(data)->toAtom());
            if (contentType)
                to->set_contentType(text(contentType));
            if (unencoded)
                sent->uploadUnencoded(to);
            else
                sent->upload(to, text("Filedata"), false);
        }),
            0)
            << lastMessage;
    }
    // Runs URL steps and delivers messages until the trace holds the line, or half a minute
    // passed; the lines traced meanwhile, each run of progress lines folded into one.
    std::vector<std::string> traceUntil(const std::string& last)
    {
        size_t first = platform.traceLines.size();
        auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        auto seen = [&] { return std::find(platform.traceLines.begin() + long(first), platform.traceLines.end(), last) != platform.traceLines.end(); };
        while (!seen() && std::chrono::steady_clock::now() < limit) {
            urlStreams.step(*player);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return foldedProgressTrace(std::vector<std::string>(platform.traceLines.begin() + long(first), platform.traceLines.end()), lastProgress);
    }
    std::string uploaded() const
    {
        std::ifstream in(*s_folder + "/uploaded.bin", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    TestURLStreams urlStreams;
    std::pair<double, double> lastProgress { -1, -1 };
    static PeerProcess* s_server;
    static std::string* s_folder;
};

PeerProcess* ScriptFileUploads::s_server = nullptr;
std::string* ScriptFileUploads::s_folder = nullptr;

// The form carries the file's name, the request's variables (decoded; empty ones left out), the
// file under the field's name and the submit part; the events go "open", "progress" up to the
// file's size, "httpResponseStatus", "complete" and the server's answer. A variable whose name
// holds a quotation mark and a line break keeps them escaped: the server's parser reads the whole
// name, not a name cut short and a header of the variable's making.
TEST_F(ScriptFileUploads, AFormUploadSendsTheFileAndTheVariables)
{
    writeBytes("work/sample.bin", 100000);
    upload("work/sample.bin", served("/upload"), "POST", "kind=lab+notes&empty=&say=hello%20there&q%22%0D%0AX-Made%3A%201=v", false);
    std::vector<std::string> events = traceUntil("complete");
    std::vector<std::string> expected = { "open", "progress", "httpResponseStatus 200", "complete" };
    ASSERT_GE(events.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(events.begin(), events.begin() + 4), expected);
    EXPECT_EQ(lastProgress, std::make_pair(100000.0, 100000.0));
    ASSERT_EQ(platform.traceLines.back(),
        "uploadCompleteData Filename=sample.bin;kind=lab notes;say=hello there;q%22%0D%0AX-Made: 1=v;Filedata:sample.bin:100000;"
        "Upload=Submit Query");
    std::ifstream in(path("work/sample.bin"), std::ios::binary);
    EXPECT_EQ(uploaded(), std::string(std::istreambuf_iterator<char>(in), {}));
}

// A server's error status: "httpResponseStatus", "httpStatus" and, since the object listens for
// the response status, the answer; then "ioError" 2038. A 204 completes without an answer.
TEST_F(ScriptFileUploads, StatusesEndTheUpload)
{
    write("work/small.txt", "tiny");
    struct Case {
        const char* path;
        std::vector<std::string> events;
    };
    const Case cases[] = {
        { "/upload/404", { "open", "progress", "httpResponseStatus 404", "httpStatus 404",
                             "uploadCompleteData Filename=small.txt;Filedata:small.txt:4;Upload=Submit Query", "ioError 2038" } },
        { "/upload/204", { "open", "progress", "httpResponseStatus 204", "complete" } },
    };
    for (const Case& c : cases) {
        upload("work/small.txt", served(c.path), "POST", nullptr, false);
        std::vector<std::string> events = traceUntil(c.events.back());
        EXPECT_EQ(events, c.events) << c.path;
    }
}

// An unencoded upload sends the bare file with the request's method and content type; a file
// gone before the upload starts, and a server nobody listens on, end with "ioError" 2038.
TEST_F(ScriptFileUploads, UnencodedUploadsAndFailures)
{
    write("work/note.txt", "plain bytes");
    upload("work/note.txt", served("/echo"), "PUT", nullptr, true, "text/plain");
    std::vector<std::string> events = traceUntil("complete");
    EXPECT_EQ(events, (std::vector<std::string> { "open", "progress", "httpResponseStatus 200", "complete", "uploadCompleteData PUT plain bytes" }));

    write("work/gone.txt", "soon gone");
    upload("work/gone.txt", served("/upload"), "POST", nullptr, false);
    std::filesystem::remove(path("work/gone.txt"));
    EXPECT_EQ(traceUntil("ioError 2038"), (std::vector<std::string> { "open", "ioError 2038" }));

    write("work/late.txt", "nobody there");
    glimt::testing::RefusingLoopbackPort refusing;
    upload("work/late.txt", "http://127.0.0.1:" + std::to_string(refusing.port()) + "/upload", "POST", nullptr, false);
    EXPECT_EQ(traceUntil("ioError 2038").back(), "ioError 2038");
}

// Content from elsewhere uploads only where the target's server allows it: the loopback
// server's policy file is missing, so the upload ends with "securityError" 2049.
class RemoteFileUploads : public ScriptFileUploads {
protected:
    RemoteFileUploads()
        : ScriptFileUploads("http://example.com/lab.zkt")
    {
    }
};

TEST_F(RemoteFileUploads, AnUploadTheServerDoesNotAllowIsRefused)
{
    write("work/small.txt", "tiny");
    upload("work/small.txt", served("/upload"), "POST", nullptr, false);
    EXPECT_EQ(traceUntil("securityError 2049"), (std::vector<std::string> { "securityError 2049" }));
}

// Downloads as the device answers them: a web address shows the platform's error alert and
// nothing is downloaded. The loopback server logs every request that reaches it.
class ScriptFileDownloads : public ScriptFileUploads {
protected:
    using ScriptFileUploads::ScriptFileUploads;
    // Asks the object, its events traced, to download the URL.
    void download(FileReferenceObject* reference, const std::string& url, const char* name = nullptr)
    {
        ASSERT_EQ(errorOf([&] {
            traceEvents(reference);
            reference->download(request(url.c_str()), name ? text(name) : nullptr);
        }),
            0)
            << lastMessage;
    }
    // Runs URL steps and delivers messages for a fifth of a second: the lines traced meanwhile.
    std::vector<std::string> traceAWhile()
    {
        size_t first = platform.traceLines.size();
        auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
        while (std::chrono::steady_clock::now() < limit) {
            urlStreams.step(*player);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return std::vector<std::string>(platform.traceLines.begin() + long(first), platform.traceLines.end());
    }
    // The paths the server was asked for.
    std::vector<std::string> requestedPaths() const
    {
        std::vector<std::string> paths;
        std::ifstream log(*s_folder + "/requests.log");
        std::string method, path, names;
        while (log >> method >> path) {
            std::getline(log, names);
            paths.push_back(path);
        }
        return paths;
    }
};

// Every web address the content may read, absolute or relative to the movie's, with or
// without a proposed name (even one the URL cannot give): the alert, no event, no request,
// no file; the operation is over at once, so the same object may ask again, and a File
// keeps its name. A URL that is no web address throws 2039 without an alert.
TEST_F(ScriptFileDownloads, TheDeviceShowsItsAlertAndStartsNothing)
{
    std::filesystem::create_directories(path("saved"));
    FileReferenceObject* asking = nullptr;
    FileObject* named = nullptr;
    ASSERT_EQ(errorOf([&] {
        asking = reference();
        named = tracedFile("saved/notes.txt");
    }),
        0)
        << lastMessage;
    struct Case {
        const char* what;
        std::string url;
        const char* name;
    };
    const Case cases[] = {
        { "a file of the server", served("/report.bin?v=2"), nullptr },
        { "a folder without a name", served("/files/"), nullptr },
        { "a proposed name", served("/report.bin"), "kept.txt" },
        { "over https", "https://127.0.0.1:1/report.bin", nullptr },
    };
    for (const Case& c : cases) {
        platform.alerts.clear();
        download(asking, c.url, c.name);
        EXPECT_EQ(platform.alerts, std::vector<std::string> { "Download Error / File downloads not supported." }) << c.what;
        EXPECT_TRUE(traceAWhile().empty()) << c.what;
    }
    platform.alerts.clear();
    download(named, served("/report.bin"));
    EXPECT_EQ(platform.alerts.size(), 1u);
    EXPECT_TRUE(traceAWhile().empty());
    EXPECT_EQ(errorOf([&] { EXPECT_EQ(PlayerAvmCore::utf8(named->get_name()), "notes.txt"); }), 0) << lastMessage;
    EXPECT_EQ(errorOf([&] { asking->get_name(); }), 2037);
    EXPECT_TRUE(requestedPaths().empty());
    EXPECT_TRUE(std::filesystem::is_empty(path("saved")));

    platform.alerts.clear();
    EXPECT_EQ(errorOf([&] { asking->download(request("ftp://127.0.0.1/report.bin"), nullptr); }), 2039);
    EXPECT_TRUE(platform.alerts.empty());
}

// A host whose user is acting: content from elsewhere may ask for downloads.
class UserActionHost final : public neturl::SecurityHost {
public:
    bool inUserAction() const override { return true; }
};

// Content from elsewhere gets the same answer, also for an address relative to its own.
class RemoteFileDownloads : public ScriptFileDownloads {
protected:
    RemoteFileDownloads()
        : ScriptFileDownloads("http://example.com/lab.zkt")
    {
    }
    void beforeMovie() override { core->setSecurity(std::make_unique<PlayerSecurity>(&host)); }
    UserActionHost host;
};

TEST_F(RemoteFileDownloads, TheDeviceShowsItsAlertAndStartsNothing)
{
    FileReferenceObject* asking = nullptr;
    ASSERT_EQ(errorOf([&] { asking = reference(); }), 0) << lastMessage;
    for (const std::string& url : { served("/report.bin"), std::string("files/report.bin") }) {
        platform.alerts.clear();
        download(asking, url);
        EXPECT_EQ(platform.alerts, std::vector<std::string> { "Download Error / File downloads not supported." }) << url;
        EXPECT_TRUE(traceAWhile().empty()) << url;
    }
    EXPECT_TRUE(requestedPaths().empty());
}

} // namespace
} // namespace player::testing

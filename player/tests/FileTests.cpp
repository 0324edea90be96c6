// The File class over real folders of a temporary sandbox: the path model as scripts see it
// (native paths, URLs, resolving, parents, relative paths), what a path tells, the sandbox's
// checks (the application folder is read-only), the operations with their error numbers, the
// backup flag as an extended attribute, and the asynchronous operations' events delivered by
// the player's message queue.

#include "player/library/net/URLRequestObject.h"
#include "player/tests/FileTestSupport.h"
#include "vm/library/Array/ArrayNatives.h"
#include "vm/library/ByteArray/ByteArrayNatives.h"
#include "vm/library/Date/DateNatives.h"

#include <gtest/gtest.h>

#include <sys/xattr.h>

namespace player::testing {
namespace {

// The strings are filled inside the script entry and compared after it, so what is compared no
// longer depends on script objects.
TEST_F(ScriptFiles, PathsAndURLs)
{
    // This is the string the checker returns for the storage directory, built from the same root,
    // so the expected native paths match it letter for letter.
    const std::string store = at("data/com.example.lab/Local Store");
    struct Case {
        const char* given;
        std::string nativePath;
        std::string url;
    };
    // In the first case ".", the empty segment, "y/.." and the closing slash all drop out, leaving
    // "/tmp/x/z". A "%20" becomes a space in the native path and is encoded again in the URL.
    // Schemes match in any letter case and come back in lower case, and climbing above the storage
    // folder stops at that folder.
    const Case cases[] = {
        { "/tmp/./x//y/../z/", "/tmp/x/z", "file:///tmp/x/z" },
        { "file:///tmp/a%20b", "/tmp/a b", "file:///tmp/a%20b" },
        { "file://localhost/tmp/c", "/tmp/c", "file:///tmp/c" },
        { "app-storage:/saves/my%20lab.txt", store + "/saves/my lab.txt", "app-storage:/saves/my%20lab.txt" },
        { "APP-STORAGE:/../../..", store, "app-storage:/" },
        { "App:/content.txt", at("Glimt.app/content.txt"), "app:/content.txt" },
        { "/", "/", "file:///" },
    };
    for (const Case& c : cases) {
        std::string nativePath;
        std::string url;
        // errorOf gives 0 when the entry completed. The test stops at a failing case, since the
        // strings would then still be empty and the comparisons below would say nothing.
        ASSERT_EQ(errorOf([&] {
            FileObject* made = file(c.given);
            nativePath = utf8(made->get_nativePath());
            url = utf8(made->get_url());
        }),
            0)
            << c.given << ": " << lastMessage;
        EXPECT_EQ(nativePath, c.nativePath) << c.given;
        EXPECT_EQ(url, c.url) << c.given;
    }
    // Refused paths and URLs.
    for (const char* refused : { "relative/path", "file://elsewhere/tmp", "http:/tmp/x", "file:relative", "app-storage:/%zz" })
        EXPECT_EQ(errorOf([&] { file(refused); }), 2004) << refused;
    // A File made without an argument has no path yet, and its setter tells two bad values apart:
    // null gives 2007, while empty text gives 2004, the number of the malformed paths above.
    EXPECT_EQ(errorOf([&] { file(nullptr)->set_nativePath(nullptr); }), 2007);
    EXPECT_EQ(errorOf([&] { file(nullptr)->set_nativePath(text("")); }), 2004);
}

// utf8() turns a null String into the word "null", so a null answer and an empty text stay
// distinct: a path outside the folder gives "null", the folder relative to itself gives "".
TEST_F(ScriptFiles, ResolvingParentsAndRelativePaths)
{
    const std::string store = at("data/com.example.lab/Local Store");
    std::string resolved, parent, relative, upward, outside, mixed, self, rootParent, storeParent, escaped;
    ASSERT_EQ(errorOf([&] {
        FileObject* storage = fileClass()->get_applicationStorageDirectory();
        // A path that would climb out of the storage folder resolves to the folder itself and
        // loses its remaining segments: the expected result is the folder, not the folder with "x"
        // in it. In the next line "saves/.." returns to the folder, the second ".." would leave
        // it, and "y" is dropped too.
        resolved = utf8(storage->resolvePath(text("../../../../x"))->get_nativePath());
        escaped = utf8(storage->resolvePath(text("saves/../../../y"))->get_url());
        // The storage folder has real folders above it on disk, yet it answers null for its
        // parent, as "/" does further down. A folder inside it has a parent, whose URL keeps the
        // "app-storage:" scheme.
        storeParent = storage->get_parent() ? "a parent" : "null";
        FileObject* deep = storage->resolvePath(text("saves/one.txt"));
        parent = utf8(deep->get_parent()->get_url());
        // The test makes none of the folders under "/data"; the relative paths are expected from
        // the path text.
        FileObject* folder = file("/data/docs");
        relative = utf8(folder->getRelativePath(file("/data/docs/a/b.txt"), false));
        outside = utf8(folder->getRelativePath(file("/data/other/c"), false));
        // The same pair of paths as the line before, with the last argument changed: false gives
        // null when the target is not below the folder, true allows going up, so "/data/docs" to
        // "/data/other/c" becomes "../other/c".
        upward = utf8(folder->getRelativePath(file("/data/other/c"), true));
        self = utf8(folder->getRelativePath(folder, false));
        // Both sides are the same folder on disk, but one is a storage path and the other a plain
        // native path. The areas differ, so the answer is null and not the empty text.
        mixed = utf8(storage->getRelativePath(file(store.c_str()), false));
        rootParent = file("/")->get_parent() ? "a parent" : "null";
    }),
        0)
        << lastMessage;
    EXPECT_EQ(resolved, store);
    EXPECT_EQ(escaped, "app-storage:/");
    EXPECT_EQ(storeParent, "null");
    EXPECT_EQ(parent, "app-storage:/saves");
    EXPECT_EQ(relative, "a/b.txt");
    EXPECT_EQ(outside, "null");
    EXPECT_EQ(upward, "../other/c");
    EXPECT_EQ(self, "");
    EXPECT_EQ(mixed, "null");
    EXPECT_EQ(rootParent, "null");
    // The fixture's own setup writes only under "work" and "Glimt.app", so this checks that the
    // storage folder is on disk after scripts have used it.
    EXPECT_TRUE(fs::is_directory(store));
}

TEST_F(ScriptFiles, WhatAPathTellsAndFilesWithoutOne)
{
    // These start as the opposite of the expected answers, so a value that was never assigned
    // cannot pass.
    bool exists = false, isDirectory = false, missing = true;
    double size = 0, modified = 0;
    std::string name, extension;
    ASSERT_EQ(errorOf([&] {
        FileObject* a = file(path("work/a.txt"));
        exists = a->get_exists();
        isDirectory = file(path("work"))->get_isDirectory();
        missing = file(path("work/none"))->get_exists();
        size = a->get_size();
        modified = core->atomToNumber(a->get_modificationDate()->toAtom());
        name = utf8(a->get_name());
        extension = utf8(a->get_extension());
    }),
        0)
        << lastMessage;
    EXPECT_TRUE(exists);
    EXPECT_TRUE(isDirectory);
    EXPECT_FALSE(missing);
    EXPECT_EQ(size, 5);
    // The date is read as milliseconds since 1970, and 1.6e12 falls in September 2020. A time in
    // seconds would be near 1.7e9 and fail here.
    EXPECT_GT(modified, 1.6e12);
    EXPECT_EQ(name, "a.txt");
    EXPECT_EQ(extension, "txt");
    struct Case {
        const char* what;
        std::function<void(FileObject*)> use;
    };
    // Constructing a File without a path succeeds; using it is what fails. The number is 2037 for
    // the plain queries, for resolving and for starting an asynchronous operation, which therefore
    // throws at once instead of sending an event.
    const Case withoutPath[] = {
        { "exists", [](FileObject* f) { f->get_exists(); } },
        { "isDirectory", [](FileObject* f) { f->get_isDirectory(); } },
        { "spaceAvailable", [](FileObject* f) { f->get_spaceAvailable(); } },
        { "nativePath", [](FileObject* f) { f->get_nativePath(); } },
        { "resolvePath", [this](FileObject* f) { f->resolvePath(text("x")); } },
        { "deleteFileAsync", [](FileObject* f) { f->deleteFileAsync(); } },
    };
    for (const Case& c : withoutPath)
        EXPECT_EQ(errorOf([&] { c.use(file(nullptr)); }), 2037) << c.what;
}

TEST_F(ScriptFiles, OperationsAndTheirErrors)
{
    struct Case {
        const char* what;
        std::function<void()> work;
        int32_t error;
    };
    // The work runs when the loop calls it, on one shared folder tree. The refused operations must
    // leave that tree as it was, because the successful ones below use the same files.
    // Overwriting, the second argument of copyTo, does not lift 3014 for a copy onto itself or
    // onto its own folder; without it an existing target gives 3012.
    const Case cases[] = {
        { "copy onto itself", [&] { file(path("work/a.txt"))->copyTo(file(path("work/a.txt")), true); }, 3014 },
        { "copy onto its folder", [&] { file(path("work/a.txt"))->copyTo(file(path("work")), true); }, 3014 },
        { "copy over a file", [&] { file(path("work/a.txt"))->copyTo(file(path("work/sub/b.txt")), false); }, 3012 },
        { "delete a full folder", [&] { file(path("work"))->deleteDirectory(false); }, 3010 },
        { "delete a missing file", [&] { file(path("work/none"))->deleteFile(); }, 3003 },
        { "list a file", [&] { file(path("work/a.txt"))->getDirectoryListing(); }, 3007 },
        { "copy to null", [&] { file(path("work/a.txt"))->copyTo(nullptr, false); }, 2007 },
        { "copy to a File without a path", [&] { file(path("work/a.txt"))->copyTo(file(nullptr), false); }, 2037 },
        // The application folder can be read but not written.
        { "delete in the application folder", [&] { file("app:/content.txt")->deleteFile(); }, -1 },
        { "copy into the application folder", [&] { file(path("work/a.txt"))->copyTo(file("app:/new.txt"), false); }, -1 },
        { "read the application folder", [&] { EXPECT_TRUE(file("app:/content.txt")->get_exists()); }, 0 },
        { "open in the application folder", [&] { file("app:/content.txt")->openWithDefaultApplication(); }, 3000 },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(errorOf(c.work), c.error) << c.what << ": " << lastMessage;
        // errorOf returns -1 for an entry that failed without an error number, which does not say
        // what was thrown, so the message has to name the error.
        if (c.error == -1)
            EXPECT_NE(lastMessage.find("SecurityError"), std::string::npos) << lastMessage;
    }
    // A refusal has to come before the disk is touched: the shipped file is still there and no new
    // one appeared.
    EXPECT_TRUE(fs::exists(at("Glimt.app/content.txt")));
    EXPECT_FALSE(fs::exists(at("Glimt.app/new.txt")));

    // The order matters. The whole "work" folder is copied first, since the later lines delete its
    // subfolder and trash its file, and the move takes its source from the copy. The folders
    // "copies/deep" and "made/a" do not exist beforehand, so the operations have to make them.
    ASSERT_EQ(errorOf([&] {
        file(path("work"))->copyTo(file(path("copies/deep/work")), false);
        file(path("copies/deep/work/a.txt"))->moveTo(file(path("copies/moved.txt")), false);
        file(path("work/sub"))->deleteDirectory(true);
        file(path("work/a.txt"))->moveToTrash();
        file(path("made/a/b"))->createDirectory();
    }),
        0)
        << lastMessage;
    EXPECT_TRUE(fs::exists(at("copies/deep/work/sub/b.txt")));
    EXPECT_TRUE(fs::exists(at("copies/moved.txt")));
    EXPECT_FALSE(fs::exists(at("copies/deep/work/a.txt")));
    EXPECT_FALSE(fs::exists(at("work/sub")));
    EXPECT_FALSE(fs::exists(at("work/a.txt")));
    EXPECT_TRUE(fs::is_directory(at("made/a/b")));
}

// Reading a file asks for the capability of its kind: a file a script named needs "fileRead",
// one of the storage folder "fileAppstore", and the application's own files are read by its
// code. Code refused "fileRead" (as code outside the application is) reads, lists, loads and
// uploads none of the named files it is handed; the storage folder's files it still reads.
TEST_F(ScriptFilesOfMovie, ReadingAFileAsksForTheCapabilityOfItsKind)
{
    write("data/com.example.lab/Local Store/kept.txt", "kept");
    // A File that code granted every capability made, handed to the code refused "fileRead".
    auto handed = [&](const char* where) {
        // The set still holds "fileRead" from the case before, so it is emptied before the File is
        // made. The refusal is put back before returning, so the error a case sees comes from its
        // operation and not from the constructor.
        checker->refused.clear();
        FileObject* made = file(where);
        checker->refused.insert("fileRead");
        return made;
    };
    auto bytes = [&] {
        return static_cast<pondrak::ByteArrayObject*>(
            core->toplevel()->builtinClass(pondrak::BuiltinClassId::ByteArray)->constructObject());
    };
    // The first atom is the receiver's place and is not counted, so two atoms go with an argument
    // count of 1.
    auto urlRequest = [&](const char* url) {
        pondrak::Atom argv[2] = { pondrak::nullObjectAtom, text(url)->toAtom() };
        return static_cast<URLRequestObject*>(
            api::display::objectOfAtom(core->events().apiClass(ApiClass::URLRequest)->construct(1, argv)));
    };
    struct Case {
        const char* what;
        std::function<void()> work;
        int32_t error;
    };
    // The sizes are the lengths of the texts written: "kept" is 4 bytes and "shipped" is 7. Both
    // are read while "fileRead" is refused, which shows that these two areas do not ask for it.
    const Case cases[] = {
        { "the size of a named file", [&] { handed(path("work/a.txt"))->get_size(); }, -1 },
        { "the listing of a named folder", [&] { handed(path("work"))->getDirectoryListing(); }, -1 },
        { "loading a named file", [&] { handed(path("work/a.txt"))->_load(bytes()); }, -1 },
        { "uploading a named file",
            [&] { handed(path("work/a.txt"))->upload(urlRequest("http://127.0.0.1:1/in"), text("Filedata"), false); },
            -1 },
        { "the size of a storage file", [&] { EXPECT_EQ(handed("app-storage:/kept.txt")->get_size(), 4); }, 0 },
        { "the size of an application file", [&] { EXPECT_EQ(handed("app:/content.txt")->get_size(), 7); }, 0 },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(errorOf(c.work), c.error) << c.what << ": " << lastMessage;
        if (c.error == -1)
            EXPECT_NE(lastMessage.find("SecurityError"), std::string::npos) << c.what << ": " << lastMessage;
    }
    // With the refusal lifted the same named file can be read, so the errors above came from the
    // refusal and not from the file.
    checker->refused.clear();
    EXPECT_EQ(errorOf([&] { EXPECT_EQ(file(path("work/a.txt"))->get_size(), 5); }), 0) << lastMessage;
}

// A link inside the storage folder that leads out of it: once canonical, the file is a plain
// one, judged by the root it had before, and resolving from it no longer stays in the folder.
TEST_F(ScriptFiles, CanonicalizingALinkOutOfTheStorageFolder)
{
    const std::string store = at("data/com.example.lab/Local Store");
    // The fixture does not make this folder, and the link can only be created in a folder that
    // exists.
    fs::create_directories(store);
    fs::create_directories(at("outside"));
    fs::create_directory_symlink(at("outside"), store + "/link");
    fs::create_directories(store + "/real");
    std::string outUrl, inUrl;
    ASSERT_EQ(errorOf([&] {
        // The link's path lies in the storage folder, but its target does not, so the URL changes
        // from the "app-storage:" scheme to "file:". The second File stays inside after ".." and
        // the links are worked out, and keeps its scheme.
        FileObject* out = file("app-storage:/link");
        out->canonicalize();
        outUrl = utf8(out->get_url());
        FileObject* in = file("app-storage:/real/../real");
        in->canonicalize();
        inUrl = utf8(in->get_url());
    }),
        0)
        << lastMessage;
    // This comparison holds when the sandbox's own path contains no links and no characters that a
    // URL would encode.
    EXPECT_EQ(outUrl, "file://" + at("outside"));
    EXPECT_EQ(inUrl, "app-storage:/real");
}

TEST_F(ScriptFiles, ListingsKeepTheFolderArea)
{
    write("data/com.example.lab/Local Store/saves/one.txt", "1");
    std::string first;
    uint32_t count = 0;
    ASSERT_EQ(errorOf([&] {
        // The array's elements are File objects that inherit the area of the listed folder:
        // "one.txt" comes back as "app-storage:/saves/one.txt", not as a "file:" URL. They are
        // read inside the entry, and the URL is copied out as a plain string.
        pondrak::ArrayObject* files = fileClass()->get_applicationStorageDirectory()->resolvePath(text("saves"))->getDirectoryListing();
        count = files->get_length();
        first = utf8(static_cast<FileObject*>(api::display::objectOfAtom(files->getUintProperty(0)))->get_url());
    }),
        0)
        << lastMessage;
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(first, "app-storage:/saves/one.txt");
}

// The backup-exclusion flag is a "user." extended attribute; a wish given before the folder
// exists is put on it when it is made.
TEST_F(ScriptFiles, TheBackupFlagReachesTheFolderOnceMade)
{
    bool before = true, after = false;
    ASSERT_EQ(errorOf([&] {
        // Setting the flag must not create the folder, which is why its existence is looked up
        // between the two calls.
        FileObject* folder = file(path("kept"));
        folder->set_preventBackup(true);
        before = fs::exists(at("kept"));
        folder->createDirectory();
        after = folder->get_preventBackup();
    }),
        0)
        << lastMessage;
    EXPECT_FALSE(before);
    EXPECT_TRUE(after);
    char names[1024];
    // Reading the flag back from the same object does not prove that it reached the disk, so the
    // attributes are listed directly. The call fills the buffer with names one after another, each
    // ended by a zero byte, so the text begins with the first name.
    ssize_t length = ::listxattr(path("kept"), names, sizeof(names));
    if (length < 0 && errno == ENOTSUP)
        GTEST_SKIP() << "the temporary folder's file system keeps no extended attributes";
    // Zero would mean that the folder carries no attribute at all; any failure other than ENOTSUP
    // also ends here.
    ASSERT_GT(length, 0);
    EXPECT_EQ(std::string(names, size_t(length)).rfind("user.", 0), 0u);
}

TEST_F(ScriptFiles, AsynchronousOperationsReportOnThePlayersThread)
{
    scripts.load(core);
    // Holds the File from one script entry to the next. The reference added in the entry is
    // released only after the event was traced.
    pondrak::ScriptObject* kept = nullptr;
    struct Case {
        const char* what;
        const char* path;
        std::function<void(FileObject*)> start;
        const char* listener;
        const char* type;
        std::string traced;
    };
    // Failures arrive as "ioError" events with the number in the traced line, not as thrown
    // errors. Listing "work" gives 2 because deleting "b.txt" in the first case leaves "a.txt" and
    // the empty "sub". Listing a file gives an empty listing here, while the synchronous call
    // throws 3007.
    const Case cases[] = {
        { "delete", "work/sub/b.txt", [](FileObject* f) { f->deleteFileAsync(); }, "onFileEvent", "complete", "complete" },
        { "delete a missing file", "work/none", [](FileObject* f) { f->deleteFileAsync(); }, "onFileError", "ioError",
            "ioError 3003" },
        { "copy onto its folder", "work/a.txt", [this](FileObject* f) { f->copyToAsync(file(path("work")), true); },
            "onFileError", "ioError", "ioError 3014" },
        { "list a folder", "work", [](FileObject* f) { f->getDirectoryListingAsync(); }, "onFileListing",
            "directoryListing", "directoryListing 2" },
        { "list a file", "work/a.txt", [](FileObject* f) { f->getDirectoryListingAsync(); }, "onFileListing",
            "directoryListing", "directoryListing 0" },
        { "list a missing folder", "work/none", [](FileObject* f) { f->getDirectoryListingAsync(); }, "onFileError",
            "ioError", "ioError 3003" },
    };
    for (const Case& c : cases) {
        int32_t second = 0;
        ASSERT_EQ(errorOf([&] {
            FileObject* made = file(path(c.path));
            kept = made;
            kept->incrementRef();
            core->events().addListener(made, core->internStringLatin1(c.type), scripts.function(core, c.listener), false, 0, false);
            c.start(made);
        }),
            0)
            << c.what << ": " << lastMessage;
        // A second operation while one is pending is refused.
        second = errorOf([&] { static_cast<FileObject*>(kept)->deleteFileAsync(); });
        // This does not depend on how fast the worker is: the completion is delivered by the
        // player's messages, which the test processes only in the next line.
        EXPECT_EQ(second, 2037) << c.what;
        deliverUntilTraced(1);
        ASSERT_FALSE(platform.traceLines.empty()) << c.what;
        EXPECT_EQ(platform.traceLines.back(), c.traced) << c.what;
        kept->decrementRef();
    }
    EXPECT_FALSE(fs::exists(at("work/sub/b.txt")));

    // Cancelled at once: no event arrives, whatever became of the file.
    size_t traced = platform.traceLines.size();
    // Whether the cancelled deletion still removed the file is not known, so the second one may
    // end in "complete" or "ioError". Listening for both with the same function gives one traced
    // line either way. The second start would throw 2037 if cancelling had left the first
    // operation pending.
    ASSERT_EQ(errorOf([&] {
        FileObject* made = file(path("work/a.txt"));
        for (const char* type : { "complete", "ioError" })
            core->events().addListener(made, core->internStringLatin1(type), scripts.function(core, "onFileEvent"), false, 0, false);
        made->deleteFileAsync();
        made->cancel();
        made->deleteFileAsync();
    }),
        0)
        << lastMessage;
    deliverUntilTraced(1);
    // The wait above ends at the first traced line, so a few more rounds give a late event of the
    // cancelled operation the chance to show up. The count must then have grown by exactly one.
    for (int round = 0; round < 5; ++round)
        player->processASyncMessages(1000);
    EXPECT_EQ(platform.traceLines.size(), traced + 1);
}

} // namespace
} // namespace player::testing

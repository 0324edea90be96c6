/*
 * Checks CTFileManager against real files, folders, links and FIFOs made in the fixture's work
 * folder, and its flag check and error tables directly. Most tests lay out their items with
 * writeText and mkdir, call the manager, and then compare the returned value, the code from
 * getLastError and what is left on disk. The manager keeps its last code between calls, so a test
 * clears it with setLastError(0) where an older code could hide a missing one. Cases that depend
 * on permission bits go through runUnprivileged, since root passes over those bits.
 */
#include "foundation/files/CTFile.h"
#include "foundation/files/CTFileManager.h"
#include "foundation/tests/FileTestSandbox.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <set>
#include <sys/stat.h>

namespace foundation {

using FileManager = FileTestSandbox;

// True when the path ends in the prefix and six letters or digits, as the temporary names do.
static bool isTemporaryName(const std::string& path, const std::string& prefix)
{
    // Just the last component is judged, so a full path and a bare name both work.
    size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // The length must match exactly: with "temp." the name has 11 characters. Testing it first
    // also keeps the start of the range below inside the string.
    if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0)
        return false;
    return std::all_of(name.begin() + prefix.size(), name.end(), [](char c) { return std::isalnum(c); });
}

TEST(CTFileManagerFlags, OpenFlagValidity)
{
    struct Case {
        uint32_t flags;
        bool valid;
    };
    // The rows show the rule: at least one of the two lowest bits must be set, the bits from 0x10
    // to 0x80 also need 0x02, and a bit such as 0x04 or 0x100 spoils an otherwise valid value.
    static const Case cases[] = {
        { 0x00, false },
        { 0x01, true },
        { 0x02, true },
        { 0x03, true },
        { 0x10, false },
        { 0x11, false },
        { 0x12, true },
        { 0x21, false },
        { 0x41, false },
        { 0x81, false },
        { 0x72, true },
        { 0x52, true },
        { 0x93, true },
        { 0xF3, true },
        { 0x06, false },
        { 0x103, false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(CTFileManager::isValidOpenFlags(c.flags), c.valid) << std::hex << c.flags;
}

TEST(CTFileManagerErrors, ErrnoAndFrameworkCodesMapToFileErrors)
{
    struct Case {
        int errnoValue;
        int code;
    };
    // Several errno values can share a code, as the three that give 3000 do. EIO and EISDIR have
    // no code of their own and give 2038.
    static const Case errnoCases[] = {
        { EPERM, 3006 },
        { ENOENT, 3003 },
        { EACCES, 3001 },
        { EBUSY, 3013 },
        { EEXIST, 3011 },
        { ENOTDIR, 3007 },
        { EINVAL, 3000 },
        { ELOOP, 3000 },
        { ENAMETOOLONG, 3000 },
        { ENOSPC, 3004 },
        { EDQUOT, 3004 },
        { EROFS, 3008 },
        { ENOTEMPTY, 3010 },
        { EIO, 2038 },
        { EISDIR, 2038 },
    };
    for (const Case& c : errnoCases)
        EXPECT_EQ(CTFileManager::errorCodeFromErrno(c.errnoValue), c.code) << c.errnoValue;

    // The errnoValue field holds a Cocoa error number in these rows. Pairs such as 257 and 513, or
    // 258 and 514, end in the same code.
    static const Case cocoaCases[] = {
        { 4, 3003 },
        { 260, 3003 },
        { 255, 3013 },
        { 257, 3001 },
        { 513, 3001 },
        { 258, 3000 },
        { 514, 3000 },
        { 640, 3004 },
        { 516, 2038 },
        { 642, 2038 },
    };
    for (const Case& c : cocoaCases)
        EXPECT_EQ(CTFileManager::errorCodeFromCocoa(c.errnoValue), c.code) << c.errnoValue;

    // The domain decides how the number is read: ENOENT gives 3003 as a Posix error, but 2038 when
    // no domain says what it is.
    PlatformFileError posix { PlatformErrorDomain::Posix, ENOENT };
    PlatformFileError noDomain { PlatformErrorDomain::None, ENOENT };
    PlatformFileError status { PlatformErrorDomain::OSStatus, -43 };
    PlatformFileError noCode { PlatformErrorDomain::Cocoa, 0 };
    // No error object and an error with code 0 both count as no error. The code is looked at
    // before the domain, or the Cocoa error below would give 2038.
    EXPECT_EQ(CTFileManager::errorCodeFromError(nullptr), 0);
    EXPECT_EQ(CTFileManager::errorCodeFromError(&noCode), 0);
    EXPECT_EQ(CTFileManager::errorCodeFromError(&posix), 3003);
    EXPECT_EQ(CTFileManager::errorCodeFromError(&noDomain), 2038);
    EXPECT_EQ(CTFileManager::errorCodeFromError(&status), 2038);
}

// Each row fails for real and must leave its code in the manager or the file.
TEST_F(FileManager, RealFailuresLeaveTheirCodes)
{
    // The items are shared by the rows below, so a row that changed one would affect those after
    // it.
    writeText(at("file"), "x");
    ::mkdir(at("full").c_str(), 0755);
    writeText(at("full/inner"), "x");
    ::mkdir(at("folder").c_str(), 0755);
    ::mkdir(at("locked").c_str(), 0755);
    writeText(at("locked/in-the-way"), "x");
    // Mode 0000 takes reading away from the owner too, but not from root.
    writeText(at("secret"), "x", 0000);
    // Readable for other users, so the unprivileged copy below fails at its destination and not at
    // its source.
    writeText(at("source"), "x", 0644);
    CTFileManager& manager = m_manager;

    struct Case {
        const char* what;
        int code;
        // Makes the failing call and returns the code it left. Nothing fails while the table is
        // built; the loop calls this after clearing the old code.
        std::function<int()> fail;
    };
    const Case cases[] = {
        { "reading a link that is a file", 3000,
            [&] {
                GlimtFileString target;
                EXPECT_FALSE(manager.readSymbolicLink(path(at("file")), target));
                return manager.getLastError();
            } },
        { "deleting a name too long for the file system", 3000,
            [&] {
                // File systems commonly allow 255 bytes in a name, so 300 end in ENAMETOOLONG and
                // its code 3000.
                EXPECT_FALSE(manager.deleteFile(path(at(std::string(300, 'n')))));
                return manager.getLastError();
            } },
        { "opening an unreadable file", 3001,
            [&] {
                // Root could read the file in spite of its mode. The inner manager keeps its own
                // last code, so that code is returned as the result.
                return runUnprivileged([&] {
                    CTFileManager unprivileged;
                    EXPECT_EQ(unprivileged.openForRead(path(at("secret"))), nullptr);
                    return unprivileged.getLastError();
                });
            } },
        { "opening a missing file", 3003,
            [&] {
                EXPECT_EQ(manager.openForRead(path(at("missing"))), nullptr);
                return manager.getLastError();
            } },
        { "deleting a missing file", 3003,
            [&] {
                EXPECT_FALSE(manager.deleteFile(path(at("missing"))));
                return manager.getLastError();
            } },
        { "copying a missing source", 3003,
            [&] {
                EXPECT_FALSE(manager.copy(path(at("missing")), path(at("copy")), false));
                return manager.getLastError();
            } },
        // Only regular files open: a device, a FIFO or a socket is refused without waiting.
        { "opening a device as a file", 2038,
            [&] {
                EXPECT_EQ(manager.openFile(path("/dev/full"), kOpenWrite), nullptr);
                return manager.getLastError();
            } },
        { "opening a FIFO that has no writer", 2038,
            [&] {
                // A plain read-only open of a FIFO waits for a writer, so without the check for
                // regular files this row would hang instead of failing.
                EXPECT_EQ(::mkfifo(at("fifo").c_str(), 0600), 0);
                EXPECT_EQ(manager.openFile(path(at("fifo")), kOpenRead), nullptr);
                return manager.getLastError();
            } },
        { "opening a FIFO that has no reader", 2038,
            [&] {
                // Uses the FIFO made by the row before, so the two rows must stay in this order.
                EXPECT_EQ(manager.openFile(path(at("fifo")), kOpenWrite), nullptr);
                return manager.getLastError();
            } },
        { "opening a folder as a file", 3006,
            [&] {
                // A folder has to give 3006, although EISDIR maps to 2038 in the errno table.
                EXPECT_EQ(manager.openFileChecked(path(at("folder")), kOpenRead), nullptr);
                return manager.getLastError();
            } },
        { "deleting a folder as a file", 3006,
            [&] {
                EXPECT_FALSE(manager.deleteFile(path(at("folder"))));
                return manager.getLastError();
            } },
        { "removing a file as a folder", 3007,
            [&] {
                EXPECT_FALSE(manager.removeDirectory(path(at("file"))));
                return manager.getLastError();
            } },
        { "removing a folder with contents", 3010,
            [&] {
                EXPECT_FALSE(manager.removeDirectory(path(at("full"))));
                return manager.getLastError();
            } },
        { "making a link where a file is", 3011,
            [&] {
                // The link's target need not exist; the call fails because its own name is taken.
                EXPECT_FALSE(manager.createSymbolicLink(path("target"), path(at("file"))));
                return manager.getLastError();
            } },
        { "overwriting what cannot be removed", 3012,
            [&] {
                ::chmod(at("locked").c_str(), 0555);
                // Removing a file needs write permission on its folder, which mode 0555 takes
                // away. The result is 3012 and not the 3001 that EACCES alone would give, so a
                // caller can tell that the overwrite was the step that failed.
                return runUnprivileged([&] {
                    CTFileManager unprivileged;
                    EXPECT_FALSE(unprivileged.copy(path(at("source")), path(at("locked/in-the-way")), true));
                    return unprivileged.getLastError();
                });
            } },
        { "making a temporary folder in a missing folder", 2038,
            [&] {
                GlimtFileString made;
                // A missing parent gives 2038 here, not the 3003 that a missing file gives.
                EXPECT_FALSE(manager.createTemporaryDirectoryIn(path(at("missing")), made));
                return manager.getLastError();
            } },
        { "creating a file in a missing folder", 2038,
            [&] {
                // The same holds for creating a file: 3003 is for a missing file opened without
                // kOpenCreate.
                EXPECT_EQ(manager.openFile(path(at("missing/new")), kOpenWrite | kOpenCreate), nullptr);
                return manager.getLastError();
            } },
    };
    for (const Case& c : cases) {
        // Without this, a row whose call sets no code could pass on the code of the row before.
        manager.setLastError(0);
        EXPECT_EQ(c.fail(), c.code) << c.what;
    }
}

// A mount point cannot be removed; only a privileged process gets as far as being told so.
TEST_F(FileManager, RemovingAMountPointReportsBusy)
{
    struct stat root;
    struct stat proc;
    // When both paths lie on one device, /proc is an ordinary folder and no mount point, and the
    // test must not try to remove it.
    if (::geteuid() != 0 || ::stat("/", &root) != 0 || ::stat("/proc", &proc) != 0 || root.st_dev == proc.st_dev)
        GTEST_SKIP() << "needs a privileged process and a mounted /proc";
    EXPECT_FALSE(m_manager.removeDirectory(path("/proc")));
    // The system answers EBUSY, which maps to 3013.
    EXPECT_EQ(m_manager.getLastError(), 3013);
}

TEST_F(FileManager, OpeningFollowsTheFlags)
{
    writeText(at("ten"), "0123456789");
    // Truncating empties the file; creating makes a missing one.
    CTFile* file = m_manager.openFile(path(at("ten")), kOpenWrite | kOpenTruncate);
    ASSERT_NE(file, nullptr);
    // The opened file belongs to the caller, who deletes it before the contents are read back.
    delete file;
    EXPECT_EQ(readText(at("ten")), "");

    file = m_manager.openFile(path(at("new")), kOpenWrite | kOpenCreate);
    ASSERT_NE(file, nullptr);
    delete file;
    EXPECT_TRUE(m_manager.exists(path(at("new"))));

    // Without create a missing file stays missing.
    EXPECT_EQ(m_manager.openFile(path(at("absent")), kOpenWrite), nullptr);
    // The same missing name with kOpenCreate was made above, so the flag alone makes the
    // difference.
    EXPECT_EQ(m_manager.getLastError(), 3003);
    EXPECT_FALSE(m_manager.exists(path(at("absent"))));

    // Invalid flags open nothing and create nothing.
    EXPECT_EQ(m_manager.openFile(path(at("refused")), kOpenCreate), nullptr);
    // kOpenCreate by itself asks for neither reading nor writing, which makes the flags invalid;
    // the refusal has to come before anything is created.
    EXPECT_FALSE(m_manager.exists(path(at("refused"))));
}

TEST_F(FileManager, ReadOnlyOpenRetriesColonPathsFromTheRoot)
{
    ::mkdir(at("volume").c_str(), 0755);
    writeText(at("volume/name"), "found");
    // Dropping the first slash and turning the others into colons makes "/tmp/w/volume/name" into
    // "tmp:w:volume:name". No such file exists, so the open can succeed just by turning the colons
    // back and starting at the root.
    std::string colonPath = (m_work + "/volume/name").substr(1);
    std::replace(colonPath.begin(), colonPath.end(), '/', ':');
    CTFile* file = m_manager.openForRead(path(colonPath));
    ASSERT_NE(file, nullptr);
    // The file reports the path that was really opened, not the colon form it was asked for.
    EXPECT_EQ(text(file->getPath()), m_work + "/volume/name");
    delete file;
    // Writing never retries.
    EXPECT_EQ(m_manager.openFile(path(colonPath), kOpenWrite), nullptr);

    // Dot components would climb out of a folder; such names are not retried.
    ::mkdir(at("volume/inner").c_str(), 0755);
    // Once resolved, this names volume/name, which exists. The open would therefore succeed if the
    // retry let dot components through.
    std::string climbing = (m_work + "/volume/inner/../name").substr(1);
    std::replace(climbing.begin(), climbing.end(), '/', ':');
    EXPECT_EQ(m_manager.openForRead(path(climbing)), nullptr);
    // A refused retry leaves the code of the first attempt, a missing file.
    EXPECT_EQ(m_manager.getLastError(), 3003);
}

TEST_F(FileManager, CopyAndMoveWithAndWithoutOverwrite)
{
    writeText(at("a"), "first");
    writeText(at("b"), "second");
    ::mkdir(at("dir").c_str(), 0755);
    writeText(at("dir/inner"), "inner");
    ::mkdir(at("target").c_str(), 0755);
    writeText(at("target/old"), "old");

    // Without overwrite an existing destination is left alone.
    EXPECT_FALSE(m_manager.copy(path(at("a")), path(at("b")), false));
    EXPECT_EQ(readText(at("b")), "second");
    EXPECT_FALSE(m_manager.move(path(at("a")), path(at("b")), false));
    // The refused move must leave its source in place as well.
    EXPECT_EQ(readText(at("a")), "first");

    EXPECT_TRUE(m_manager.copy(path(at("a")), path(at("b")), true));
    EXPECT_EQ(readText(at("b")), "first");
    EXPECT_EQ(readText(at("a")), "first");

    // A folder in the way goes, with its contents, before the copy lands.
    EXPECT_TRUE(m_manager.copy(path(at("dir")), path(at("target")), true));
    // The folder is replaced and not merged: the new file is there and the old one is gone.
    EXPECT_EQ(readText(at("target/inner")), "inner");
    EXPECT_FALSE(m_manager.exists(path(at("target/old"))));

    // Missing parent folders are made.
    EXPECT_TRUE(m_manager.move(path(at("b")), path(at("new/deeper/b")), false));
    EXPECT_EQ(readText(at("new/deeper/b")), "first");
    EXPECT_FALSE(m_manager.exists(path(at("b"))));

    // The kinds may differ: here a folder takes the place of a file.
    EXPECT_TRUE(m_manager.move(path(at("dir")), path(at("a")), true));
    EXPECT_TRUE(m_manager.isDirectory(path(at("a"))));
    EXPECT_EQ(readText(at("a/inner")), "inner");

    // Empty paths are refused without a code.
    m_manager.setLastError(0);
    // Either path being empty is enough for a refusal, whatever the overwrite flag says.
    EXPECT_FALSE(m_manager.copy(path(""), path(at("x")), true));
    EXPECT_FALSE(m_manager.move(path(at("a")), path(""), true));
    EXPECT_EQ(m_manager.getLastError(), 0);
}

TEST_F(FileManager, OverwriteRemovesALinkNotTheFolderItPointsTo)
{
    ::mkdir(at("kept").c_str(), 0755);
    writeText(at("kept/file"), "kept");
    // The link leads to a folder with contents, so an overwrite that followed it would either
    // delete kept/file or put the copy inside the folder.
    ASSERT_EQ(::symlink(at("kept").c_str(), at("link").c_str()), 0);
    writeText(at("source"), "source");
    EXPECT_TRUE(m_manager.copy(path(at("source")), path(at("link")), true));
    // The name now holds the copy itself.
    EXPECT_EQ(readText(at("link")), "source");
    EXPECT_EQ(readText(at("kept/file")), "kept");
}

TEST_F(FileManager, TemporaryNames)
{
    GlimtFileString file;
    ASSERT_TRUE(m_manager.createTemporaryFile(file));
    EXPECT_TRUE(isTemporaryName(text(file), "GlimtTmp.")) << text(file);
    // Searching backwards from position 0 can match at the very start and nowhere else, so this
    // asks whether the path begins with the temporary folder.
    EXPECT_EQ(text(file).rfind(PlatformSandbox::temporaryDirectory() + "/", 0), 0u);
    struct stat status;
    ASSERT_EQ(::stat(text(file).c_str(), &status), 0);
    EXPECT_TRUE(S_ISREG(status.st_mode));
    // Others may read the file: the mode is wider than the 0600 that mkstemp gives.
    EXPECT_EQ(status.st_mode & 0777, 0644u);

    GlimtFileString folder;
    ASSERT_TRUE(m_manager.createTemporaryDirectory(folder));
    EXPECT_TRUE(isTemporaryName(text(folder), "GlimtTmp.")) << text(folder);
    ASSERT_EQ(::stat(text(folder).c_str(), &status), 0);
    EXPECT_TRUE(S_ISDIR(status.st_mode));
    // Likewise wider than the 0700 of mkdtemp.
    EXPECT_EQ(status.st_mode & 0777, 0755u);
    EXPECT_NE(text(file), text(folder));

    // createTemporaryFileIn makes its folder; createTemporaryDirectoryIn does not.
    GlimtFileString inside;
    ASSERT_TRUE(m_manager.createTemporaryFileIn(path(at("made/here")), inside));
    EXPECT_EQ(text(inside).rfind(at("made/here/GlimtTmp."), 0), 0u);
    // The failed call gets the same output string as the one before, so just its return value is
    // checked.
    EXPECT_FALSE(m_manager.createTemporaryDirectoryIn(path(at("not/made")), inside));

    GlimtFileString bare;
    ASSERT_TRUE(m_manager.makeTemporaryName(bare));
    EXPECT_TRUE(isTemporaryName(text(bare), "temp.")) << text(bare);
    // In spite of its name, makeTemporaryName leaves an item behind under the name it returns.
    EXPECT_TRUE(m_manager.exists(bare));
}

TEST_F(FileManager, TemporaryFileIsRemovedOnClose)
{
    CTFile* file = m_manager.openTemporaryFile();
    ASSERT_NE(file, nullptr);
    // Copied out because the path must outlive the file object, which is deleted before the last
    // check.
    std::string where = text(file->getPath());
    EXPECT_TRUE(file->write("scratch", 7));
    EXPECT_TRUE(m_manager.exists(path(where)));
    delete file;
    // Deleting the object closes the file and takes it off the disk, written data included.
    EXPECT_FALSE(m_manager.exists(path(where)));
}

TEST_F(FileManager, PathAndURLConversion)
{
    ::mkdir(at("folder").c_str(), 0755);
    struct Case {
        const char* path;
        const char* url;
    };
    // Encoded by Python's urllib with the same refused characters (make_file_url_table.py).
    static const Case toURL[] = {
#include "FileURLTable.inc"
    };
    for (const Case& c : toURL) {
        GlimtFileString url;
        EXPECT_TRUE(m_manager.pathToFileURL(path(c.path), url));
        EXPECT_EQ(text(url), c.url) << c.path;
    }

    GlimtFileString home;
    m_manager.pathToFileURL(path("~/notes"), home);
    // The "~" is replaced by the home folder before the path becomes a URL.
    EXPECT_EQ(text(home), "file://" + PlatformSandbox::homeDirectory() + "/notes");

    // The platform's file URL of a folder loses its final "/", except for the root.
    GlimtFileString url;
    m_manager.pathToFileURLString(path(at("folder")), url);
    EXPECT_EQ(text(url), "file://" + at("folder"));
    m_manager.pathToFileURLString(path("/"), url);
    EXPECT_EQ(text(url), "file:///");
    m_manager.pathToFileURLString(path("/a b/[x]"), url);
    EXPECT_EQ(text(url), "file:///a%20b/%5Bx%5D");

    // The fields change roles in this table: path holds the URL that goes in and url the file path
    // expected back. The rows show that "?", "#" and a bare space are taken as parts of the name,
    // and that a final "/" is dropped.
    static const Case toPath[] = {
        { "file:///a/b.txt", "/a/b.txt" },
        { "file:///a%20b/c", "/a b/c" },
        { "file:///a b/c#d", "/a b/c#d" },
        { "file:///q?x=1", "/q?x=1" },
        { "file:///dir/", "/dir" },
        { "file:///caf%C3%A9", "/caf\xC3\xA9" },
    };
    for (const Case& c : toPath) {
        GlimtFileString converted;
        EXPECT_TRUE(m_manager.urlToFilePath(path(c.path), converted)) << c.path;
        EXPECT_EQ(text(converted), c.url) << c.path;
    }
    GlimtFileString refused;
    // %FF decodes to a byte that cannot occur in UTF-8, and %2 is an escape cut short. Both fail
    // the whole conversion instead of passing through as they are.
    EXPECT_FALSE(m_manager.urlToFilePath(path("file:///bad%FF"), refused));
    EXPECT_FALSE(m_manager.urlToFilePath(path("file:///bad%2"), refused));

    GlimtFileString withQuery;
    // The query and the fragment stay in the path as written.
    EXPECT_TRUE(m_manager.urlToPathAllowingQuery(path("file:///q?x=1#f"), withQuery));
    EXPECT_EQ(text(withQuery), "/q?x=1#f");
    EXPECT_TRUE(m_manager.urlToPathAllowingQuery(path("file:///a%20b"), withQuery));
    EXPECT_EQ(text(withQuery), "/a b");
}

TEST_F(FileManager, ListingIsOneLevelDeepWithComposedNames)
{
    CTDirectoryEntry entry;
    ::mkdir(at("empty").c_str(), 0755);
    // An empty folder and a missing one both give null, so the result does not tell them apart,
    // and there is no enumerator to close.
    EXPECT_EQ(m_manager.findFirst(path(at("empty")), entry), nullptr);
    EXPECT_EQ(m_manager.findFirst(path(at("missing")), entry), nullptr);

    ::mkdir(at("list").c_str(), 0755);
    ::mkdir(at("list/sub").c_str(), 0755);
    writeText(at("list/sub/hidden-inside"), "x");
    writeText(at("list/file"), "x");
    // The name is written as "e" followed by the combining accent U+0301. The listing has to
    // return the single character U+00E9, the bytes C3 A9 in the expected set.
    writeText(at("list/Cafe\xCC\x81"), "x");
    writeText(at("list/.dot"), "x");

    // A set, because a folder's listing has no fixed order.
    std::set<std::pair<std::string, int>> seen;
    CTDirectoryEnumerator* enumerator = m_manager.findFirst(path(at("list")), entry);
    ASSERT_NE(enumerator, nullptr);
    // findFirst has already filled the first entry, so the body runs before findNext is asked; a
    // while loop would lose that entry. The insert fails on a name that comes up twice.
    do
        EXPECT_TRUE(seen.insert({ text(entry.name), entry.isDirectory }).second) << text(entry.name);
    while (m_manager.findNext(enumerator, entry));
    EXPECT_TRUE(m_manager.findClose(enumerator));

    // The file inside sub is missing because the listing does not descend. Names starting with a
    // dot are listed, but "." and ".." are not.
    std::set<std::pair<std::string, int>> expected {
        { "sub", 1 },
        { "file", 0 },
        { "Caf\xC3\xA9", 0 },
        { ".dot", 0 },
    };
    EXPECT_EQ(seen, expected);

    // The list of roots has a single entry, delivered by the first call. Its enumerator is closed
    // with findClose like that of a folder.
    CTDirectoryEnumerator* roots = m_manager.listRoots(entry);
    EXPECT_EQ(text(entry.name), "/");
    EXPECT_EQ(entry.isDirectory, 1);
    EXPECT_FALSE(m_manager.findNext(roots, entry));
    m_manager.findClose(roots);
}

TEST_F(FileManager, CreateDirectoryWalksThePathAndInheritsPermissions)
{
    ::mkdir(at("top").c_str(), 0755);
    ::chmod(at("top").c_str(), 0710);
    // Two levels are missing. The first takes its mode from top and the second from the first, so
    // 0710 is handed down to the leaf.
    EXPECT_TRUE(m_manager.createDirectory(path(at("top/middle/leaf"))));
    struct stat status;
    ASSERT_EQ(::stat(at("top/middle").c_str(), &status), 0);
    // The mask 07777 takes in the set-id and sticky bits, so an extra one would fail the
    // comparison too.
    EXPECT_EQ(status.st_mode & 07777, 0710u);
    ASSERT_EQ(::stat(at("top/middle/leaf").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0710u);

    writeText(at("plain"), "x");
    // A file in the middle of the path stops the walk, and a file at its end is not taken for a
    // folder.
    EXPECT_FALSE(m_manager.createDirectory(path(at("plain/middle/leaf"))));
    EXPECT_FALSE(m_manager.createDirectory(path(at("plain"))));
    // An existing folder counts as success, so callers need not check for it first.
    EXPECT_TRUE(m_manager.createDirectory(path(at("top"))));
    EXPECT_FALSE(m_manager.createDirectory(path("")));
}

TEST_F(FileManager, RemoveDirectoryLeavesContentsAndUnlinksLinks)
{
    ::mkdir(at("empty").c_str(), 0755);
    EXPECT_TRUE(m_manager.removeDirectory(path(at("empty"))));
    EXPECT_FALSE(m_manager.exists(path(at("empty"))));

    ::mkdir(at("caf\xC3\xA9").c_str(), 0755);
    writeText(at("caf\xC3\xA9/x"), "x");
    // The non-ASCII name has to reach the file system intact, or the code would be 3003 for a
    // missing folder and not 3010.
    EXPECT_FALSE(m_manager.removeDirectory(path(at("caf\xC3\xA9"))));
    EXPECT_EQ(m_manager.getLastError(), 3010);
    EXPECT_TRUE(m_manager.exists(path(at("caf\xC3\xA9/x"))));

    ::mkdir(at("kept").c_str(), 0755);
    writeText(at("kept/x"), "x");
    ::symlink(at("kept").c_str(), at("link").c_str());
    // A plain rmdir refuses a link, even one that leads to a folder, so the link has to be
    // recognized and unlinked.
    EXPECT_TRUE(m_manager.removeDirectory(path(at("link"))));
    EXPECT_FALSE(m_manager.isSymbolicLink(path(at("link"))));
    EXPECT_TRUE(m_manager.exists(path(at("kept/x"))));
}

TEST_F(FileManager, DeleteAnyAndRemoveItem)
{
    ::mkdir(at("tree").c_str(), 0755);
    writeText(at("tree/leaf"), "x");
    writeText(at("file"), "x");
    // One call serves both kinds: a folder goes with its contents, a file by itself.
    EXPECT_TRUE(m_manager.deleteAny(path(at("tree"))));
    EXPECT_TRUE(m_manager.deleteAny(path(at("file"))));
    EXPECT_FALSE(m_manager.deleteAny(path(at("tree"))));
    EXPECT_EQ(m_manager.getLastError(), 3003);
    // Needed because deleteAny has just left 3003, the very code expected next.
    m_manager.setLastError(0);
    EXPECT_FALSE(m_manager.removeItem(path(at("file"))));
    EXPECT_EQ(m_manager.getLastError(), 3003);
}

TEST_F(FileManager, RenameKeepsBareNamesInTheSourceFolder)
{
    ::mkdir(at("folder").c_str(), 0755);
    writeText(at("folder/old"), "x");
    // The new name comes first and the existing path second. A name without a slash is taken
    // relative to the folder of the old path, not to the current folder.
    EXPECT_TRUE(m_manager.rename(path("new"), path(at("folder/old"))));
    EXPECT_TRUE(m_manager.exists(path(at("folder/new"))));

    // A bare name may not climb out of the folder.
    for (const char* escape : { "..", "." }) {
        m_manager.setLastError(0);
        // "." would name the folder itself and ".." the one above it, so neither can be the new
        // name of a file.
        EXPECT_FALSE(m_manager.rename(path(escape), path(at("folder/new")))) << escape;
        EXPECT_EQ(m_manager.getLastError(), 3000) << escape;
    }
    EXPECT_TRUE(m_manager.exists(path(at("folder/new"))));
    EXPECT_FALSE(m_manager.rename(path(""), path(at("folder/new"))));
}

TEST_F(FileManager, AccessReflectsPermissions)
{
    writeText(at("both"), "x", 0666);
    writeText(at("readonly"), "x", 0444);
    writeText(at("writeonly"), "x", 0222);
    // The answer is a sum of bits, 2 for reading and 1 for writing, so 3 means both and 0 also
    // covers a missing file.
    EXPECT_EQ(m_manager.getAccess(path(at("missing"))), 0);
    EXPECT_EQ(m_manager.getAccess(path(at("both"))), 3);
    // Root may read and write in spite of the mode, so these two answers need a process without
    // privileges.
    EXPECT_EQ(runUnprivileged([&] { return CTFileManager().getAccess(path(at("readonly"))); }), 2);
    EXPECT_EQ(runUnprivileged([&] { return CTFileManager().getAccess(path(at("writeonly"))); }), 1);
}

TEST_F(FileManager, QuestionsAboutPaths)
{
    writeText(at("file"), "12345");
    writeText(at(".hidden"), "x");
    ::mkdir(at("folder").c_str(), 0755);

    // Starts at a value no file has, so an output left unset would be noticed.
    int64_t size = -1;
    EXPECT_TRUE(m_manager.getFileSize(path(at("file")), size));
    EXPECT_EQ(size, 5);
    // getSizeOrZero succeeds for a folder and reports 0.
    EXPECT_TRUE(m_manager.getSizeOrZero(path(at("folder")), size));
    EXPECT_EQ(size, 0);
    EXPECT_TRUE(m_manager.getSizeOrZero(path(at("file")), size));
    EXPECT_EQ(size, 5);
    EXPECT_FALSE(m_manager.getFileSize(path(at("missing")), size));

    EXPECT_TRUE(m_manager.isHidden(path(at(".hidden"))));
    EXPECT_FALSE(m_manager.isHidden(path(at("file"))));
    m_manager.setLastError(0);
    // The leading dot alone does not make a path hidden; the item must exist, and a missing one
    // leaves 3003.
    EXPECT_FALSE(m_manager.isHidden(path(at(".missing"))));
    EXPECT_EQ(m_manager.getLastError(), 3003);

    double created = 0;
    double modified = 0;
    EXPECT_TRUE(m_manager.getFileDates(path(at("file")), created, modified));
    // The bound fits milliseconds since 1970. The same moment in seconds would be near 1.6e9 and
    // fail.
    EXPECT_GT(modified, 1.6e12);
    EXPECT_GT(created, 1.6e12);
    EXPECT_FALSE(m_manager.getFileDates(path(at("missing")), created, modified));

    double freeBytes = 0;
    double totalBytes = 0;
    EXPECT_TRUE(m_manager.getVolumeSpace(path(m_work), freeBytes, totalBytes));
    EXPECT_GT(totalBytes, 0);
    EXPECT_LE(freeBytes, totalBytes);
}

TEST_F(FileManager, SymbolicLinksAndCanonicalPaths)
{
    // Long enough to show up a target cut off by a small fixed buffer. The target does not have to
    // exist, and its length is no obstacle to making the link.
    std::string longTarget = "/" + std::string(1500, 'l');
    ASSERT_TRUE(m_manager.createSymbolicLink(path(longTarget), path(at("long"))));
    GlimtFileString target;
    ASSERT_TRUE(m_manager.readSymbolicLink(path(at("long")), target));
    EXPECT_EQ(text(target), longTarget);
    EXPECT_TRUE(m_manager.isSymbolicLink(path(at("long"))));

    ::mkdir(at("Mixed").c_str(), 0755);
    writeText(at("Mixed/File.TXT"), "x");
    // The path is replaced in place. The "./" disappears and the letters take the case stored on
    // disk, so "mixed/./file.txt" becomes "Mixed/File.TXT".
    GlimtFileString canonical = path(at("mixed/./file.txt"));
    ASSERT_TRUE(m_manager.canonicalizePath(canonical));
    EXPECT_EQ(text(canonical), at("Mixed/File.TXT"));

    GlimtFileString absent = path(at("Mixed/none"));
    // A last component that matches nothing makes the whole call fail.
    EXPECT_FALSE(m_manager.canonicalizePath(absent));

    // A relative target counts from the folder that holds the link, not from the current folder.
    ASSERT_TRUE(m_manager.createSymbolicLink(path("Mixed/File.TXT"), path(at("relative"))));
    GlimtFileString resolved = path(at("relative"));
    ASSERT_TRUE(m_manager.canonicalizePath(resolved));
    EXPECT_EQ(text(resolved), at("Mixed/File.TXT"));
}

TEST_F(FileManager, StandardFoldersLieInTheSandbox)
{
    std::string root = PlatformSandbox::root();
    GlimtFileString folder;
    using Getter = bool (CTFileManager::*)(GlimtFileString&);
    // Pairs a pointer to a member function with the folder it should report, so one loop can run
    // the getters on the same manager.
    struct Case {
        Getter get;
        std::string expected;
    };
    // getCachesDirectory and getCacheDirectory differ by a few letters but lead to different
    // places: Library/Caches and a folder below tmp.
    const Case cases[] = {
        { &CTFileManager::getHomeDirectory, root },
        { &CTFileManager::getDocumentsDirectory, root + "/Documents" },
        { &CTFileManager::getDesktopDirectory, root + "/Desktop" },
        { &CTFileManager::getApplicationSupportDirectory, root + "/Library/Application Support" },
        { &CTFileManager::getCachesDirectory, root + "/Library/Caches" },
        { &CTFileManager::getTemporaryDirectory, root + "/tmp" },
        { &CTFileManager::getCacheDirectory, root + "/tmp/.korva/Glimt_Player" },
        { &CTFileManager::getLogDirectory, root + "/Documents/Logs" },
        { &CTFileManager::getApplicationDirectory, root + "/Glimt.app" },
    };
    for (const Case& c : cases) {
        EXPECT_TRUE((m_manager.*c.get)(folder)) << c.expected;
        EXPECT_EQ(text(folder), c.expected);
    }
    // The log folder must also exist by the time its path has been handed out.
    EXPECT_TRUE(m_manager.isDirectory(path(root + "/Documents/Logs")));
}

TEST_F(FileManager, InitialContentAliasLinksTheMainMovie)
{
    // The executable is named Lab, the content string ends in Lab and Lab.zkt lies in the work
    // folder. Asking for a file in the absent folder Lab then makes a link of that name.
    PlatformSandbox::setExecutableName("Lab");
    PlatformSandbox::setInfoString("CTInitialWindowContent", "content/Lab");
    writeText(at("Lab.zkt"), "movie");
    EXPECT_TRUE(m_manager.linkInitialContentAlias(path(at("Lab/store.sol"))));
    EXPECT_TRUE(m_manager.isSymbolicLink(path(at("Lab"))));
    // An existing folder, another name or a missing movie link nothing.
    EXPECT_FALSE(m_manager.linkInitialContentAlias(path(at("Lab/store.sol"))));
    EXPECT_FALSE(m_manager.linkInitialContentAlias(path(at("Other/store.sol"))));
    // With these names there is no movie in the work folder to link to.
    PlatformSandbox::setExecutableName("Missing");
    PlatformSandbox::setInfoString("CTInitialWindowContent", "Elsewhere");
    EXPECT_FALSE(m_manager.linkInitialContentAlias(path(at("Elsewhere/store.sol"))));
}

TEST_F(FileManager, BackupExclusionIsKeptWithTheFile)
{
    writeText(at("kept"), "x");
    EXPECT_FALSE(m_manager.isExcludedFromBackup(path(at("kept"))));
    // The first change doubles as a probe: where the file system cannot store the mark, the rest
    // of the test has nothing to check.
    if (!m_manager.setExcludedFromBackup(path(at("kept")), true))
        GTEST_SKIP() << "the file system keeps no extended attributes";
    EXPECT_TRUE(m_manager.isExcludedFromBackup(path(at("kept"))));
    // Taking the mark off succeeds too, and the file then reads as it did at the start.
    EXPECT_TRUE(m_manager.setExcludedFromBackup(path(at("kept")), false));
    EXPECT_FALSE(m_manager.isExcludedFromBackup(path(at("kept"))));
    EXPECT_FALSE(m_manager.setExcludedFromBackup(path(at("missing")), true));
}

TEST_F(FileManager, StandardErrorCanBeRedirectedToAFile)
{
    writeText(at("log.txt"), "earlier\n");
    // The redirection lasts for the process, so it runs in a child of its own.
    auto redirectAndWrite = [&](bool truncate) {
        pid_t child = ::fork();
        // The child leaves through _exit on each path, so it does not go on to run the remaining
        // tests or the exit handlers it shares with the parent.
        if (child == 0) {
            CTFileManager manager;
            // A path that cannot be opened leaves standard error working.
            if (manager.redirectStandardError(path(at("missing/log.txt")), true))
                ::_exit(2);
            // F_GETFD fails on a closed descriptor, so this catches a failed redirection that had
            // already closed standard error.
            if (::fcntl(STDERR_FILENO, F_GETFD) == -1)
                ::_exit(3);
            bool redirected = manager.redirectStandardError(path(at("log.txt")), truncate);
            std::fputs("written\n", stderr);
            // _exit does not flush stdio, so text still in a buffer would be lost.
            std::fflush(stderr);
            ::_exit(redirected ? 0 : 1);
        }
        // WIFEXITED does not take -1 for a normal exit, so a wait that fails counts as a failure.
        int status = -1;
        ::waitpid(child, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    };
    // The order matters: the first run must find the earlier line and add to it, and the second
    // must clear what the first one left.
    ASSERT_TRUE(redirectAndWrite(false));
    EXPECT_EQ(readText(at("log.txt")), "earlier\nwritten\n");
    ASSERT_TRUE(redirectAndWrite(true));
    EXPECT_EQ(readText(at("log.txt")), "written\n");
}

TEST_F(FileManager, CopyAndMoveRefuseToOverlapTheirSource)
{
    ::mkdir(at("dir").c_str(), 0755);
    writeText(at("dir/file"), "kept");
    ::mkdir(at("dir/sub").c_str(), 0755);
    // Gives dir a second name, so that some of the overlaps below cannot be found by comparing the
    // paths as text.
    ASSERT_EQ(::symlink(at("dir").c_str(), at("alias").c_str()), 0);
    struct Case {
        const char* source;
        const char* destination;
    };
    // The first three rows name the source itself in different ways. In the next two the
    // destination holds the source, so clearing the way would delete it. In the last two the
    // destination lies inside the folder being copied or moved.
    static const Case cases[] = {
        { "dir/file", "dir/file" },
        { "dir/file", "dir/./file" },
        { "dir/file", "alias/file" },
        { "dir/file", "dir" },
        { "dir/sub", "dir" },
        { "dir", "dir/sub/copy" },
        { "dir", "alias/copy" },
    };
    for (const Case& c : cases) {
        for (bool moving : { false, true }) {
            m_manager.setLastError(0);
            bool done = moving ? m_manager.move(path(at(c.source)), path(at(c.destination)), true)
                               : m_manager.copy(path(at(c.source)), path(at(c.destination)), true);
            EXPECT_FALSE(done) << c.source << " -> " << c.destination;
            EXPECT_EQ(m_manager.getLastError(), 3000) << c.source << " -> " << c.destination;
            // Read after each attempt, because a refusal that came after the destination was
            // cleared would already have lost the file.
            EXPECT_EQ(readText(at("dir/file")), "kept") << c.source << " -> " << c.destination;
        }
    }
    // A file beside its folder's name is no overlap.
    EXPECT_TRUE(m_manager.copy(path(at("dir/file")), path(at("dirfile")), false));
}

TEST_F(FileManager, CurrentFolderAndCreatorCodes)
{
    // The current folder belongs to the whole process, so it is saved here and put back below for
    // the tests that follow.
    std::string before = PlatformFileManager::currentDirectory();
    GlimtFileString current;
    ASSERT_EQ(::chdir(m_work.c_str()), 0);
    EXPECT_TRUE(m_manager.getCurrentDirectory(current));
    EXPECT_EQ(text(current), m_work);
    // The root stands for no folder at all: the home folder is taken instead.
    ASSERT_EQ(::chdir("/"), 0);
    EXPECT_TRUE(m_manager.getCurrentDirectory(current));
    EXPECT_EQ(text(current), PlatformSandbox::homeDirectory());
    ASSERT_EQ(::chdir(before.c_str()), 0);

    writeText(at("file"), "x");
    m_manager.setLastError(0);
    // 0 is the result both for a file without a creator code and for a missing file; just the last
    // error tells the two apart.
    EXPECT_EQ(m_manager.getCreatorCode(path(at("file"))), 0u);
    EXPECT_EQ(m_manager.getLastError(), 0);
    EXPECT_EQ(m_manager.getCreatorCode(path(at("missing"))), 0u);
    EXPECT_EQ(m_manager.getLastError(), 3003);
}

TEST_F(FileManager, ALinkNamedWithATrailingSlashIsNotFollowedIntoItsFolder)
{
    // "link/" and "link/." name the folder the link points to; the operations act on the
    // link itself and leave that folder's contents alone.
    ::mkdir(at("kept").c_str(), 0755);
    writeText(at("kept/file"), "kept");
    writeText(at("source"), "source");
    struct Case {
        const char* name;
        std::function<bool(CTFileManager&, const std::string& link)> operation;
    };
    const Case cases[] = {
        { "removeItem link/", [](CTFileManager& m, const std::string& link) { return m.removeItem(path(link + "/")); } },
        { "removeItem link/.", [](CTFileManager& m, const std::string& link) { return m.removeItem(path(link + "/.")); } },
        { "deleteAny link/", [](CTFileManager& m, const std::string& link) { return m.deleteAny(path(link + "/")); } },
        { "deleteAny link/./", [](CTFileManager& m, const std::string& link) { return m.deleteAny(path(link + "/./")); } },
        { "copy onto link/",
            [this](CTFileManager& m, const std::string& link) { return m.copy(path(at("source")), path(link + "/"), true); } },
        { "move onto link/.",
            [this](CTFileManager& m, const std::string& link) {
                // Moving uses up its source, so the row writes a file of its own and leaves the
                // shared one alone.
                writeText(at("moved"), "moved");
                return m.move(path(at("moved")), path(link + "/."), true);
            } },
    };
    for (const Case& c : cases) {
        std::string link = at("link");
        // The link is made anew for each row, since the operation before removed or replaced it.
        ASSERT_EQ(::symlink(at("kept").c_str(), link.c_str()), 0) << c.name;
        EXPECT_TRUE(c.operation(m_manager, link)) << c.name;
        EXPECT_EQ(readText(at("kept/file")), "kept") << c.name;
        std::error_code ignored;
        // Clears away the file that a copy or move leaves under the link's name, so that the next
        // symlink call finds it free. With the error code argument, a failure does not throw.
        std::filesystem::remove_all(link, ignored);
    }
}

TEST_F(FileManager, AnOverwriteThatCannotCopyKeepsTheDestination)
{
    // A FIFO cannot be copied: the copy fails after the destination was in the way.
    ASSERT_EQ(::mkfifo(at("fifo").c_str(), 0644), 0);
    writeText(at("precious"), "precious");
    ::mkdir(at("folder").c_str(), 0755);
    writeText(at("folder/inside"), "inside");
    ::mkdir(at("withFifo").c_str(), 0755);
    // Here the failure comes from inside a folder, when part of the copy may already exist.
    ASSERT_EQ(::mkfifo(at("withFifo/fifo").c_str(), 0644), 0);

    EXPECT_FALSE(m_manager.copy(path(at("fifo")), path(at("precious")), true));
    // The old contents survive, so the destination cannot have been removed before the copy was
    // complete.
    EXPECT_EQ(readText(at("precious")), "precious");
    EXPECT_FALSE(m_manager.copy(path(at("withFifo")), path(at("folder")), true));
    EXPECT_EQ(readText(at("folder/inside")), "inside");
    // Nothing of the failed copies is left beside the destinations.
    std::vector<std::string> names;
    ASSERT_TRUE(PlatformFileManager::directoryContents(m_work, names));
    // Comparing the whole listing catches a leftover under whatever name it has. The order counts
    // as well, so the names must come back sorted.
    EXPECT_EQ(names, (std::vector<std::string> { "fifo", "folder", "precious", "withFifo" }));

    // A copy that can succeed still replaces the destination, file or folder.
    writeText(at("plain"), "plain");
    EXPECT_TRUE(m_manager.copy(path(at("plain")), path(at("folder")), true));
    EXPECT_EQ(readText(at("folder")), "plain");
    // The folder that could not be copied can still be moved, FIFO included.
    EXPECT_TRUE(m_manager.move(path(at("withFifo")), path(at("precious")), true));
    EXPECT_TRUE(m_manager.isDirectory(path(at("precious"))));
    EXPECT_FALSE(m_manager.exists(path(at("withFifo"))));
}

TEST_F(FileManager, ColonPathsAndFileURLsCannotReachOutsideTheirFolder)
{
    ::mkdir(at("volume").c_str(), 0755);
    ::mkdir(at("volume/inner").c_str(), 0755);
    // This is what the climbing paths below would reach, as volume/inner/../name is the same file.
    writeText(at("volume/name"), "outside");
    // A component that holds "/.." itself climbs out once the colons become slashes.
    std::string colonPath = (m_work + "/volume").substr(1);
    std::replace(colonPath.begin(), colonPath.end(), '/', ':');
    // Split at the colons, the first tail has the component "inner/..", which is not equal to
    // "..". Looking for dot components before the colons become slashes would therefore miss it.
    for (const char* tail : { ":inner/..:name", ":inner/../name", ":inner:./../name" }) {
        m_manager.setLastError(0);
        EXPECT_EQ(m_manager.openForRead(path(colonPath + tail)), nullptr) << tail;
        EXPECT_EQ(m_manager.getLastError(), 3003) << tail;
    }

    // A NUL would cut the path short where the file system reads it.
    GlimtFileString converted;
    // Cut at the NUL, the first URL would name /etc/passwd although its text ends in ".png". The
    // rows put the NUL in the middle, at the end and at the start of the path.
    for (const char* url : { "file:///etc/passwd%00.png", "file:///a%00", "file:///%00/b" }) {
        EXPECT_FALSE(m_manager.urlToFilePath(path(url), converted)) << url;
        EXPECT_FALSE(m_manager.urlToPathAllowingQuery(path(url), converted)) << url;
    }
    // Other control characters still pass; the refusal is for the NUL byte.
    EXPECT_TRUE(m_manager.urlToFilePath(path("file:///a%01"), converted));
}

} // namespace foundation

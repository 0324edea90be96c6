// File operations in a real temporary folder: each situation gives the error number scripts
// see (3003, 3006, 3007, 3010, 3012, 3014 ...), copies and moves obey the overwrite rules and
// refuse to land on the item itself or on a folder that holds it, listings name every entry.

#include "storage/files/FileOperations.h"

#include "foundation/files/CTFileManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace storage {
namespace {

namespace fs = std::filesystem;

// Runs file operations on a small real tree and compares the returned error number with what is
// then left on disk. SetUp builds the same tree for each test and TearDown removes it with
// whatever the test added. Names are relative to root: at() makes them absolute, run() packs them
// into a request for runFileOperation, and read() fetches the outcome. The steps of one test share
// one tree, so later expectations rest on what earlier steps left behind.
class FileOperations : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the generated name over the X's, so this must be a writable array and not
        // a pointer to a literal.
        char pattern[] = "/tmp/glimt-files-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root = pattern;
        write("dir/a.txt", "alpha");
        write("dir/sub/b.txt", "beta");
        write("file.txt", "text");
        // write() can only make folders that hold a file, so the empty one is made directly.
        fs::create_directories(root + "/empty");
    }
    void TearDown() override { fs::remove_all(root); }

    void write(const std::string& relative, const std::string& text)
    {
        // An ofstream does not create folders. For "dir/sub/b.txt" this makes dir and dir/sub; for
        // "file.txt" the parent is root itself, which exists already and is accepted.
        fs::create_directories(fs::path(root + "/" + relative).parent_path());
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // an operation looks for it.
        std::ofstream(root + "/" + relative) << text;
    }
    std::string read(const std::string& relative)
    {
        std::ifstream in(root + "/" + relative);
        // A file that cannot be opened gives an empty string, so read() cannot tell a missing file
        // from an empty one.
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::string at(const std::string& relative) const { return root + "/" + relative; }

    FileOperationResult run(FileOperationKind kind, const std::string& path, const std::string& destination = {},
        bool overwrite = false, bool withContents = false, ListingOfAFile ofAFile = ListingOfAFile::Refused)
    {
        FileOperationRequest request;
        request.kind = kind;
        request.path = at(path);
        // An empty destination stays empty; at("") would turn it into root plus a slash, which
        // names a real folder.
        request.destination = destination.empty() ? std::string() : at(destination);
        request.overwrite = overwrite;
        request.withContents = withContents;
        request.listingOfAFile = ofAFile;
        return runFileOperation(manager, request);
    }

    std::string root;
    foundation::CTFileManager manager;
};

TEST_F(FileOperations, ErrorsScriptsSee)
{
    using K = FileOperationKind;
    struct Case {
        const char* what;
        K kind;
        const char* path;
        const char* destination;
        bool overwrite;
        bool withContents;
        int error;
    };
    // The rows expecting 3014 set overwrite, so the refusal cannot come from the overwrite rule
    // (3012). Moving dir/sub/b.txt onto dir, for instance, would replace the folder that holds the
    // source. Each row is refused, so the rows do not depend on their order.
    const Case cases[] = {
        { "delete a missing file", K::DeleteFile, "missing", "", false, false, 3003 },
        { "delete a folder as a file", K::DeleteFile, "empty", "", false, false, 3006 },
        { "delete a full folder", K::DeleteDirectory, "dir", "", false, false, 3010 },
        { "delete a missing folder with contents", K::DeleteDirectory, "missing", "", false, true, 3003 },
        { "copy a missing file", K::Copy, "missing", "x", false, false, 3003 },
        { "copy onto itself", K::Copy, "file.txt", "file.txt", true, false, 3014 },
        { "copy onto its folder", K::Copy, "dir/a.txt", "dir", true, false, 3014 },
        { "move onto a folder two up", K::Move, "dir/sub/b.txt", "dir", true, false, 3014 },
        { "copy onto the root", K::Copy, "dir/a.txt", "..", true, false, 3014 },
        { "copy over a file without overwrite", K::Copy, "file.txt", "dir/a.txt", false, false, 3012 },
        { "move over a folder without overwrite", K::Move, "file.txt", "empty", false, false, 3012 },
        { "list a missing folder", K::List, "missing", "", false, false, 3003 },
        { "list a file", K::List, "file.txt", "", false, false, 3007 },
        { "trash a missing item", K::Trash, "missing", "", false, false, 3003 },
    };
    for (const Case& c : cases) {
        std::string destination = c.destination;
        FileOperationRequest request;
        request.kind = c.kind;
        request.path = at(c.path);
        // In the table ".." is only a marker for the file system's root; at("..") would name the
        // folder above the test's own. The requests are built here and not by run() because that
        // destination lies outside root.
        request.destination = destination == ".." ? std::string("/") : at(destination);
        request.overwrite = c.overwrite;
        request.withContents = c.withContents;
        // The rows share this one line, so the text from the table is what tells a failing row
        // from the others.
        EXPECT_EQ(runFileOperation(manager, request).error, c.error) << c.what;
    }
    // Nothing of the refused operations changed the files.
    EXPECT_EQ(read("file.txt"), "text");
    EXPECT_EQ(read("dir/a.txt"), "alpha");
    EXPECT_EQ(read("dir/sub/b.txt"), "beta");
}

TEST_F(FileOperations, CopiesAndMovesFollowTheOverwriteRules)
{
    EXPECT_EQ(run(FileOperationKind::Copy, "file.txt", "dir/a.txt", true).error, 0);
    EXPECT_EQ(read("dir/a.txt"), "text");
    EXPECT_EQ(read("file.txt"), "text");
    // Missing parents of the destination are made.
    EXPECT_EQ(run(FileOperationKind::Copy, "dir", "new/deep/copy").error, 0);
    // This file lies two levels below the copied folder, so finding it shows that the copy went
    // down the whole tree.
    EXPECT_EQ(read("new/deep/copy/sub/b.txt"), "beta");
    // A folder replaces a file when asked to.
    EXPECT_EQ(run(FileOperationKind::Move, "new/deep/copy", "file.txt", true).error, 0);
    EXPECT_TRUE(fs::is_directory(at("file.txt")));
    EXPECT_FALSE(fs::exists(at("new/deep/copy")));
    // A folder copied into itself is refused and nothing is made.
    EXPECT_NE(run(FileOperationKind::Copy, "dir", "dir/sub/inside").error, 0);
    EXPECT_FALSE(fs::exists(at("dir/sub/inside")));
}

TEST_F(FileOperations, DeletingAndTrashing)
{
    // An empty folder goes without withContents; the full one needs it, as the 3010 row of the
    // table shows.
    EXPECT_EQ(run(FileOperationKind::DeleteDirectory, "empty").error, 0);
    EXPECT_FALSE(fs::exists(at("empty")));
    EXPECT_EQ(run(FileOperationKind::DeleteDirectory, "dir", {}, false, true).error, 0);
    EXPECT_FALSE(fs::exists(at("dir")));
    // Only the disappearance from the old place is checked, not where the item went.
    EXPECT_EQ(run(FileOperationKind::Trash, "file.txt").error, 0);
    EXPECT_FALSE(fs::exists(at("file.txt")));
}

TEST_F(FileOperations, Listings)
{
    write("dir/.hidden", "h");
    FileOperationResult listed = run(FileOperationKind::List, "dir");
    EXPECT_EQ(listed.error, 0);
    // The order of a listing is not part of what is tested, so it is sorted first; "." sorts
    // before the letters.
    std::sort(listed.names.begin(), listed.names.end());
    EXPECT_EQ(listed.names, (std::vector<std::string> { ".hidden", "a.txt", "sub" }));
    // The same path gives 3007 when a file's listing is refused. With Empty it succeeds and has no
    // names.
    FileOperationResult ofAFile = run(FileOperationKind::List, "file.txt", {}, false, false, ListingOfAFile::Empty);
    EXPECT_EQ(ofAFile.error, 0);
    EXPECT_TRUE(ofAFile.names.empty());
    EXPECT_TRUE(run(FileOperationKind::List, "empty").names.empty());
}

TEST_F(FileOperations, CreatingFolders)
{
    EXPECT_EQ(createDirectoryTree(manager, at("a/b/c")), 0);
    EXPECT_TRUE(fs::is_directory(at("a/b/c")));
    // Repeating the call on a tree that exists counts as success, so callers need not check first.
    EXPECT_EQ(createDirectoryTree(manager, at("a/b/c")), 0);
    EXPECT_NE(createDirectoryTree(manager, at("file.txt")), 0);
    // A file in the middle of the path gives 3007, the number for listing a file; a file at its
    // end only has to fail.
    EXPECT_EQ(createDirectoryTree(manager, at("file.txt/x")), 3007);
}

} // namespace
} // namespace storage

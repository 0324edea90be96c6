// The legacy FileReference (class 2204) and FileReferenceList (2205) over a stand-in of the
// player's file dialogs and transfers: the checks in front of browse, upload and download, the
// type filters, the properties of a picked file, and what the host's answers become for the
// object's listeners.

#include "legacy/natives/NativeTable.h"
#include "legacy/natives/QueryText.h"
#include "legacy/runtime/FileReferenceHost.h"
#include "legacy/tests/LegacyTestPlayer.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace legacytest {
namespace {

// A host that records what it was asked and answers as the test sets it.
class TestFileHost final : public FileReferenceHost {
public:
    bool downloadsBlocked() override { return blockDownloads; }
    bool uploadsBlocked() override { return blockUploads; }
    bool localFileReadDisabled() override { return noLocalReads; }
    bool networkingDisabled() override { return noNetworking; }
    bool userActionAllowed() override { return userAction; }
    std::string resolveURL(const std::string& url) override
    {
        return url.find(':') == std::string::npos ? "http://movie.host/" + url : url;
    }
    bool isWebURL(const std::string& resolved) override
    {
        return resolved.rfind("http:", 0) == 0 || resolved.rfind("https:", 0) == 0;
    }
    // The address alone decides, so a test gets a refusal by putting "forbidden" in it.
    bool mayLoad(const std::string& resolved) override { return resolved.find("forbidden") == std::string::npos; }
    bool browse(bool multiple, const std::vector<FileTypeFilter>& given,
        std::function<void(const std::vector<std::string>& paths)> answer) override
    {
        // A stored answer means that a dialog is still open, and a second one is refused until
        // answer() has run.
        if (chosen)
            return false;
        browsedMultiple = multiple;
        filters = given;
        chosen = std::move(answer);
        return true;
    }
    int32_t startDownload(const std::string& url, const std::string& defaultName) override
    {
        // The name follows the URL after a space, so an empty default name leaves a trailing space
        // in the record.
        downloads.push_back(url + " " + defaultName);
        return downloadAnswer;
    }
    void startUpload(const FileUploadRequest& request, const std::shared_ptr<FileUploadEvents>& events) override
    {
        uploads.push_back(request.url + " " + request.path + " " + request.fieldName + " " + request.variables);
        // Kept so that a test can play the server after the native call has returned.
        upload = events;
    }
    void cancelUpload(FileUploadEvents& events) override
    {
        // Compares identity: a cancel is recorded only when it names the upload started last.
        if (upload.get() == &events)
            cancelled.push_back("cancelled");
    }
    // The dialog's answer, once.
    void answer(const std::vector<std::string>& paths)
    {
        // Taken out and reset before the call, so that the dialog already counts as closed while
        // the answer is handled. The reset is needed because a moved-from std::function isn't sure
        // to be empty. A browse must be pending, since calling an empty function throws.
        auto told = std::move(chosen);
        chosen = nullptr;
        told(paths);
    }

    // The defaults let requests through, except that downloadAnswer 0 makes a download answer
    // false until a test sets it to 1.
    bool blockDownloads { false };
    bool blockUploads { false };
    bool noLocalReads { false };
    bool noNetworking { false };
    bool userAction { true };
    int32_t downloadAnswer { 0 };
    bool browsedMultiple { false };
    std::vector<FileTypeFilter> filters;
    std::function<void(const std::vector<std::string>&)> chosen;
    std::vector<std::string> downloads;
    std::vector<std::string> uploads;
    std::vector<std::string> cancelled;
    std::shared_ptr<FileUploadEvents> upload;
};

// What the listeners heard, one line per call: the event, then its arguments after the object.
std::vector<std::string> g_heard;
// listenTo() gives each handler its index in this table as its method number, and hear() uses that
// number to get the name back.
const char* const kEvents[] = { "onSelect", "onCancel", "onOpen", "onProgress", "onComplete", "onUploadCompleteData",
    "onHTTPError", "onIOError", "onSecurityError" };

void hear(NativeCallInfo& call)
{
    std::string line = kEvents[call.methodId];
    // Starts at 1 because the first argument is the object that sent the event.
    for (int32_t i = 1; i < call.argc; ++i)
        line += " " + textOfValue(call.player, call.args[i]);
    g_heard.push_back(line);
}

class LegacyFileReferences : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_heard.clear();
        player.setFileReferenceHost(&host);
    }
    // Only one test creates the folder; remove_all does nothing for a path that doesn't exist.
    void TearDown() override { std::filesystem::remove_all(folder); }

    // A new FileReference as content's constructor makes it, listening to itself.
    ScriptObject* fileReference()
    {
        ScriptObject* made = player.newScriptObject(0);
        // Method 200 is the constructor. It gets the new object as its argument, with no this
        // value.
        fileReferenceCall(200, nullptr, { player.object(made) });
        listenTo(made);
        return made;
    }
    // Gives the broadcaster a _listeners array with one separate object that has a handler for
    // every event in kEvents.
    void listenTo(ScriptObject* broadcaster)
    {
        ScriptObject* list = player.newScriptArray(0);
        ScriptObject* listener = player.newScriptObject(0);
        for (int64_t i = 0; i < int64_t(std::size(kEvents)); ++i)
            listener->setVariableByName(kEvents[i], player.object(player.newNativeFunction(hear, i)), 0);
        list->pushElement(player.object(listener), 0);
        broadcaster->setVariableByName("_listeners", player.object(list), 0);
    }
    ScriptAtom fileReferenceCall(int64_t method, ScriptObject* self, std::vector<ScriptAtom> args = {})
    {
        return player.invoke(fileReferenceNatives, method, self ? player.object(self) : ScriptAtom(), std::move(args));
    }
    ScriptAtom property(ScriptObject* self, const char* name) { return player.member(self, name); }
    // A file reference whose dialog picked the path.
    ScriptObject* picked(const std::string& path)
    {
        ScriptObject* file = fileReference();
        EXPECT_TRUE(fileReferenceCall(0, file).isTrue());
        // Stands for the user's choice. The path need not exist, since picking alone doesn't
        // require the file.
        host.answer({ path });
        // Drops the "onSelect" that picking caused, so the tests start from an empty log.
        g_heard.clear();
        return file;
    }
    ScriptObject* filter(const char* description, const char* extension, const char* macType = nullptr)
    {
        ScriptObject* entry = player.newScriptObject(0);
        entry->setVariableByName("description", player.string(description), 0);
        entry->setVariableByName("extension", player.string(extension), 0);
        // Left out, macType is missing from the entry, which is not the same as an empty one: the
        // empty one makes browse refuse the list.
        if (macType)
            entry->setVariableByName("macType", player.string(macType), 0);
        return entry;
    }
    ScriptObject* filterList(const std::vector<ScriptObject*>& entries)
    {
        ScriptObject* list = player.newScriptArray(0);
        for (ScriptObject* entry : entries)
            list->pushElement(player.object(entry), 0);
        return list;
    }

    TestPlayer player;
    TestFileHost host;
    // One folder per test process: the suite's shards run at once, and each test removes its
    // folder when it ends.
    std::string folder = std::filesystem::temp_directory_path().string() + "/glimt_legacy_file_references_"
        + std::to_string(::getpid());
};

TEST_F(LegacyFileReferences, WithoutTheHostBothClassesAreNotBuilt)
{
    TestPlayer bare;
    ScriptObject* object = bare.newScriptObject(0);
    bare.invoke(fileReferenceNatives, 200, ScriptAtom(), { bare.object(object) });
    bare.invoke(fileReferenceListNatives, 0, bare.object(object));
    // Each call raises one error, in the order of the calls, which is why the names can be checked
    // by index.
    ASSERT_EQ(bare.raisedErrors().size(), 2u);
    EXPECT_EQ(bare.raisedErrors()[0].number, 1001);
    EXPECT_EQ(bare.raisedErrors()[0].name, "FileReference");
    EXPECT_EQ(bare.raisedErrors()[1].name, "FileReferenceList");
}

// Nothing picked: the properties read nothing, except that with uploads and downloads both
// blocked every call answers false. postData keeps its value against an empty or "null" text.
TEST_F(LegacyFileReferences, PropertiesOfAnObjectWithoutASelection)
{
    ScriptObject* file = fileReference();
    // The kind is set by the constructor call on what was a plain object.
    EXPECT_EQ(file->kind, kKindFileReference);
    for (const char* name : { "name", "type", "size", "modificationDate", "creationDate", "creator" })
        EXPECT_EQ(property(file, name).getType(), kTypeUndefined) << name;
    EXPECT_EQ(player.text(property(file, "postData")), "");
    file->setVariableByName("postData", player.string("a=1&b=two"), 0);
    for (const char* kept : { "", "null" })
        file->setVariableByName("postData", player.string(kept), 0);
    EXPECT_EQ(player.text(property(file, "postData")), "a=1&b=two");

    host.blockUploads = host.blockDownloads = true;
    // False, not undefined: with both directions blocked, even reading a property gives a boolean.
    EXPECT_EQ(property(file, "name").getType(), kTypeBoolean);
    EXPECT_FALSE(property(file, "name").isTrue());
    // One direction is open again, so the next refusal comes from the disabled local reads, and it
    // comes before the host is asked.
    host.blockDownloads = false;
    host.noLocalReads = true;
    EXPECT_FALSE(fileReferenceCall(2, file, { player.string("http://a/b.txt") }).isTrue());
    EXPECT_TRUE(host.downloads.empty());
    EXPECT_TRUE(player.raisedErrors().empty());
}

// The picked file's name, type, size and dates come from its path.
TEST_F(LegacyFileReferences, APickedFileIsDescribedByItsPath)
{
    std::filesystem::create_directories(folder);
    std::string path = folder + "/notes.txt";
    // The stream is a temporary, closed at the end of this statement, so the 12 bytes are in the
    // file before its size is read.
    std::ofstream(path) << "twelve bytes";
    ScriptObject* file = picked(path);
    EXPECT_EQ(player.text(property(file, "name")), "notes.txt");
    EXPECT_EQ(player.text(property(file, "type")), ".txt");
    EXPECT_EQ(property(file, "size").getNumber(), 12);
    ScriptObject* modified = property(file, "modificationDate").getObject();
    ASSERT_NE(modified, nullptr);
    EXPECT_EQ(modified->kind, kKindDate);
    auto written = std::filesystem::last_write_time(path);
    // The file clock may count from another epoch than the system clock, so the file's age by its
    // own clock is added to the current system time.
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
        written - std::filesystem::file_time_type::clock::now() + std::chrono::system_clock::now().time_since_epoch());
    // The Date holds milliseconds. Two seconds of slack cover the cut to whole seconds and the two
    // clocks being read one after the other.
    EXPECT_NEAR(*static_cast<double*>(modified->nativeData()) / 1000, double(seconds.count()), 2);
    EXPECT_EQ(property(file, "creator").getType(), kTypeUndefined);
    std::filesystem::remove(path);
    // The size is read from disk each time and not kept from the moment of picking, so it goes
    // away with the file.
    EXPECT_EQ(property(file, "size").getType(), kTypeUndefined);
}

// Browse asks the dialog only with networking, uploads and a user's action allowed; a filter list
// must hold 1 to 1023 entries, each with a description and an extension, all with a Macintosh type
// or none. The dialog's answer is "onSelect" with the file picked, or "onCancel".
TEST_F(LegacyFileReferences, BrowseChecksItsFiltersAndTellsTheAnswer)
{
    ScriptObject* file = fileReference();
    struct Refusal {
        const char* name;
        // Points to the setting that the row changes; value is what makes browse refuse.
        bool TestFileHost::*setting;
        bool value;
    };
    const Refusal refusals[] = {
        { "networking none", &TestFileHost::noNetworking, true },
        { "uploads blocked", &TestFileHost::blockUploads, true },
        { "no user action", &TestFileHost::userAction, false },
    };
    for (const Refusal& r : refusals) {
        host.*r.setting = r.value;
        EXPECT_FALSE(fileReferenceCall(0, file).isTrue()) << r.name;
        // Put back, so that each row is refused for its own reason and the later calls can
        // succeed.
        host.*r.setting = !r.value;
    }
    // One entry over the limit of 1023. The same valid filter is repeated, so only the count can
    // be the reason for the refusal.
    std::vector<ScriptObject*> tooMany(1024, filter("Text", "*.txt"));
    struct FilterCase {
        const char* name;
        ScriptAtom filters;
        bool accepted;
    };
    // The Macintosh types are all or nothing: two entries with types pass and two without pass,
    // but one of each is refused, and so is an empty type.
    const FilterCase cases[] = {
        { "1024 entries", player.object(filterList(tooMany)), false },
        { "empty list", player.object(filterList({})), false },
        { "no list", player.string("*.txt"), false },
        { "empty description", player.object(filterList({ filter("", "*.txt") })), false },
        { "one Macintosh type", player.object(filterList({ filter("A", "*.a", "TEXT"), filter("B", "*.b") })), false },
        { "empty Macintosh type", player.object(filterList({ filter("A", "*.a", "") })), false },
        { "both with types", player.object(filterList({ filter("A", "*.a", "TEXT"), filter("B", "*.b", "JPEG") })), true },
        { "both without", player.object(filterList({ filter("Images", "*.jpg;*.png"), filter("Text", "*.txt") })), true },
    };
    for (const FilterCase& c : cases) {
        EXPECT_EQ(fileReferenceCall(0, file, { c.filters }).isTrue(), c.accepted) << c.name;
        // An accepted browse leaves the dialog open, and the next row would be refused for that
        // alone. An empty answer closes it.
        if (c.accepted)
            host.answer({});
    }
    // Refused lists never reach the host, so these are the filters of the last row.
    ASSERT_EQ(host.filters.size(), 2u);
    EXPECT_EQ(host.filters[0].description, "Images");
    EXPECT_EQ(host.filters[0].extension, "*.jpg;*.png");
    EXPECT_FALSE(host.browsedMultiple);

    // The accepted rows above were answered as cancelled and left their events in the log.
    g_heard.clear();
    ASSERT_TRUE(fileReferenceCall(0, file).isTrue());
    EXPECT_FALSE(fileReferenceCall(0, fileReference()).isTrue()) << "one dialog at a time";
    host.answer({});
    ASSERT_TRUE(fileReferenceCall(0, file).isTrue());
    // The name starts after the colon as well as after a slash, so this path gives "photo.jpg".
    host.answer({ "/home/lab/flask:photo.jpg" });
    EXPECT_EQ(g_heard, (std::vector<std::string> { "onCancel", "onSelect" }));
    EXPECT_EQ(player.text(property(file, "name")), "photo.jpg");
}

// Upload needs a picked file and an http or https address; the field is "Filedata" unless named
// ("null" refuses); what the host's upload tells becomes the listeners' events; a cancelled
// upload reports no failure.
TEST_F(LegacyFileReferences, UploadSendsThePickedFileAndReportsTheTransfer)
{
    ScriptObject* unpicked = fileReference();
    EXPECT_FALSE(fileReferenceCall(1, unpicked, { player.string("http://a/upload") }).isTrue());
    ScriptObject* file = picked("/data/sample.bin");
    file->setVariableByName("postData", player.string("lab=1"), 0);

    EXPECT_FALSE(fileReferenceCall(1, file, { player.string("http://a/upload"), player.string("null") }).isTrue());
    EXPECT_FALSE(fileReferenceCall(1, file, { player.string("ftp://a/upload") }).isTrue());
    EXPECT_FALSE(fileReferenceCall(1, file, { player.string("http://a/forbidden") }).isTrue());
    // Three refusals leave two events, so one of them is silent. The security error comes from the
    // address that mayLoad turns down.
    EXPECT_EQ(g_heard, (std::vector<std::string> { "onIOError", "onSecurityError securitySandboxError" }));
    EXPECT_TRUE(host.uploads.empty());

    struct Ending {
        const char* name;
        std::function<void(FileUploadEvents&)> end;
        // Just the events that follow "onOpen" and "onProgress 5 10", which every row shares.
        std::vector<std::string> heard;
    };
    // A completed upload tells "onUploadCompleteData" only if the server sent text. A failure with
    // a status such as 404 is an HTTP error, while 0 means that there was no status and becomes an
    // I/O error.
    const Ending endings[] = {
        { "answered", [](FileUploadEvents& e) { e.uploadCompleted(200, "stored"); }, { "onComplete", "onUploadCompleteData stored" } },
        { "no content", [](FileUploadEvents& e) { e.uploadCompleted(204, ""); }, { "onComplete" } },
        { "not found", [](FileUploadEvents& e) { e.uploadFailed(404); }, { "onHTTPError 404" } },
        { "no server", [](FileUploadEvents& e) { e.uploadFailed(0); }, { "onIOError" } },
        { "refused", [](FileUploadEvents& e) { e.uploadRefused(); }, { "onSecurityError securitySandboxError" } },
    };
    for (const Ending& e : endings) {
        g_heard.clear();
        // Emptied so that the comparison below sees exactly the one request of this row.
        host.uploads.clear();
        ASSERT_TRUE(fileReferenceCall(1, file, { player.string("upload") }).isTrue()) << e.name;
        // The address was resolved against the host, the field got its default name, and the
        // variables come from postData.
        EXPECT_EQ(host.uploads, (std::vector<std::string> { "http://movie.host/upload /data/sample.bin Filedata lab=1" }));
        std::shared_ptr<FileUploadEvents> events = host.upload;
        events->uploadOpened();
        events->uploadProgress(5, 10);
        e.end(*events);
        // Once ended, the upload tells nothing more.
        events->uploadFailed(500);
        std::vector<std::string> expected { "onOpen", "onProgress 5 10" };
        expected.insert(expected.end(), e.heard.begin(), e.heard.end());
        EXPECT_EQ(g_heard, expected) << e.name;
    }

    g_heard.clear();
    ASSERT_TRUE(fileReferenceCall(1, file, { player.string("http://a/upload"), player.string("Picture") }).isTrue());
    EXPECT_EQ(host.uploads.back(), "http://a/upload /data/sample.bin Picture lab=1");
    std::shared_ptr<FileUploadEvents> events = host.upload;
    fileReferenceCall(3, file);
    EXPECT_EQ(host.cancelled, (std::vector<std::string> { "cancelled" }));
    // A failure that arrives after the cancel must stay silent; the log shows that the cancel
    // itself told nothing either.
    events->uploadFailed(0);
    EXPECT_TRUE(g_heard.empty());
}

// Download needs a user's action, a URL and a default name without forbidden characters; the
// device's answer decides the result; a refused URL tells "onSecurityError".
TEST_F(LegacyFileReferences, DownloadAsksTheDevice)
{
    ScriptObject* file = fileReference();
    EXPECT_FALSE(fileReferenceCall(2, file, { player.string("") }).isTrue());
    EXPECT_FALSE(fileReferenceCall(2, file, { player.string("http://a/b.txt"), player.string("a*b.txt") }).isTrue());
    // A control character in the name refuses the download just as the asterisk does.
    EXPECT_FALSE(fileReferenceCall(2, file, { player.string("http://a/b.txt"), player.string("tab\t.txt") }).isTrue());
    host.userAction = false;
    EXPECT_FALSE(fileReferenceCall(2, file, { player.string("http://a/b.txt") }).isTrue());
    host.userAction = true;
    // None of the four calls got as far as the host, so the checks run before it is asked.
    EXPECT_TRUE(host.downloads.empty());

    // This request does reach the device, whose answer is still 0, so the result is false although
    // the download was recorded.
    EXPECT_FALSE(fileReferenceCall(2, file, { player.string("b.txt"), player.string("copy.txt") }).isTrue());
    host.downloadAnswer = 1;
    // An undefined default name is accepted where a bad one is refused, and it is passed on as
    // empty text.
    EXPECT_TRUE(fileReferenceCall(2, file, { player.string("http://a/b.txt"), ScriptAtom() }).isTrue());
    EXPECT_EQ(host.downloads, (std::vector<std::string> { "http://movie.host/b.txt copy.txt", "http://a/b.txt " }));
    EXPECT_FALSE(fileReferenceCall(2, file, { player.string("http://a/forbidden.txt") }).isTrue());
    // The only event in the whole test: the other refusals and the device's 0 are silent.
    EXPECT_EQ(g_heard, (std::vector<std::string> { "onSecurityError securitySandboxError" }));
}

// A list's browse replaces "fileList" with a new empty Array before the dialog opens; the files
// picked arrive as FileReferences in it, then "onSelect" on the list.
TEST_F(LegacyFileReferences, AListFillsItsFileListWithThePickedFiles)
{
    ScriptObject* list = player.newScriptObject(0);
    listenTo(list);
    ScriptObject* old = player.newScriptArray(0);
    list->setVariableByName("fileList", player.object(old), 0);
    host.noNetworking = true;
    EXPECT_FALSE(player.invoke(fileReferenceListNatives, 0, player.object(list)).isTrue());
    // A refused browse leaves the old array in place, so the replacement comes after the checks.
    EXPECT_EQ(property(list, "fileList").getObject(), old);
    host.noNetworking = false;

    ASSERT_TRUE(player.invoke(fileReferenceListNatives, 0, player.object(list)).isTrue());
    EXPECT_TRUE(host.browsedMultiple);
    // Taken before the dialog answers, because the picked files must arrive in this same array and
    // not in another new one.
    ScriptObject* fresh = property(list, "fileList").getObject();
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh, old);
    host.answer({ "/pics/a.png", "/pics/b.gif" });
    ASSERT_EQ(fresh->getLength(), 2);
    std::vector<std::string> names;
    for (int32_t i = 0; i < 2; ++i) {
        ScriptAtom element;
        fresh->getElement(i, &element);
        ASSERT_NE(element.getObject(), nullptr);
        EXPECT_EQ(element.getObject()->kind, kKindFileReference);
        names.push_back(player.text(property(element.getObject(), "name")));
    }
    EXPECT_EQ(names, (std::vector<std::string> { "a.png", "b.gif" }));
    ASSERT_TRUE(player.invoke(fileReferenceListNatives, 0, player.object(list)).isTrue());
    host.answer({});
    // One "onSelect" for both files together, then the cancel of the second dialog. The refused
    // browse at the start told nothing.
    EXPECT_EQ(g_heard, (std::vector<std::string> { "onSelect", "onCancel" }));
}

} // namespace
} // namespace legacytest

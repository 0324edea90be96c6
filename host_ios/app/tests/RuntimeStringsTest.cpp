/*
 * Checks how the host finds localized files, reads string tables and looks up user-interface
 * texts. The bundle tests write real files into a temporary folder and set the preferred languages
 * before asking a QORBundle for paths or strings. The grammar test calls the parser and the UTF-16
 * conversion directly, and the UIStringTable tests feed bytes from memory through a loader that
 * counts reads. Preferred languages are set by a free function and outlive a bundle, so the
 * fixture resets them after a test.
 */
#include "host_ios/app/QORBundle.h"
#include "host_ios/app/UIStringTable.h"

#include "platform/Languages.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace hostios;
namespace fs = std::filesystem;

namespace {

// Gives a test an empty resource folder on disk and removes it afterwards, along with the language
// preference the test set.
class ResourceFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test processes running at the same time apart. Tests within one
        // process share the name, so TearDown has to delete the folder before the next test
        // starts.
        root = fs::temp_directory_path() / ("glimt-resources-" + std::to_string(getpid()));
        fs::create_directories(root);
    }
    void TearDown() override
    {
        // An empty list clears the preference, which would otherwise carry over into later tests
        // in this process.
        platformSetPreferredLanguages({});
        fs::remove_all(root);
    }
    // Creates missing parent folders, so writing "de.lproj/Only.txt" also makes the language
    // folder. An existing file is replaced, and the temporary stream closes at the end of its
    // statement, so the bytes are on disk before the path is returned.
    std::string write(const std::string& name, const std::string& bytes)
    {
        fs::create_directories(fs::path(root + "/" + name).parent_path());
        std::ofstream(root + "/" + name, std::ios::binary) << bytes;
        return root + "/" + name;
    }
    std::string root;
};

// Text as UTF-16 with a byte order mark, in either order.
std::string utf16(const std::string& ascii, bool bigEndian)
{
    // The mark tells the reader the byte order. Each ASCII character then becomes two bytes, one
    // of them zero: 'h' is 00 68 in big-endian order and 68 00 in little-endian order.
    std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (char c : ascii) {
        out += bigEndian ? '\0' : c;
        out += bigEndian ? c : '\0';
    }
    return out;
}

} // namespace

TEST_F(ResourceFolder, LocalizedResourcesByPreferredLanguage)
{
    write("Direct.txt", "x");
    write("de.lproj/Direct.txt", "x");
    write("de.lproj/Only.txt", "x");
    write("pt_BR.lproj/Only.txt", "x");
    write("en.lproj/Only.txt", "x");
    write("en.lproj/English.txt", "x");
    QORBundle bundle(root);
    struct Case {
        std::vector<std::string> languages;
        const char* file;
        const char* found; // relative to the folder; empty: none
    };
    // The search goes through the folder itself, then the preferred languages in order, then
    // English. With { "fr", "de" } there is no fr.lproj, so Only.txt comes from de.lproj although
    // en.lproj has one too. The tag "pt-BR" also matches a folder spelled pt_BR.lproj.
    const Case cases[] = {
        { { "de" }, "Direct.txt", "Direct.txt" }, // the folder itself first
        { { "fr", "de" }, "Only.txt", "de.lproj/Only.txt" },
        { { "pt-BR", "de" }, "Only.txt", "pt_BR.lproj/Only.txt" },
        { { "fr" }, "Only.txt", "en.lproj/Only.txt" }, // English last
        { { "fr", "de" }, "English.txt", "en.lproj/English.txt" },
        { { "de" }, "Missing.txt", "" },
    };
    for (const Case& c : cases) {
        platformSetPreferredLanguages(c.languages);
        std::string expected = *c.found ? root + "/" + c.found : "";
        EXPECT_EQ(bundle.pathForLocalizedResource(c.file), expected) << c.file << " " << c.languages.front();
    }
    platformSetPreferredLanguages({ "de" });
    // Name and extension given separately go through the same language search: Only.txt is not in
    // the folder itself, so the German one is found.
    EXPECT_EQ(bundle.pathForResource("Only", "txt"), root + "/de.lproj/Only.txt");
    EXPECT_FALSE(bundle.loadNibNamed("Only", nullptr));
}

TEST_F(ResourceFolder, StringTablesAreReadOnceWithFallbacks)
{
    platformSetPreferredLanguages({ "en" });
    // One table holds the accepted forms: both comment styles, escaped quotes and newline, an
    // unquoted pair, and a key without a value, which stands for itself. It is little-endian while
    // Menu.strings is big-endian, so both orders are read from disk.
    write("Localizable.strings", utf16("/* menu */\n\"cut\" = \"Cut\";\n// paste\n\"paste\" = \"Paste \\\"all\\\"\\n\";\nbare = word;\n\"same\";", false));
    write("Menu.strings", utf16("\"open\" = \"Open\";", true));
    write("Broken.strings", utf16("\"open\" = ", true));
    QORBundle bundle(root);
    struct Case {
        const char* key;
        const char* value;
        const char* table;
        const char* text;
    };
    // An empty table name means Localizable. A lookup falls back from the table's text to the
    // given value, and from an empty value to the key, so "missing" gives "Fallback" in one row
    // and "missing" in the next. A table that does not parse or does not exist behaves like one
    // without the key.
    const Case cases[] = {
        { "cut", "", "", "Cut" },
        { "paste", "", "Localizable", "Paste \"all\"\n" },
        { "bare", "", "", "word" },
        { "same", "", "", "same" },
        { "missing", "Fallback", "", "Fallback" },
        { "missing", "", "", "missing" },
        { "open", "", "Menu", "Open" },
        { "open", "value", "Broken", "value" },
        { "open", "", "Absent", "open" },
        { "", "", "Absent", "" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(bundle.localizedStringForKey(c.key, c.value, c.table), c.text) << c.key << " in " << c.table;
    // A table read once is kept, even when it lacks the key asked for.
    write("Localizable.strings", utf16("\"cut\" = \"Changed\"; \"missing\" = \"Now here\";", false));
    // The file now says "Changed", so getting "Cut" shows that the answer came from the table
    // already in memory.
    EXPECT_EQ(bundle.localizedStringForKey("cut", "", ""), "Cut");
    EXPECT_EQ(bundle.localizedStringForKey("missing", "", ""), "missing");
}

TEST(StringsFile, Grammar)
{
    struct Case {
        const char* text;
        bool parses;
    };
    // Empty text and a lone comment parse successfully to a table without entries, which differs
    // from the failure reported for a malformed entry.
    const Case cases[] = {
        { "", true },
        { "/* only a comment */", true },
        { "\"a\" = \"\\U00e9\";", true },
        { "\"a\" = \"b\"", false }, // no ";"
        { "\"a\" \"b\";", false },
        { "\"a\" = \"unterminated;", false },
        { "= \"b\";", false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseStringsFile(c.text).has_value(), c.parses) << c.text;
    // The escape \U00e9 names the code point U+00E9, which takes the two bytes C3 A9 in UTF-8.
    EXPECT_EQ(parseStringsFile("\"a\" = \"\\U00e9\";")->at("a"), "\xC3\xA9");
    // Three bytes cannot be split into 16-bit units, so the conversion fails instead of dropping
    // the odd byte. The calls below pass an explicit length of 4 because a plain C string would
    // end at the first zero byte.
    EXPECT_FALSE(utf8FromUTF16Bytes("abc", true));
    EXPECT_EQ(utf8FromUTF16Bytes(std::string("\0h\0i", 4), true), "hi");
    EXPECT_EQ(utf8FromUTF16Bytes(std::string("h\0i\0", 4), false), "hi");
}

namespace {

// The user-interface file from memory, counting reads.
struct MemoryLoader final : UIStringTable::Loader {
    std::string bytes;
    bool present { true };
    // Counts attempts, including those that fail for lack of room.
    int reads { 0 };
    bool path(std::string& path) override
    {
        path = "ContentUIText.xml";
        return present;
    }
    bool size(const std::string&, uint64_t& size) override
    {
        size = bytes.size();
        return true;
    }
    bool read(const std::string&, char* buffer, size_t capacity, size_t& length) override
    {
        ++reads;
        if (bytes.size() > capacity)
            return false;
        std::copy(bytes.begin(), bytes.end(), buffer);
        length = bytes.size();
        return true;
    }
};

// Covers the entries that need a rule: two values in one entry, a name used twice, an entry
// without a value, one without a name, and an element that is not a str.
const char kUIText[] = "<asf><str name=\"cut\"><val>Cut</val></str>"
                       "<str name=\"copy\"><val>Copy</val><val>Copy it</val></str>"
                       "<str name=\"paste\"><val>Paste</val></str><str name=\"paste\"><val>Paste here</val></str>"
                       "<str name=\"empty\"></str><str><val>Nameless</val></str>"
                       "<other name=\"x\"><val>Other</val></other></asf>";

} // namespace

TEST(UIStringTable, EntriesInEveryEncodingWithTheLastOccurrenceWinning)
{
    const std::string utf8(kUIText);
    // The same document as plain UTF-8, UTF-8 with a byte order mark, little-endian UTF-16, and
    // big-endian UTF-16 with an XML declaration. The lookups below must not differ between them.
    const std::string encodings[] = { utf8, "\xEF\xBB\xBF" + utf8, utf16(utf8, false),
        utf16("<?xml version=\"1.0\" encoding=\"UTF-16\"?>" + utf8, true) };
    for (const std::string& bytes : encodings) {
        auto loader = std::make_unique<MemoryLoader>();
        loader->bytes = bytes;
        UIStringTable table(std::move(loader));
        EXPECT_EQ(table.lookup("cut"), "Cut");
        EXPECT_EQ(table.lookup("copy"), "Copy it");
        EXPECT_EQ(table.lookup("paste"), "Paste here");
        EXPECT_EQ(table.lookup("empty"), "");
        // The name x belongs to an other element, so it is not a text. The result is an empty
        // string, the same as for an entry without a value or an absent name.
        EXPECT_EQ(table.lookup("x"), "");
        EXPECT_EQ(table.lookup("absent"), "");
        EXPECT_TRUE(table.isLoaded());
    }
}

TEST(UIStringTable, AnUnusableFileGivesEmptyTextsAndIsTriedAgain)
{
    auto owned = std::make_unique<MemoryLoader>();
    // The table takes ownership of the loader, so this plain pointer is kept to change the bytes
    // and read the counter. It is valid as long as the table keeps its loader.
    MemoryLoader* loader = owned.get();
    loader->bytes = "<asf><str name=\"cut\"><val>Cut</val></str>"; // not well-formed
    UIStringTable table(std::move(owned));
    EXPECT_EQ(table.lookup("cut"), "");
    EXPECT_FALSE(table.isLoaded());
    loader->bytes = kUIText;
    EXPECT_EQ(table.lookup("cut"), "Cut");
    EXPECT_EQ(table.lookup("copy"), "Copy it");
    // The first read got the malformed bytes and the second got the good ones. The lookup of
    // "copy" was answered from the loaded table, otherwise the count would be 3.
    EXPECT_EQ(loader->reads, 2); // loaded once successfully

    auto missing = std::make_unique<MemoryLoader>();
    missing->present = false;
    UIStringTable absent(std::move(missing));
    EXPECT_EQ(absent.lookup("cut"), "");
}

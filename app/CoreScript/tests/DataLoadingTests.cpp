// The data files' parser and the loading chain in the headless player: CSV reads files of the
// application folder through the URL loader and decodes them; Database and CSVLoader read the
// four data files into a domain's database and restore the laboratory.

#include "LabScripts.h"
#include "app/CoreScript/model/DataLoader.h"
#include "vm/library/Array/ArrayNatives.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace player::testing {
namespace {

using Records = std::vector<std::vector<std::string>>;

class LabDataLoading : public LabModelScripts {
protected:
    void SetUp() override
    {
        // The files of these tests live in a folder of the test's own.
        applicationFolder = sandbox.root() + "/lab";
        std::filesystem::create_directories(applicationFolder + "/CSV");
        LabModelScripts::SetUp();
    }

    void writeFile(const std::string& name, const std::string& text)
    {
        std::ofstream(applicationFolder + "/" + name, std::ios::binary) << text;
    }

    pondrak::ArrayObject* arrayValue(Atom value)
    {
        if (pondrak::isNullOrUndefined(value) || pondrak::atomKind(value) != pondrak::kObjectType)
            return nullptr;
        return dynamic_cast<pondrak::ArrayObject*>(pondrak::atomToScriptObject(value));
    }
    std::vector<std::string> texts(Atom value)
    {
        std::vector<std::string> made;
        pondrak::ArrayObject* list = arrayValue(value);
        for (uint32_t i = 0; list && i < list->get_length(); ++i)
            made.push_back(textOf(list->getUintProperty(i)));
        return made;
    }
    Records records(Atom value)
    {
        Records made;
        pondrak::ArrayObject* list = arrayValue(value);
        for (uint32_t i = 0; list && i < list->get_length(); ++i)
            made.push_back(texts(list->getUintProperty(i)));
        return made;
    }
    // A parser whose data is the text, decoded as the completion would.
    Atom decodedText(const std::string& text)
    {
        Atom parser = make("CSV", {});
        set(parser, "data", str(text));
        call(parser, "decode");
        return parser;
    }
};

// The dialect of the data files, each file read through the URL loader from the application
// folder: quotes are kept, records of commas and blanks dropped, a quoted field joins its lines
// with nothing between them, and CR, LF and CR LF all end records (files written with LF or
// CR LF once decoded into a single header record).
TEST_F(LabDataLoading, TheParserReadsTheDialectOfTheDataFiles)
{
    struct Case {
        const char* name;
        const char* text;
        std::vector<std::string> header;
        Records records;
    };
    const Case cases[] = {
        { "cr", "k,v\rH2O,18\rO2,32\r", { "k", "v" }, { { "H2O", "18" }, { "O2", "32" } } },
        { "lf", "k,v\nH2O,18\nO2,32\n", { "k", "v" }, { { "H2O", "18" }, { "O2", "32" } } },
        { "crlf", "k,v\r\nH2O,18\r\nO2,32\r\n", { "k", "v" }, { { "H2O", "18" }, { "O2", "32" } } },
        { "no end", "k,v\rH2O,18", { "k", "v" }, { { "H2O", "18" } } },
        { "quotes kept", "k\ra,\"b,c\",d\r", { "k" }, { { "a", "\"b,c\"", "d" } } },
        { "quoted lines joined", "k\ra,\"b\rc\",d\re\r", { "k" }, { { "a", "\"bc\"", "d" }, { "e" } } },
        { "quoted lines joined across LF", "k\na,\"b\nc\",d\n", { "k" }, { { "a", "\"bc\"", "d" } } },
        { "commas dropped", "k\r,,,,\r \t\r ,x\r", { "k" }, { { "", "x" } } },
        { "blanks trimmed", "k\r  a ,\tb\r", { "k" }, { { "a", "b" } } },
        { "an open quote takes the rest", "k\ra,\"b\rc,d\re\r", { "k" }, { { "a", "\"bc,de" } } },
        { "header only", "k,v\r", { "k", "v" }, {} },
        { "empty", "", {}, {} },
        { "text of any script", "k\rNaCl,\xE6\xB0\xAF\xE5\x8C\x96\xE9\x92\xA0\r", { "k" },
            { { "NaCl", "\xE6\xB0\xAF\xE5\x8C\x96\xE9\x92\xA0" } } },
    };
    inPlayer([&] {
        std::vector<Atom> parsers;
        for (size_t i = 0; i < std::size(cases); ++i) {
            std::string name = "CSV/case" + std::to_string(i) + ".csv";
            writeFile(name, cases[i].text);
            parsers.push_back(make("CSV", { construct("glimt.net.URLRequest", { str("/" + name) }) }));
        }
        // Every parser's data becomes an array of records once its file is in.
        ASSERT_TRUE(finishLoads([&] {
            return std::all_of(
                parsers.begin(), parsers.end(), [&](Atom p) { return arrayValue(get(p, "data")) != nullptr; });
        }));
        for (size_t i = 0; i < std::size(cases); ++i) {
            SCOPED_TRACE(cases[i].name);
            EXPECT_EQ(texts(get(parsers[i], "header")), cases[i].header);
            EXPECT_EQ(records(get(parsers[i], "data")), cases[i].records);
            EXPECT_EQ(get(parsers[i], "dataHasValues") == pondrak::trueAtom, !cases[i].records.empty());
        }
    });
}

// The parser's operations on its records: lookups, edits, search with and without duplicates,
// sorting by a header name, the dump and re-encoding; a header set from outside only where the
// rules let it in; decoding without text is the null-reference error.
TEST_F(LabDataLoading, TheParsersOperationsWorkOnItsRecords)
{
    inPlayer([&] {
        Atom parser = decodedText("k,v\rA,1\rB,2\rA,3\r");
        EXPECT_EQ(records(call(parser, "search", { str("A") })), (Records { { "A", "1" }, { "A", "3" } }));
        // Two equal needles: one matching record comes twice; two give four entries, reduced.
        EXPECT_EQ(records(call(parser, "search", { array({ "B", "B" }) })), (Records { { "B", "2" }, { "B", "2" } }));
        EXPECT_EQ(records(call(parser, "search", { array({ "A", "A" }) })), (Records { { "A", "1" }, { "A", "3" } }));
        EXPECT_EQ(records(call(parser, "search", { array({ "A", "A" }), pondrak::falseAtom })).size(), 4u);

        call(parser, "sort", { str("v"), str("DESC") });
        EXPECT_EQ(records(get(parser, "data")), (Records { { "A", "3" }, { "B", "2" }, { "A", "1" } }));
        call(parser, "sort", {});
        EXPECT_EQ(records(get(parser, "data")), (Records { { "A", "3" }, { "A", "1" }, { "B", "2" } }));

        EXPECT_EQ(texts(call(parser, "getRecordSet", { num(2) })), (std::vector<std::string> { "B", "2" }));
        EXPECT_TRUE(call(parser, "getRecordSet", { num(9) }) == pondrak::nullObjectAtom);
        call(parser, "addRecordSet", { array({ "C", "4" }), num(0) });
        call(parser, "addRecordSet", { array({ "D", "5" }) });
        EXPECT_TRUE(call(parser, "deleteRecordSet", { num(1), num(2) }) == pondrak::trueAtom);
        EXPECT_TRUE(call(parser, "deleteRecordSet", { num(3) }) == pondrak::falseAtom);
        EXPECT_TRUE(call(parser, "deleteRecordSet", { num(0), num(0) }) == pondrak::falseAtom);
        EXPECT_EQ(records(get(parser, "data")), (Records { { "C", "4" }, { "B", "2" }, { "D", "5" } }));

        call(parser, "deleteRecordSet", { num(1), num(2) });
        EXPECT_EQ(textOf(call(parser, "dump")),
            "data:Array -> [\r\t[0]:Array -> [\r\t\t[0]:String -> C\r\t\t[1]:String -> 4\r\t]\r]\r");
        call(parser, "encode");
        EXPECT_EQ(textOf(get(parser, "data")), "k,v\rC,4\r");

        // The embedded header holds: one from outside goes in only when it may overwrite.
        Atom fresh = make("CSV", {});
        EXPECT_FALSE(get(fresh, "dataHasValues") == pondrak::trueAtom);
        set(fresh, "header", array({ "x" }));
        EXPECT_EQ(texts(get(fresh, "header")), std::vector<std::string> {});
        set(fresh, "headerOverwrite", pondrak::trueAtom);
        set(fresh, "header", array({ "x" }));
        EXPECT_EQ(texts(get(fresh, "header")), std::vector<std::string> { "x" });

        Atom empty = make("CSV", {});
        pondrak::embed::Report decoded
            = core->runNative([&] { core->toplevel()->callFunction(get(empty, "decode"), 0, &empty); });
        EXPECT_EQ(decoded.errorNumber, 1009) << decoded.message;
    });
}

// The chain on four small files: the second substance file overrides the first (its positions
// counting from 0 again), the stars are restored, both reaction files are installed, then the
// laboratory is restored. A file that cannot be read is reported by name and the others still
// load, the stars and the laboratory still restored.
TEST_F(LabDataLoading, TheChainLoadsEveryFileItCanReadAndReportsTheOthers)
{
    const std::string fixtures = std::string(GLIMT_LAB_TEST_DIR) + "/fixtures/load/";
    struct Case {
        const char* missing;
        std::vector<std::string> substances;
        double massOfB;
        std::vector<std::string> reactions;
    };
    const Case cases[] = {
        { nullptr, { "A", "B", "C" }, 5, { "A_B", "C" } },
        { lab::DataFiles::kSubstances, { "B", "C" }, 5, { "A_B", "C" } },
        { lab::DataFiles::kMoreSubstances, { "A", "B" }, 2, { "A_B", "C" } },
        { lab::DataFiles::kReactions, { "A", "B", "C" }, 5, { "C" } },
        { lab::DataFiles::kMoreReactions, { "A", "B", "C" }, 5, { "A_B" } },
    };
    auto keysOf = [&](Atom table) {
        std::vector<std::string> keys;
        for (const char* key : { "A", "A_B", "B", "C" }) {
            if (!pondrak::isNullOrUndefined(entry(table, key)))
                keys.push_back(key);
        }
        return keys;
    };
    inPlayer([&] {
        for (const char* file : { "cdb.csv", "odb.csv", "rdb.csv", "ordb.csv" })
            writeFile(std::string("CSV/") + file, lab::testing::readFile(fixtures + file));
        // A star stored by a first database is restored by the later ones.
        call(get(labWithData(), "cDbs"), "cSaveStar", { str("B"), pondrak::trueAtom });
        for (const Case& c : cases) {
            SCOPED_TRACE(c.missing ? c.missing : "none missing");
            for (const char* file : { "cdb.csv", "odb.csv", "rdb.csv", "ordb.csv" })
                writeFile(std::string("CSV/") + file, lab::testing::readFile(fixtures + file));
            if (c.missing)
                std::filesystem::remove(applicationFolder + c.missing);
            platform.traceLines.clear();
            Atom database = get(labWithData(), "cDbs");
            EXPECT_EQ(keysOf(get(database, "SDb")), c.substances);
            EXPECT_EQ(number(entry(get(database, "SDb"), "B"), "mm"), c.massOfB);
            EXPECT_TRUE(get(entry(get(database, "SDb"), "B"), "star") == pondrak::trueAtom);
            EXPECT_EQ(keysOf(get(database, "RDb")), c.reactions);
            EXPECT_TRUE(get(get(global->toAtom(), "Database"), "Installed") == pondrak::trueAtom);
            // The report names the file and comes before the laboratory is restored.
            std::vector<std::string> expected = { "lab restored" };
            if (c.missing)
                expected.insert(expected.begin(), lab::dataFileError(c.missing, ""));
            ASSERT_EQ(platform.traceLines.size(), expected.size());
            for (size_t i = 0; i < expected.size(); ++i) {
                std::string line = platform.traceLines[i];
                if (c.missing && i == 0)
                    line = line.substr(0, line.find('(')) + "()" + line.substr(line.find(')') + 1);
                EXPECT_EQ(line, expected[i]);
            }
        }
    });
}

// Loads refused at once (here: a player without URL streams, where every load throws IOError
// 2029) are reported like the others, and the chain still restores the laboratory.
TEST_F(LabDataLoading, LoadsRefusedAtOnceAreReportedAndTheChainGoesOn)
{
    inPlayer([&] {
        player->setServices(nullptr);
        platform.traceLines.clear();
        Atom database = get(labWithData(), "cDbs");
        player->setServices(urlStreams.services.get());
        std::vector<std::string> expected;
        for (const char* path : { lab::DataFiles::kSubstances, lab::DataFiles::kMoreSubstances,
                 lab::DataFiles::kReactions, lab::DataFiles::kMoreReactions })
            expected.push_back(std::string("Error reading the data file ") + path + " (");
        expected.push_back("lab restored");
        ASSERT_EQ(platform.traceLines.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ(platform.traceLines[i].substr(0, expected[i].size()), expected[i]);
        EXPECT_NE(platform.traceLines[0].find("2029"), std::string::npos) << platform.traceLines[0];
        EXPECT_TRUE(pondrak::isNullOrUndefined(entry(get(database, "SDb"), "A")));
    });
}

} // namespace
} // namespace player::testing

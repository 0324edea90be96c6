#include "app/CoreScript/model/CsvTable.h"

#include <gtest/gtest.h>

#include <cmath>

namespace lab {
namespace {

// What one file decodes to: the header and the records, fields joined by "|" for reading.
struct DecodeCase {
    const char* name;
    const char* text;
    const char* header;
    std::vector<const char*> records;
};

std::string joined(const CsvRecord& record)
{
    std::string out;
    for (size_t i = 0; i < record.size(); ++i)
        out += (i ? "|" : "") + record[i];
    return out;
}

TEST(CsvTable, DecodesTheDialect)
{
    const DecodeCase cases[] = {
        { "quotes kept", "h1,h2,h3\ra,\"b,c\",d\r", "h1|h2|h3", { "a|\"b,c\"|d" } },
        { "record of commas dropped", "h\r,,,,\r \t,x\ry\r", "h", { "|x", "y" } },
        { "quoted field over two lines joined with nothing between", "h\ra,\"line1\rline2\",z\r", "h",
            { "a|\"line1line2\"|z" } },
        { "LF record ends", "h1,h2\na,b\nc,d\n", "h1|h2", { "a|b", "c|d" } },
        { "CR LF record ends", "h1,h2\r\na,b\r\nc,d\r\n", "h1|h2", { "a|b", "c|d" } },
        { "mixed record ends", "h\ra\nb\r\nc", "h", { "a", "b", "c" } },
        { "blanks trimmed, only the first part of a quoted field", "h\r  a , \" b, c \" ,d\r", "h",
            { "a|\" b, c \" |d" } },
        { "first surviving record is the header", "\r\r,,\rtitle\rrow\r", "title", { "row" } },
        { "unbalanced quote swallows the rest", "h\ra,\"b\rc\rd\r", "h", { "a|\"bcd" } },
        { "empty text", "", "", {} },
    };
    for (const DecodeCase& c : cases) {
        CsvTable table;
        table.decode(c.text);
        EXPECT_EQ(joined(table.header()), c.header) << c.name;
        ASSERT_EQ(table.records().size(), c.records.size()) << c.name;
        for (size_t i = 0; i < c.records.size(); ++i)
            EXPECT_EQ(joined(table.records()[i]), c.records[i]) << c.name << " record " << i;
    }
}

TEST(CsvTable, HeaderRules)
{
    // A header set from outside wins only with overwriting; the embedded one is dropped.
    CsvTable outside;
    outside.setEmbeddedHeader(false);
    outside.setHeader({ "mine" });
    outside.setEmbeddedHeader(true);
    outside.setHeaderOverwrite(true);
    outside.decode("theirs\rrow\r");
    EXPECT_EQ(joined(outside.header()), "mine");
    EXPECT_EQ(outside.records().size(), 1u);

    // Without an embedded header no record is taken off.
    CsvTable plain;
    plain.setEmbeddedHeader(false);
    plain.decode("a\rb\r");
    EXPECT_FALSE(plain.headerHasValues());
    EXPECT_EQ(plain.records().size(), 2u);

    // Once a header is held, a later one from outside is refused.
    CsvTable held;
    held.decode("h\rrow\r");
    held.setHeader({ "other" });
    EXPECT_EQ(joined(held.header()), "h");
}

TEST(CsvTable, TrimAndCount)
{
    EXPECT_EQ(CsvTable::trim(",a b,"), "a b");
    EXPECT_EQ(CsvTable::trim("\t \r\nx\n"), "x");
    // The list is tested through its comma-joined text: one token alone does not trim commas.
    std::vector<std::string> one { "x" };
    EXPECT_EQ(CsvTable::trim("x,ax,", &one), ",ax,");
    std::vector<std::string> two { "x", "y" };
    EXPECT_EQ(CsvTable::trim("x,ax,y", &two), "a");
    EXPECT_EQ(CsvTable::count("\"\"x\"", "\""), 3u);
    EXPECT_EQ(CsvTable::count("aaaa", "aa"), 2u);
    EXPECT_EQ(CsvTable::count("abcabc", "a", 1, 4), 1u);
    EXPECT_EQ(CsvTable::count("abc", ""), 0u);
}

TEST(CsvTable, SearchSortEncodeAndDump)
{
    CsvTable table;
    table.decode("n,v\rb,1\ra,2\rc,1\r");
    // Two equal needles on one matching record: the record twice (fewer than three results).
    EXPECT_EQ(table.search({ "a", "a" }).size(), 2u);
    // On two matching records: four results reduced to the two records.
    std::vector<size_t> found = table.search({ "1", "1" });
    EXPECT_EQ(found, (std::vector<size_t> { 0, 2 }));
    EXPECT_EQ(table.search({ "1", "1" }, false).size(), 4u);

    table.sort("n");
    EXPECT_EQ(joined(table.records()[0]), "a|2");
    table.sort(size_t(0), false);
    EXPECT_EQ(joined(table.records()[0]), "c|1");

    size_t front = 0;
    table.addRecordSet({ "z", "9" }, &front);
    EXPECT_EQ(joined(*table.recordSet(0)), "z|9");
    EXPECT_EQ(table.recordSet(99), nullptr);
    EXPECT_TRUE(table.deleteRecordSet(0));
    EXPECT_FALSE(table.deleteRecordSet(9));
    EXPECT_FALSE(table.deleteRecordSet(0, 0));

    EXPECT_EQ(table.encode(), "n,v\rc,1\rb,1\ra,2\r");
    CsvTable small;
    small.decode("h\rx,y\r");
    EXPECT_EQ(small.dump(), "data:Array -> [\r\t[0]:Array -> [\r\t\t[0]:String -> x\r\t\t[1]:String -> y\r\t]\r]\r");
}

TEST(CsvTable, CellNumbers)
{
    struct Case {
        const char* cell;
        double value;
    };
    const Case cases[] = {
        { "", 0 }, { "  ", 0 }, { " 12.5 ", 12.5 }, { "-3", -3 }, { "1e3", 1000 }, { ".5", 0.5 }, { "5.", 5 },
        { "0x1F", 31 }, { "0XfF", 255 }, { "+7", 7 }, { "-Infinity", -INFINITY },
    };
    for (const Case& c : cases)
        EXPECT_EQ(cellNumber(c.cell), c.value) << c.cell;
    for (const char* bad : { "abc", "1-2", "0x", "1e", "--1", "0x1G", "inf", "nan", "1,5", "-0x10" })
        EXPECT_TRUE(std::isnan(cellNumber(bad))) << bad;
    EXPECT_TRUE(std::isnan(cellNumber(CsvRecord { "1" }, 3)));
}

} // namespace
} // namespace lab

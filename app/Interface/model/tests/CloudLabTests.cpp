// The cloud lab's plain parts: identifiers, the multipart form (byte for byte, and read back by
// Python's email package) and the catalogue text checked before it is applied.

#include "app/Interface/model/CloudLab.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <unistd.h>

namespace lab {
namespace {

TEST(CloudLab, IdentifiersAreVersionFourUuidsInUpperCase)
{
    // Holds the identifiers made so far; insert reports false for a repeat, which fails the test.
    std::set<std::string> seen;
    for (int i = 0; i < 64; ++i) {
        std::optional<std::string> id = newLabIdentifier();
        ASSERT_TRUE(id);
        ASSERT_EQ(id->size(), 36u);
        for (size_t k = 0; k < id->size(); ++k) {
            if (k == 8 || k == 13 || k == 18 || k == 23)
                EXPECT_EQ((*id)[k], '-') << *id;
            else
                EXPECT_NE(std::string("0123456789ABCDEF").find((*id)[k]), std::string::npos) << *id;
        }
        // Character 14 is the version digit. Character 19 carries the variant in its top two bits,
        // 10 in binary, which leaves 8, 9, A or B.
        EXPECT_EQ((*id)[14], '4') << *id;
        EXPECT_NE(std::string("89AB").find((*id)[19]), std::string::npos) << *id;
        EXPECT_TRUE(seen.insert(*id).second) << *id;
    }
    struct Case {
        uint8_t fill;
        const char* id;
    };
    // All-zero and all-one bytes reveal which bits are overwritten: the version digit becomes 4
    // from either fill, while the variant digit keeps its low two bits and becomes 8 or B.
    for (const Case& c : { Case { 0x00, "00000000-0000-4000-8000-000000000000" }, Case { 0xff, "FFFFFFFF-FFFF-4FFF-BFFF-FFFFFFFFFFFF" } }) {
        uint8_t bytes[16];
        std::fill(std::begin(bytes), std::end(bytes), c.fill);
        EXPECT_EQ(labIdentifierFrom(bytes), c.id);
    }
}

// In a multipart body each delimiter line is the boundary with two more dashes in front; the
// closing one also has two dashes after it.
const std::string kDelimiter = std::string("--") + MultipartForm::kBoundary;

TEST(CloudLab, TheFormIsWrittenByteForByte)
{
    MultipartForm form;
    ASSERT_TRUE(form.addField("act", "1"));
    ASSERT_TRUE(form.addFile("fileUpload", "lab.jpg", { 0xff, 0xd8, 0x00, 0x0d }, "application/octet-stream"));
    // A copy taken before finish, to show below that finish only appends and leaves the written
    // parts unchanged.
    std::string before(form.bytes().begin(), form.bytes().end());
    form.finish();
    std::string body(form.bytes().begin(), form.bytes().end());
    // The file's bytes are given with an explicit length of 4, since a string built from the
    // literal alone would stop at the zero byte.
    EXPECT_EQ(body,
        kDelimiter + "\r\nContent-Disposition: form-data; name=\"act\"\r\n\r\n1\r\n" + kDelimiter
            + "\r\nContent-Disposition: form-data; name=\"fileUpload\"; filename=\"lab.jpg\"\r\n"
              "Content-Type: application/octet-stream\r\n\r\n"
            + std::string("\xff\xd8\x00\x0d", 4) + "\r\n" + kDelimiter + "--");
    EXPECT_EQ(body.substr(0, before.size()), before);
    EXPECT_EQ(before.find(kDelimiter + "--"), std::string::npos); // no closing delimiter before finish
    EXPECT_EQ(MultipartForm::kBoundary, std::string(27, '-') + "7db1851cd1158");
}

// Names that would end their quoted parameter are escaped; a value holding the delimiter is
// refused; what is written reads back part by part.
TEST(CloudLab, TheFormReadsBackWithPythonsEmailPackage)
{
    EXPECT_EQ(escapeFormName("a\"b\r\nc"), "a%22b%0D%0Ac");
    MultipartForm refused;
    // A value containing the delimiter would be read as the start of another part. The refusal
    // must also leave the form untouched, so no half-written part remains.
    EXPECT_FALSE(refused.addField("content", "x\r\n" + kDelimiter + "\r\ninjected"));
    EXPECT_TRUE(refused.bytes().empty());

    MultipartForm form;
    std::string code = "id1_400_520_iDevice_Beaker1_cDevice_false_H2O~100~25~1^_B1*$$0$25$1$1$1";
    ASSERT_TRUE(form.addField("act", "csend"));
    ASSERT_TRUE(form.addField("object", "0A1B2C3D-0000-4000-8000-000000000000"));
    ASSERT_TRUE(form.addField("content", code));
    ASSERT_TRUE(form.addField("we\"ird", "& = ? #"));
    // The zero byte and the trailing line break belong to the file. They must survive next to the
    // line break that the form itself adds before the next delimiter.
    ASSERT_TRUE(form.addFile("fileUpload", "lab.jpg", { 0, 1, 2, 0xfe, 0xff, '\r', '\n' }, "application/octet-stream"));
    form.finish();
    // The array must be writable, because mkstemp replaces the X characters with the name it
    // picks.
    char path[] = "/tmp/lab_multipart_XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, form.bytes().data(), form.bytes().size()), ssize_t(form.bytes().size()));
    close(fd);
    std::string command = std::string("/usr/bin/python3 ") + GLIMT_LAB_INTERFACE_TEST_DIR + "/multipart_readback.py " + path
        + " '" + MultipartForm::kBoundary + "'";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buffer[4096];
    size_t n;
    // Reads to the end of the output before pclose, which waits for the script to exit; a script
    // blocked on a full pipe would never do so.
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    EXPECT_EQ(pclose(pipe), 0) << out;
    unlink(path);
    // The script's values are compared as hex, so zero bytes and line breaks cannot disturb its
    // line-based output. Going through unsigned char keeps 0xff as "ff"; a negative char would be
    // widened to a longer number.
    auto hex = [](const std::string& text) {
        std::string h;
        char b[3];
        for (unsigned char c : text) {
            std::snprintf(b, sizeof b, "%02x", c);
            h += b;
        }
        return h;
    };
    // The field name comes back still escaped, as we%22ird, because the reader does not undo the
    // percent form.
    EXPECT_EQ(out,
        "act - " + hex("csend") + "\nobject - " + hex("0A1B2C3D-0000-4000-8000-000000000000") + "\ncontent - " + hex(code)
            + "\nwe%22ird - " + hex("& = ? #") + "\nfileUpload lab.jpg " + hex(std::string("\x00\x01\x02\xfe\xff\r\n", 7)) + "\n");
}

// Twelve fields separated by "~", counted from 0 in the reader's messages; the rows of bad
// catalogues below spoil one field of such a record at a time.
const std::string kSubstance = "C2H6~C<sub>2</sub>H<sub>6</sub>~0~Organic~1~2~3~4~-183~-89~30~0";
// Names and coefficients are parallel lists joined by "_": 2 C2H6 and 7 O2 give 4 CO2 and 6 H2O.
// The empty fourth field still counts towards the ten.
const std::string kReaction = "r1~C2H6_O2~2_7~~CO2_H2O~4_6~500_2000~-1560~1~Burn";

TEST(CloudLab, ACatalogueIsReadWhole)
{
    // Records within a list are separated by "*", and the lists by "|". The sixth field, "extra",
    // must not make the reading fail.
    CatalogueReading read = readCatalogue("A|121|7|" + kSubstance + "*" + kSubstance + "|" + kReaction + "|extra");
    ASSERT_TRUE(read.ok) << read.error;
    EXPECT_EQ(read.catalogue.version, "121");
    ASSERT_EQ(read.catalogue.substances.size(), 2u);
    EXPECT_EQ(read.catalogue.substances[0][0], "C2H6");
    ASSERT_EQ(read.catalogue.reactions.size(), 1u);
    EXPECT_EQ(read.catalogue.reactions[0][9], "Burn");
    // Two empty lists are valid, and must read as no records, not as one record with an empty
    // name.
    CatalogueReading empty = readCatalogue("A|120|0||");
    ASSERT_TRUE(empty.ok) << empty.error;
    EXPECT_TRUE(empty.catalogue.substances.empty());
}

TEST(CloudLab, BadCataloguesAreRefusedWithTheirReason)
{
    // The loop includes the limit itself, giving one record more than is allowed.
    std::string many;
    for (size_t i = 0; i <= kCatalogueMaxRecords; ++i)
        many += kSubstance + "*";
    struct Case {
        std::string text;
        const char* reason;
    };
    // Each reason is a fragment looked for in the message, so the wording around it may change.
    // Field numbers start at 0: the NaN stands in field 8. The 1e999 in field 10 is too large for
    // a double and is refused like text that is no number.
    const Case cases[] = {
        { "", "mark A" },
        { "B|120|0||", "mark A" },
        { "A|120|0|", "4 fields" },
        { "A||0||", "version" },
        { "A|1 2|0||", "version" },
        { "A|<b>|0||", "version" },
        { "A|120|0|~x~0~T~1~2~3~4~5~6~7~8||", "no name" },
        { "A|120|0|C2H6~x~0||", "3 fields" },
        { "A|120|0|C2H6~x~~Organic~1~2~3~4~-183~-89~30~0||", "field 2" },
        { "A|120|0|C2H6~x~0~Organic~1~2~3~4~NaN~-89~30~0||", "field 8" },
        { "A|120|0|C2H6~x~0~Organic~1~2~3~4~-183~-89~1e999~0||", "field 10" },
        { "A|120|0||r1~~2~~CO2~4~1~1~1~B", "no reactants" },
        { "A|120|0||r1~A~x~~CO2~4~1~1~1~B", "coefficient" },
        { "A|120|0||r1~A~1~~CO2~4_y~1~1~1~B", "coefficient" },
        { "A|120|0||r1~A~1", "3 fields" },
        { "A|120|0|" + many + "|", "more than" },
        { "A|120|0|" + std::string(kCatalogueMaxBytes, 'x') + "|", "longer than" },
    };
    for (const Case& c : cases) {
        CatalogueReading read = readCatalogue(c.text);
        // Only the first 80 characters are printed, as the last two rows are built to exceed the
        // size limits.
        EXPECT_FALSE(read.ok) << c.text.substr(0, 80);
        EXPECT_NE(read.error.find(c.reason), std::string::npos) << read.error << " / wanted: " << c.reason;
    }
}

} // namespace
} // namespace lab

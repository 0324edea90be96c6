// The lab code: a made-up bench written and read back byte for byte, the rounding of amounts,
// separators in names escaped, and codes refused whole with their reason.

#include "app/Interface/model/LabSaveCode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace lab {
namespace {

// A 250 mL beaker holding two portions, a lit alcohol lamp, a tube from id1 to id4 (whose
// record comes later), an empty 100 mL beaker with its lid on; an empty formula board; lab at
// 25, atmosphere 1, speed 1, explosions on.
const char kExample[] = "id1_400_520_iDevice_Beaker1_cDevice_false_H2O~100~25~1^NaCl~5.85~25~2^_Beaker(250mL)1*"
                        "id2_700_560_iHeater1_Heater_cHeater_true__Alcohol lamp1*"
                        "id3_520_430_iTube_Tube_cTube_id1_id4__Tube1*"
                        "id4_650_520_iDevice_Beaker2_cDevice_true__Beaker(100mL)1*"
                        "$$0$25$1$1$1";

SavedItem placed(const char* name, double x, double y, const char* kind, const char* type, const char* modelKind,
    SavedLayout layout)
{
    SavedItem item;
    item.name = name;
    item.x = x;
    item.y = y;
    item.kind = kind;
    item.type = type;
    item.modelKind = modelKind;
    item.layout = layout;
    return item;
}

SavedBench exampleBench()
{
    SavedBench bench;
    SavedItem beaker = placed("id1", 400, 520, "iDevice", "Beaker1", "cDevice", SavedLayout::Vessel);
    // Unrounded amounts as the model holds them: written with two decimals.
    beaker.contents = { { "H2O", 100.0004, 24.999, 1 }, { "NaCl", 5.8549, 25, 2 } };
    beaker.uid = "Beaker(250mL)1";
    SavedItem lamp = placed("id2", 700, 560, "iHeater1", "Heater", "cHeater", SavedLayout::Heater);
    lamp.lit = true;
    lamp.uid = "Alcohol lamp1";
    SavedItem tube = placed("id3", 520, 430, "iTube", "Tube", "cTube", SavedLayout::Tube);
    tube.firstVessel = "id1";
    tube.secondVessel = "id4";
    tube.uid = "Tube1";
    SavedItem small = placed("id4", 650, 520, "iDevice", "Beaker2", "cDevice", SavedLayout::Vessel);
    small.lid = true;
    small.uid = "Beaker(100mL)1";
    bench.items = { beaker, lamp, tube, small };
    bench.boardNumber = "0";
    bench.temperature = 25;
    bench.atmosphere = 1;
    bench.speed = 1;
    bench.explosions = true;
    return bench;
}

TEST(LabSaveCode, TheExampleBenchWritesAndReadsBackByteForByte)
{
    EXPECT_EQ(encodeLabCode(exampleBench()), kExample);
    LabCodeReading read = decodeLabCode(kExample);
    ASSERT_TRUE(read.ok) << read.error;
    const SavedBench& bench = read.bench;
    ASSERT_EQ(bench.items.size(), 4u);
    EXPECT_EQ(encodeLabCode(bench), kExample);
    // The tube names a vessel whose record comes after its own: it is joined once all exist.
    const SavedItem& tube = bench.items[2];
    EXPECT_EQ(tube.layout, SavedLayout::Tube);
    EXPECT_EQ(tube.firstVessel, "id1");
    EXPECT_EQ(tube.secondVessel, "id4");
    EXPECT_EQ(bench.items[3].name, "id4");
    const SavedItem& beaker = bench.items[0];
    ASSERT_EQ(beaker.contents.size(), 2u);
    EXPECT_EQ(beaker.contents[1].substance, "NaCl");
    EXPECT_EQ(beaker.contents[1].mass, 5.85);
    EXPECT_EQ(beaker.contents[1].depth, 2);
    EXPECT_TRUE(bench.items[1].lit);
    EXPECT_TRUE(bench.items[3].lid);
    EXPECT_TRUE(bench.items[3].contents.empty());
    EXPECT_EQ(bench.boardNumber, "0");
    EXPECT_TRUE(bench.explosions);
}

TEST(LabSaveCode, AnEmptyBenchIsTheConditionsAlone)
{
    SavedBench bench;
    bench.board = "f1,f2";
    bench.boardNumber = "2";
    bench.temperature = -10.5;
    bench.atmosphere = 0.5;
    bench.speed = 3;
    EXPECT_EQ(encodeLabCode(bench), "$f1,f2$2$-10.5$0.5$3$0");
    LabCodeReading read = decodeLabCode("$f1,f2$2$-10.5$0.5$3$0");
    ASSERT_TRUE(read.ok) << read.error;
    EXPECT_TRUE(read.bench.items.empty());
    EXPECT_EQ(read.bench.board, "f1,f2");
    EXPECT_FALSE(read.bench.explosions);
}

TEST(LabSaveCode, AmountsKeepTwoDecimalsUnlessThatMakesThemZero)
{
    struct Case {
        double in, out;
    };
    const Case cases[] = {
        { 5.8549, 5.85 },
        { 0.004, 0.004 },  // kept: rounded it would be 0
        { -0.004, -0.004 },
        { -10.555, -10.55 }, // halves go up
        { 2.675, 2.68 },
        { 0.005, 0.01 },
        { 0, 0 },
        { 100, 100 },
        { 1e300, 1e300 },
        // Times 100 these pass the largest double: still kept.
        { 1e307, 1e307 },
        { -1e307, -1e307 },
        { std::numeric_limits<double>::max(), std::numeric_limits<double>::max() },
        // Too large for hundredths: rounded it would move by its own error, at every save.
        { 44444444444444.445, 44444444444444.445 },
        { 22517998136852.48, 22517998136852.48 }, // 2^51 hundredths
        { 22517998136852.47, 22517998136852.47 }, // just below: hundredths still hold
    };
    for (const Case& c : cases) {
        EXPECT_EQ(labRound(c.in), c.out) << c.in;
        EXPECT_EQ(labRound(labRound(c.in)), labRound(c.in)) << c.in;
    }
    EXPECT_TRUE(std::isnan(labRound(std::nan(""))));
}

// A code read back and written again is the same code, whatever amounts it holds.
TEST(LabSaveCode, LargeAmountsWriteTheSameCodeAgain)
{
    SavedBench bench = exampleBench();
    bench.items[0].contents = { { "H2O", 44444444444444.445, 25, 1 }, { "NaCl", 1e307, -1e307, 2 } };
    std::string code = encodeLabCode(bench);
    LabCodeReading read = decodeLabCode(code);
    ASSERT_TRUE(read.ok) << read.error << "\n" << code;
    EXPECT_EQ(read.bench.items[0].contents[1].mass, 1e307);
    EXPECT_EQ(encodeLabCode(read.bench), code);
}

// Names that hold separators survive the trip; the escaped form is the only change.
TEST(LabSaveCode, SeparatorsInNamesAreEscaped)
{
    struct Case {
        const char* text;
        const char* escaped;
    };
    const Case cases[] = {
        { "H2O", "H2O" },
        { "A_B", "A%5FB" },
        { "x$y*z^w~v", "x%24y%2Az%5Ew%7Ev" },
        { "50%", "50%25" },
        { "%41", "%2541" },
        { "", "" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(escapeLabText(c.text), c.escaped) << c.text;
        EXPECT_EQ(unescapeLabText(c.escaped), c.text) << c.text;
    }
    // Escapes of other characters, and broken ones, read as they stand.
    EXPECT_EQ(unescapeLabText("%41%2"), "%41%2");
    EXPECT_EQ(unescapeLabText("%5f"), "_");

    SavedBench bench = exampleBench();
    bench.items[0].name = "id_1";
    bench.items[2].firstVessel = "id_1";
    bench.items[0].contents[0].substance = "Cat~$*^_%";
    bench.items[1].uid = "Lamp_*";
    bench.board = "a$b";
    std::string code = encodeLabCode(bench);
    LabCodeReading read = decodeLabCode(code);
    ASSERT_TRUE(read.ok) << read.error << "\n" << code;
    EXPECT_EQ(read.bench.items[0].name, "id_1");
    EXPECT_EQ(read.bench.items[2].firstVessel, "id_1");
    EXPECT_EQ(read.bench.items[0].contents[0].substance, "Cat~$*^_%");
    EXPECT_EQ(read.bench.items[1].uid, "Lamp_*");
    EXPECT_EQ(read.bench.board, "a$b");
    EXPECT_EQ(encodeLabCode(read.bench), code);
}

std::string manyItems(size_t count)
{
    std::string items;
    for (size_t i = 0; i < count; ++i)
        items += "id" + std::to_string(i) + "_1_2_iTripod_Tripod_cTripod__Tripod1*";
    return items;
}

std::string manyPortions(size_t count)
{
    std::string contents;
    for (size_t i = 0; i < count; ++i)
        contents += "H2O~1~25~0^";
    return "id1_1_2_iDevice_Beaker1_cDevice_false_" + contents + "_B1*$$0$25$1$1$1";
}

// A code from the store or the network is refused whole, before anything is built.
TEST(LabSaveCode, BadCodesAreRefusedWithTheirReason)
{
    const std::string tail = "$$0$25$1$1$1";
    struct Case {
        std::string code;
        const char* reason; // a part of the message
    };
    const Case cases[] = {
        { "", "1 parts" },
        { "$$0$25$1$1", "6 parts" },
        { "$$0$25$1$1$1$", "8 parts" },
        { "$$0$NaN$1$1$1", "temperature \"NaN\"" },
        { "$$0$25$Infinity$1$1", "atmosphere" },
        { "$$0$25$1$$1", "speed" },
        { "$$0$25$1$0x10$1", "speed" },
        { "$$0$25$1$1$yes", "explosion option" },
        { "$$x$25$1$1$1", "board number" },
        { "id1_1_2_iRocket_R_cR__R1*" + tail, "kind \"iRocket\"" },
        { "id1_1_2_iDevice_Beaker1_cHeater_false__B1*" + tail, "model kind \"cHeater\"" },
        { "id1_1_2_iDevice_Beaker1_cDevice_false_B1*" + tail, "8 fields where 9" },
        { "id1_1_2_iTripod_Tripod_cTripod_x__T1*" + tail, "fields where 8" },
        { "id1_1*" + tail, "too few fields" },
        { "_1_2_iTripod_Tripod_cTripod__T1*" + tail, "empty name" },
        { "id1_1_2_iTripod__cTripod__T1*" + tail, "empty type" },
        { "id1_1_2_iTripod_T_cTripod__T1*id1_3_4_iTripod_T_cTripod__T2*" + tail, "two items are named id1" },
        { "id1_NaN_2_iTripod_Tripod_cTripod__T1*" + tail, "the x \"NaN\"" },
        { "id1_1_-Infinity_iTripod_Tripod_cTripod__T1*" + tail, "the y" },
        { "id1_1_1e999_iTripod_Tripod_cTripod__T1*" + tail, "the y" },
        { "id1_1_2_iDevice_Beaker1_cDevice_maybe__B1*" + tail, "lid \"maybe\"" },
        { "id1_1_2_iHeater2_Heater_cHeater_1__H1*" + tail, "flame \"1\"" },
        { "id1_1_2_iDevice_Beaker1_cDevice_false_H2O~NaN~25~1^_B1*" + tail, "mass \"NaN\"" },
        { "id1_1_2_iDevice_Beaker1_cDevice_false_H2O~-1~25~1^_B1*" + tail, "mass of H2O is negative" },
        { "id1_1_2_iDevice_Beaker1_cDevice_false_H2O~1~Infinity~1^_B1*" + tail, "portion temperature" },
        { "id1_1_2_iDevice_Beaker1_cDevice_false_H2O~1~25~1e300^_B1*" + tail, "depth of H2O" },
        { "id1_1_2_iDevice_Beaker1_cDevice_false_H2O~1~25~1.5^_B1*" + tail, "depth of H2O" },
        { "id1_1_2_iDevice_Beaker1_cDevice_false_H2O~1~25~-1^_B1*" + tail, "depth of H2O" },
        { "id1_1_2_iDevice_Beaker1_cDevice_false_H2O~1~25^_B1*" + tail, "four fields" },
        { "id1_1_2_iDevice_Beaker1_cDevice_false_~1~25~0^_B1*" + tail, "empty substance" },
        { "id3_1_2_iTube_Tube_cTube_id1_id4__T1*" + tail, "no vessel of the code" },
        { "id1_1_2_iTripod_Tripod_cTripod__T1*id3_1_2_iTube_Tube_cTube_id1_id1__T1*" + tail, "no vessel" },
        { "id3_1_2_iTube_Tube_cTube_id1_id4_x_T1*" + tail, "after the tube ends" },
        { manyItems(kLabCodeMaxItems + 1) + tail, "more than" },
        { manyPortions(kLabCodeMaxPortions + 1), "more than" },
        { std::string(kLabCodeMaxBytes + 1, '*') + tail, "longer than" },
        { "id" + std::string(kLabCodeMaxName, '1') + "_1_2_iTripod_Tripod_cTripod__T1*" + tail, "longer than" },
    };
    for (const Case& c : cases) {
        LabCodeReading read = decodeLabCode(c.code);
        EXPECT_FALSE(read.ok) << c.code.substr(0, 120);
        EXPECT_NE(read.error.find(c.reason), std::string::npos) << read.error << " / wanted: " << c.reason;
    }
    // At the limits the code still reads.
    for (const std::string& code : { manyItems(kLabCodeMaxItems) + tail, manyPortions(kLabCodeMaxPortions) }) {
        LabCodeReading read = decodeLabCode(code);
        EXPECT_TRUE(read.ok) << read.error;
    }
}

// Kinds the bench makes without a model kind of their own keep whatever their record names;
// records of items with nothing extra have an empty field before their uid.
TEST(LabSaveCode, OtherItemsHaveNoExtraFields)
{
    const char code[] = "id1_10_20_iSpoon_Spoon_cSpoon__Spoon1*id2_30_40_iStructure_SteelStand_cStructure__Steel stand1*"
                        "$$0$25$1$1$0";
    LabCodeReading read = decodeLabCode(code);
    ASSERT_TRUE(read.ok) << read.error;
    ASSERT_EQ(read.bench.items.size(), 2u);
    EXPECT_EQ(read.bench.items[0].layout, SavedLayout::Other);
    EXPECT_EQ(read.bench.items[1].uid, "Steel stand1");
    EXPECT_EQ(encodeLabCode(read.bench), code);
    EXPECT_TRUE(knownLabKind("iHeaterCap"));
    EXPECT_FALSE(knownLabKind("iLab"));
    EXPECT_EQ(layoutOfKind("iHeater2"), SavedLayout::Heater);
}

// What the writer keeps is what the reader takes: a bench past the item limit keeps its first
// items and drops the tube whose vessel went; a vessel past the portion limit has its portions of
// one substance in one layer merged (the temperature by mass) and then keeps its heaviest;
// numbers the reader would refuse are replaced. Fitted, every such bench reads back.
TEST(LabSaveCode, TheWriterKeepsWithinWhatTheReaderTakes)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    SavedBench bench = exampleBench();
    bench.temperature = nan;
    bench.boardNumber = "NaN";
    bench.items[0].x = std::numeric_limits<double>::infinity();
    // 40 portions of water in one layer, 70 salts each its own, one unreadable mass, one
    // temperature that is not a number.
    bench.items[0].contents.clear();
    for (int i = 0; i < 40; ++i)
        bench.items[0].contents.push_back({ "H2O", 1, i < 20 ? 20.0 : 60.0, 1 });
    for (int i = 0; i < 70; ++i)
        bench.items[0].contents.push_back({ "S" + std::to_string(i), double(i + 1), 25, 2 });
    bench.items[0].contents.push_back({ "Zn", nan, 25, 2 });
    bench.items[0].contents.push_back({ "Cu", 100, nan, 2 });
    for (int i = 0; i < 200; ++i) {
        std::string name = "id" + std::to_string(10 + i);
        bench.items.push_back(placed(name.c_str(), 100, 400, "iDevice", "Beaker2", "cDevice", SavedLayout::Vessel));
    }
    // The tube from the first vessel to one past the limit goes with it.
    SavedItem tube = placed("id999", 10, 10, "iTube", "Tube", "cTube", SavedLayout::Tube);
    tube.firstVessel = "id1";
    tube.secondVessel = "id209";
    bench.items.insert(bench.items.begin() + 199, tube);

    ASSERT_FALSE(decodeLabCode(encodeLabCode(bench)).ok);
    LabCodeFit fit = fitLabCode(bench);
    EXPECT_EQ(fit.itemsLeftOut, 6u); // five beyond the limit, and the tube to one of them
    EXPECT_EQ(fit.portionsMerged, 39u);
    EXPECT_EQ(fit.portionsLeftOut, 8u); // of water, 70 salts and copper, the eight lightest salts
    EXPECT_TRUE(fit.changedWhatIsKept());
    EXPECT_EQ(fit.valuesReplaced, 5u); // the lab's temperature, the board number, x, Zn's mass, Cu's temperature

    LabCodeReading reading = decodeLabCode(encodeLabCode(bench));
    ASSERT_TRUE(reading.ok) << reading.error;
    EXPECT_EQ(reading.bench.items.size(), 199u);
    EXPECT_EQ(reading.bench.temperature, 25);
    EXPECT_EQ(reading.bench.items[0].x, 0);
    const std::vector<SavedPortion>& kept = reading.bench.items[0].contents;
    ASSERT_EQ(kept.size(), kLabCodeMaxPortions);
    EXPECT_EQ(kept[0].substance, "H2O");
    EXPECT_EQ(kept[0].mass, 40);
    EXPECT_EQ(kept[0].temperature, 40);
    // The lightest salts are the ones left out; copper's temperature is the lab's.
    EXPECT_EQ(kept[1].substance, "S8");
    EXPECT_EQ(kept.back().substance, "Cu");
    EXPECT_EQ(kept.back().temperature, 25);

    // A bench within the limits is left as it stands.
    SavedBench example = exampleBench();
    LabCodeFit none = fitLabCode(example);
    EXPECT_FALSE(none.changedWhatIsKept());
    EXPECT_EQ(none.portionsMerged + none.valuesReplaced, 0u);
    EXPECT_EQ(encodeLabCode(example), kExample);
}

} // namespace
} // namespace lab

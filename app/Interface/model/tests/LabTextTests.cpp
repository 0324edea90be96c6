/*
 * Checks, by exact comparison, how the model turns lab data into text and screen factors. Formula
 * markup, screen scales and language codes are tables of inputs with expected results, each row on
 * its own. The report is different: a single ReportText renders several lists of entries, and its
 * step counter carries over from one call to the next, so the order of the calls there matters.
 */
#include "app/Interface/model/LabText.h"

#include "app/CoreScript/model/ChemicalDatabase.h"

#include <gtest/gtest.h>

namespace lab {
namespace {

TEST(FormulaText, RunsOfLettersAndDigits)
{
    // The markup opens a new size tag at each change between letters and digits, and Ch closes
    // once at the end: "H2O" gives 40, 23, then 40 again. A space goes with the digits after it,
    // as "A 1B" shows. Cn leaves its tag open.
    struct Case {
        std::string out, expected;
    };
    const Case cases[] = {
        { FormulaText::Ch("H2O"), "<font size='40'>H<font size='23'>2<font size='40'>O</font>" },
        { FormulaText::Ch2("CO2", 3), "<font size='20'>CO<font size='16'>2</font>" },
        { FormulaText::Ch(""), "<font size='40'></font>" },
        { FormulaText::Ch("NaCl"), "<font size='40'>NaCl</font>" },
        { FormulaText::Ch("2H"), "<font size='40'><font size='23'>2<font size='40'>H</font>" },
        { FormulaText::Ch("A 1B"), "<font size='40'>A<font size='23'> 1<font size='40'>B</font>" },
        { FormulaText::Cn(1), "" },
        { FormulaText::Cn(2), "<font size='40'>2" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.out, c.expected);
    // Leading digits are lowered too: "10" becomes two subscripts, not a coefficient.
    EXPECT_EQ(subscriptDigits("H2SO4"), "H\u2082SO\u2084");
    EXPECT_EQ(subscriptDigits("10"), "\u2081\u2080");

    // Set takes the value before the index: 7 lands at index 1, while index 2 keeps its default of
    // 1.
    KnownNumbers known;
    EXPECT_EQ(known.Get("X", 1), 19);
    EXPECT_EQ(known.Get("X", 0), 1);
    known.Set("X", 7, 1);
    EXPECT_EQ(known.Get("X", 1), 7);
    EXPECT_EQ(known.Get("X", 2), 1);
}

TEST(ScreenMetrics, ClassesAndScales)
{
    struct Case {
        double w, h, dev, res, resBase, res2;
    };
    // Height counts as well as width: 2224 wide gives 1.4 at 1125 high but 1 at 1668.
    const Case cases[] = {
        { 2224, 1125, 1, 1.4, 1.6, 1.4 },
        { 2224, 1668, 1, 1, 1.2, 1 },
        { 2210, 1000, 1, 1.4, 1.6, 1.2 },
        { 2208, 1242, 1, 1.4, 1.4, 1.2 },
        { 1334, 750, 1, 1.4, 1.4, 1.2 },
        { 1136, 640, 1, 1.4, 1.4, 1.2 },
        { 2048, 1536, 2, 1, 1, 1 },
        { 1024, 768, 2, 1, 1, 1 },
        { 1536, 2048, 2, 1, 1, 1.2 },
    };
    for (const Case& c : cases) {
        ScreenMetrics m { c.w, c.h };
        EXPECT_EQ(m.getDev(), c.dev) << c.w;
        EXPECT_EQ(m.getRes(), c.res) << c.w << "x" << c.h;
        EXPECT_EQ(m.getResBase(), c.resBase) << c.w << "x" << c.h;
        EXPECT_EQ(m.getRes2(), c.res2) << c.w << "x" << c.h;
        EXPECT_EQ(m.getRes3(), c.res2);
    }
    EXPECT_EQ((ScreenMetrics { 1000, 500 }.getWidth(50)), 500);
}

TEST(LanguageCode, Table)
{
    struct Case {
        const char* system;
        const char* code;
    };
    // "keep" is the caller's fallback, returned when no entry matches. Separator and script
    // matter: "en_US" matches where "en-US" falls back, and "zh-TW" gives "tw" where "zh-Hant-TW"
    // falls back.
    const Case cases[] = {
        { "en-US", "keep" }, { "en_US", "en" }, { "zh-Hans", "zh" }, { "zh-CN", "zh" }, { "zh-Hant-TW", "keep" },
        { "zh-TW", "tw" }, { "ja", "jp" }, { "ko-KR", "ko" }, { "nl", "du" }, { "ru-RU", "ru" }, { "fr-CA", "fr" },
        { "it", "it" }, { "no-NO", "no" }, { "es-419", "sp" }, { "pt-BR", "po" }, { "de-DE", "ge" }, { "th", "th" },
        { "sv-FI", "sw" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(languageCode(c.system, "keep"), c.code) << c.system;
}

ReportEntry entry(const char* action, std::vector<std::optional<std::string>> args = {})
{
    return { action, std::move(args) };
}

TEST(ReportText, EnglishAndChineseLines)
{
    // The object is kept for the whole test because line() takes no number: it goes on from the 3
    // given to the last render and writes 4.
    ReportText report;
    std::vector<ReportEntry> entries = {
        entry(ActionType::SETLAB, { "25", "3", "1" }),
        entry(ActionType::ADDEQUIP, { "Beaker" }),
        entry(ActionType::ADDSUB, { "10ml", "water", "2", "beaker" }),
        entry(ActionType::REACTION, { "H2 + O2", "Beaker 1" }),
        entry(ActionType::STIR, { "Beaker 1" }),
        entry(ActionType::EXPLODE, { "Beaker 1" }),
        entry(ActionType::CLEAN),
        entry(ActionType::TRACE, { "note" }),
    };
    // The last argument is the number of steps already written. Reaction, explosion and trace
    // lines take no number, so STIR is 4 straight after ADDSUB's 3, and CLEAN is 5. Codes become
    // words: air "3" reads Basic Air, state "2" reads (l).
    std::string english = report.render("", entries, "en", 0);
    EXPECT_EQ(english,
        "<font color = '#666666'>"
        "1. Set lab to 25℃ Basic Air and 1x speed.\n"
        "2. Place a <font color= '#000000'>Beaker<font color = '#666666'> on the table.\n"
        "3. Add <font color= '#000000'>10ml water(l)<font color= '#666666'> to <font color= '#000000'>beaker"
        "<font color= '#666666'>.\n"
        "Reaction in <font color= '#000000'>Beaker 1: H2 + O2<font color= '#666666'>.\n"
        "4. Mix the substances in <font color= '#000000'>Beaker 1<font color= '#666666'>.\n"
        "<font color= '#000000'>Beaker 1<font color= '#666666'> explodes.\n"
        "5. Clear explosion debris.\n"
        "note\n");
    std::string chinese = report.render("", entries, "zh", 7);
    EXPECT_EQ(chinese.substr(0, chinese.find('\n')), "<font color = '#666666'>8. 设置实验室为 25℃ 基本空气 和 1x 时间速度。");
    EXPECT_NE(chinese.find("9. 放置 <font color= '#000000'>Beaker<font color = '#666666'> 于实验桌。"), std::string::npos);
    // Carried-over text stays first; no entries renders the tag alone.
    EXPECT_EQ(report.render("old\n", {}, "en", 3), "old\n<font color = '#666666'>");
    // A field left undefined reads so.
    EXPECT_EQ(report.line(entry(ActionType::IGNITE), "en"), "4. Light up <font color= '#000000'>undefined<font color= '#666666'>.");
}

} // namespace
} // namespace lab

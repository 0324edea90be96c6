/*
 * Turns lab data into display text: formulas with font-size tags, a language code, and report
 * lines built from a bilingual table, next to a small number store and scale factors picked by
 * screen width. In the report, render sets the step counter, then passes each entry to line, which
 * finds the row for the entry's action and joins its pieces, filling placeholders from the
 * arguments. The counter is the only state the report keeps between calls, so the order of entries
 * decides their numbers.
 */
#include "app/Interface/model/LabText.h"

#include "app/CoreScript/model/CsvTable.h"
#include "app/CoreScript/model/ChemicalDatabase.h"

#include <cmath>

namespace lab {

namespace {

// A character counts as a digit when it reads as a number on its own: the digits and the
// blanks (a blank reads as 0).
bool countsAsDigit(char c)
{
    return (c >= '0' && c <= '9') || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::string fontTag(double size)
{
    return "<font size='" + numberText(size) + "'>";
}

} // namespace

// Splits the formula where digits and other characters meet, and writes the tag of the coming run
// at each border. With "H2O" the result is letterTag, "H", digitTag, "2", letterTag, "O", then the
// closing tag.
std::string FormulaText::runs(const std::string& formula, const std::string& letterTag, const std::string& digitTag)
{
    std::string out = letterTag;
    bool inDigits = false;
    size_t start = 0;
    for (size_t i = 0; i < formula.size(); ++i) {
        bool digit = countsAsDigit(formula[i]);
        if (!digit && inDigits) {
            out += formula.substr(start, i - start) + letterTag;
            inDigits = false;
            // start marks the first character not yet written; each border flushes up to i, and
            // the return statement adds the last run, which no border follows.
            start = i;
        } else if (digit && !inDigits) {
            // For a formula that begins with a digit this flushes an empty run, so the digit tag
            // directly follows the letter tag.
            out += formula.substr(start, i - start) + digitTag;
            inDigits = true;
            start = i;
        }
    }
    return out + formula.substr(start) + "</font>";
}

std::string FormulaText::Ch(const std::string& formula)
{
    return runs(formula, fontTag(40), fontTag(23));
}

std::string FormulaText::Ch2(const std::string& formula, double add)
{
    return runs(formula, fontTag(17 + add), fontTag(13 + add));
}

std::string FormulaText::Cn(double n)
{
    return n == 1 ? std::string() : fontTag(40) + numberText(n);
}

// Setting a slot again overwrites its value. The slot key is a double and has to match exactly in
// Get.
void KnownNumbers::Set(const std::string& name, double value, double index)
{
    m_known[name][index] = value;
}

double KnownNumbers::Get(const std::string& name, double index) const
{
    // Looks up with find rather than the index operator, which would insert empty entries and is
    // not available in a const method. An unknown name and an unknown slot of a known name reach
    // the same default.
    auto entry = m_known.find(name);
    if (entry != m_known.end()) {
        auto slot = entry->second.find(index);
        if (slot != entry->second.end())
            return slot->second;
    }
    return index == 1 ? 19 : 1;
}

// Gives 1 for widths from 2209 up and for three exact widths below that, else 2: 2208 gives 1, but
// 2207 gives 2.
double ScreenMetrics::getDev() const
{
    double w = getWidth();
    return (w >= 2209 || w == 2208 || w == 1334 || w == 1136) ? 1 : 2;
}

// From 2209 up the height decides: 2436 by 1125 gives 1.4, 2436 by 1126 gives 1. Below that only
// the three listed widths are enlarged.
double ScreenMetrics::getRes() const
{
    double w = getWidth();
    if (w >= 2209)
        return getHeight() <= 1125 ? 1.4 : 1;
    return (w == 2208 || w == 1334 || w == 1136) ? 1.4 : 1;
}

// Differs from getRes only in the wide branch, where both factors are 0.2 larger.
double ScreenMetrics::getResBase() const
{
    double w = getWidth();
    if (w >= 2209)
        return getHeight() <= 1125 ? 1.6 : 1.2;
    return (w == 2208 || w == 1334 || w == 1136) ? 1.4 : 1;
}

// The height counts only from 2224 here, not 2209 as in getRes, so widths from 2209 up to 2224
// give 1.2 at any height. Unlisted widths also give 1.2, where getRes gives 1.
double ScreenMetrics::getRes2() const
{
    double w = getWidth();
    if (w >= 2224)
        return getHeight() <= 1125 ? 1.4 : 1;
    if (w >= 2209 || w == 2208 || w == 1334 || w == 1136)
        return 1.2;
    return (w == 2048 || w == 1024) ? 1 : 1.2;
}

// Changes only ASCII letters, independent of the locale; the bytes of other UTF-8 characters pass
// through unchanged.
std::string lowerCase(std::string text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return text;
}

std::string languageCode(const std::string& systemLanguage, const std::string& current)
{
    // Keys must be in lower case, because the system's language is lowered before the comparison.
    static const std::pair<const char*, const char*> table[] = {
        { "en_us", "en" }, { "zh-cn", "zh" }, { "zh-hans", "zh" }, { "zh-tw", "tw" }, { "zh-hk", "tw" },
        { "zh-hant", "tw" }, { "ja-jp", "jp" }, { "ja", "jp" }, { "ko-kr", "ko" }, { "ko", "ko" }, { "nl-nl", "du" },
        { "nl", "du" }, { "ru-ru", "ru" }, { "ru", "ru" }, { "fr-fr", "fr" }, { "fr", "fr" }, { "fr-ca", "fr" },
        { "it-it", "it" }, { "it", "it" }, { "no-no", "no" }, { "es-es", "sp" }, { "es-us", "sp" }, { "es-419", "sp" },
        { "es", "sp" }, { "es-mx", "sp" }, { "pt", "po" }, { "pt-br", "po" }, { "pt-pt", "po" }, { "de", "ge" },
        { "de-de", "ge" }, { "th-th", "th" }, { "th", "th" }, { "sv-fi", "sw" }, { "sv-se", "sw" }, { "sv", "sw" },
    };
    std::string s = lowerCase(systemLanguage);
    for (const auto& [language, code] : table) {
        // The whole tag must match; there is no fallback to its first part. "fr-BE" yields current
        // even though "fr" is listed.
        if (s == language)
            return code;
    }
    return current;
}

// --- The report

namespace {

constexpr const char* kBlack = "<font color= '#000000'>";
constexpr const char* kGrey = "<font color= '#666666'>";
// The same colour as kGrey with different spacing, so swapping one for the other changes the
// report's bytes but not its colour.
constexpr const char* kGreySpaced = "<font color = '#666666'>";

// One report sentence in both languages. Each language has its own piece list because the word
// order may differ, as in the row for PUT, which names "%b" before "%a".
struct Line {
    const char* action;
    bool numbered;
    // Pieces: text, or "%a".."%d" for an argument, "%s" for the state, "%g" for the gas.
    std::vector<const char*> english;
    std::vector<const char*> chinese;
};

// Built once, on the first call, and shared by reference. Each row that switches to black returns
// to grey before it ends, so the next line starts in grey; a new row should do the same.
const std::vector<Line>& lines()
{
    static const std::vector<Line> table = {
        { ActionType::ADDEQUIP, true, { "Place a ", kBlack, "%a", kGreySpaced, " on the table." },
            { "放置 ", kBlack, "%a", kGreySpaced, " 于实验桌。" } },
        { ActionType::ADDSUB, true, { "Add ", kBlack, "%a", " ", "%b", "%s", kGrey, " to ", kBlack, "%d", kGrey, "." },
            { "添加 ", kBlack, "%a", " ", "%b", "%s", kGrey, " 到 ", kBlack, "%d", kGrey, "。" } },
        { ActionType::ADDLID, true, { "Add lid to ", kBlack, "%a", kGreySpaced, "." },
            { "添加瓶塞于 ", kBlack, "%a", kGreySpaced, "。" } },
        { ActionType::LINKTUBE, true, { "Connect ", kBlack, "%a", kGrey, " to ", kBlack, "%b", kGrey, " with Glass tube." },
            { "用玻璃导管链接 ", kBlack, "%a", kGrey, " 和 ", kBlack, "%b", kGrey, "。" } },
        { ActionType::SETLAB, true, { "Set lab to ", "%a", "℃ ", "%g", " and ", "%c", "x speed." },
            { "设置实验室为 ", "%a", "℃ ", "%g", " 和 ", "%c", "x 时间速度。" } },
        { ActionType::PUT, true, { "Place ", kBlack, "%b", kGrey, " to ", kBlack, "%a", kGrey, "." },
            { "放置 ", kBlack, "%b", kGrey, " 于 ", kBlack, "%a", kGrey, "。" } },
        { ActionType::POUR, true, { "Pour substances from ", kBlack, "%a", kGrey, " to ", kBlack, "%b", kGrey, "." },
            { "从 ", kBlack, "%a", kGrey, " 内倾倒药剂到 ", kBlack, "%b", kGrey, "。" } },
        { ActionType::DELETE, true, { "Remove ", kBlack, "%a", kGrey, " from table." },
            { "删除 ", kBlack, "%a", kGrey, "。" } },
        { ActionType::CLEARSUB, true, { "Remove all substances in ", kBlack, "%a", kGrey, "." },
            { "清空 ", kBlack, "%a", kGrey, " 内的所有药剂。" } },
        { ActionType::IGNITE, true, { "Light up ", kBlack, "%a", kGrey, "." }, { "点燃 ", kBlack, "%a", kGrey, "。" } },
        { ActionType::DISIGNITE, true, { "Put off ", kBlack, "%a", kGrey, "." }, { "熄灭 ", kBlack, "%a", kGrey, "。" } },
        { ActionType::REACTION, false, { "Reaction in ", kBlack, "%b", ": ", "%a", kGrey, "." },
            { " ", kBlack, "%b", " 内发生化学反应: ", "%a", kGrey, "。" } },
        { ActionType::STIR, true, { "Mix the substances in ", kBlack, "%a", kGrey, "." },
            { "搅拌 ", kBlack, "%a", kGrey, " 内的药剂。" } },
        { ActionType::TESTPH, true, { "Test the pH value in ", kBlack, "%a", kGrey, "." },
            { "用pH试纸检测 ", kBlack, "%a", kGrey, " 内的pH值。" } },
        { ActionType::TESTDT, true, { "Test the temperature in ", kBlack, "%a", kGrey, "." },
            { "用温度计检测 ", kBlack, "%a", kGrey, " 内的温度。" } },
        { ActionType::BURN, true, { "Burn the substances in ", kBlack, "%a", kGrey, "." },
            { "燃烧 ", kBlack, "%a", kGrey, " 内的药剂。" } },
        { ActionType::FREEZE, true, { "Freeze the substances in ", kBlack, "%a", kGrey, "." },
            { "冷冻 ", kBlack, "%a", kGrey, " 内的药剂。" } },
        { ActionType::EXPLODE, false, { kBlack, "%a", kGrey, " explodes." }, { kBlack, "%a", kGrey, " 爆炸了。" } },
        { ActionType::CLEAN, true, { "Clear explosion debris." }, { "清理玻璃碎片。" } },
        { ActionType::SUCK, true, { "Draw up substances from ", kBlack, "%a", kGrey, " with\t Pipette." },
            { "用滴管吸取 ", kBlack, "%a", kGrey, " 内的药剂。" } },
        { ActionType::LEAK, true, { "Dispense substances to ", kBlack, "%a", kGrey, " from Pipette." },
            { "用滴管向 ", kBlack, "%a", kGrey, " 添加药剂。" } },
    };
    return table;
}

// Loose equality of a recorded value with a number: a text equals it when it reads as it.
bool looselyEquals(const std::optional<std::string>& value, double n)
{
    // The presence test has to come first, as it guards the dereference. An empty text equals no
    // number, whatever cellNumber makes of it.
    return value && cellNumber(*value) == n && !value->empty();
}

} // namespace

bool ReportText::isNumbered(const std::string& action)
{
    for (const Line& line : lines()) {
        if (line.action == action)
            return line.numbered;
    }
    // Actions without a row, TRACE among them, count as not numbered.
    return false;
}

std::string ReportText::nextStep()
{
    m_step += 1;
    return numberText(m_step) + ". ";
}

std::string ReportText::line(const ReportEntry& entry, const std::string& language)
{
    auto arg = [&](size_t i) {
        // An argument past the end of the list and one left as nullopt both print as "undefined".
        return i < entry.args.size() && entry.args[i] ? *entry.args[i] : std::string("undefined");
    };
    // TRACE has no row in the table, so in Chinese it falls through the loop and yields an empty
    // text.
    if (entry.action == ActionType::TRACE && language != "zh")
        return arg(0);
    bool chinese = language == "zh";
    for (const Line& line : lines()) {
        if (entry.action != line.action)
            continue;
        // Takes a number only once a row has matched. Rendering the same entry twice therefore
        // uses up two numbers.
        std::string out = line.numbered ? nextStep() : std::string();
        for (const char* piece : chinese ? line.chinese : line.english) {
            std::string p = piece;
            // A placeholder must be a whole piece of two characters; a percent sign within a
            // longer piece is plain text. Arguments are appended without being scanned for
            // placeholders.
            if (p.size() == 2 && p[0] == '%') {
                if (p[1] >= 'a' && p[1] <= 'd') {
                    out += arg(size_t(p[1] - 'a'));
                } else if (p[1] == 's') {
                    // The state is the third argument. For ADDSUB with "Water", "10g", "2",
                    // "Beaker" the text without its tags is "Add Water 10g(l) to Beaker." A
                    // missing or unmatched state adds nothing, not "undefined".
                    std::optional<std::string> c = entry.args.size() > 2 ? entry.args[2] : std::nullopt;
                    static const char* states[] = { "(s)", "(l)", "(g)" };
                    for (int s = 1; s <= 3; ++s) {
                        if (looselyEquals(c, s))
                            out += states[s - 1];
                    }
                } else if (p[1] == 'g') {
                    static const char* english[] = { "Pure Oxygen", "Protective Gas", "Basic Air", "Natural Air",
                        "Hydrogen", "Chlorine", "Carbon dioxide" };
                    static const char* chineseGas[] = { "纯氧", "保护气", "基本空气", "自然空气", "氢气", "氯气", "二氧化碳" };
                    // The gas is the second argument, numbered from 1: "4" writes "Natural Air". A
                    // value outside 1 to 7 leaves the place empty.
                    std::optional<std::string> b = entry.args.size() > 1 ? entry.args[1] : std::nullopt;
                    for (int g = 1; g <= 7; ++g) {
                        if (looselyEquals(b, g))
                            out += chinese ? chineseGas[g - 1] : english[g - 1];
                    }
                }
                continue;
            }
            out += p;
        }
        return out;
    }
    return std::string();
}

std::string ReportText::render(const std::string& mainText, const std::vector<ReportEntry>& entries,
    const std::string& language, double stepStart)
{
    // Replaces whatever count was left before, so the numbering depends on stepStart alone;
    // afterwards step() tells the last number given out.
    m_step = stepStart;
    std::string text = kGreySpaced;
    // An entry that yields an empty text still adds its line feed, leaving a blank line.
    for (const ReportEntry& entry : entries)
        text += line(entry, language) + "\n";
    return mainText + text;
}

} // namespace lab

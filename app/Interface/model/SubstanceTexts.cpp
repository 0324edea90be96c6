/*
 * Prepares the texts shown about reactions and substances, and computes the motion of the board
 * that carries text. reactionCondition decides what a reaction needs and formulaLine appends it;
 * the other text functions stand on their own. The board functions are single-frame steps: the
 * caller passes the returned positions and speed into the next call until a done flag or
 * boardShown ends the motion. They share the limits kBoardShownY, kBoardHiddenY and boardLowestY,
 * so a change to one limit affects several motions.
 */
#include "app/Interface/model/SubstanceTexts.h"

#include <algorithm>
#include <cmath>

namespace lab {

ReactionCondition reactionCondition(const std::optional<std::string>& startWord, double startTemperature,
    double labTemperature)
{
    // The words take precedence over the temperature, and an absent word equals neither. Otherwise
    // a start of 500 in a lab at 25 needs heat, while in a lab at exactly 500 it needs nothing.
    if (startWord == "Ignite")
        return ReactionCondition::Ignite;
    if (startWord == "Shock")
        return ReactionCondition::Shock;
    // A comparison with NaN is false: a start that is not a number needs nothing.
    if (labTemperature < startTemperature)
        return ReactionCondition::Heat;
    return ReactionCondition::None;
}

std::string formulaLine(const std::string& formula, ReactionCondition condition,
    const std::optional<std::string>& catalyst)
{
    // The condition always precedes the catalyst, as in "A + B (Heat) (Pt)".
    std::string line = formula;
    switch (condition) {
    case ReactionCondition::Ignite:
        line += " (Ignite)";
        break;
    case ReactionCondition::Shock:
        line += " (Shock)";
        break;
    case ReactionCondition::Heat:
        line += " (Heat)";
        break;
    case ReactionCondition::None:
        break;
    }
    if (catalyst)
        line += " (" + *catalyst + ")";
    return line;
}

namespace {

// The headings in the order of the columns below.
const char* const kTagColumns[] = { "Alkynes", "Alkenes", "Alkanes", "Aldehydes", "Alcohols", "Carboxylic acid",
    "Cyclic compounds", "Carbohydrate" };

// Cells match kTagColumns by position, so adding or moving a heading means changing every row and
// the array size; a cell left out at the end of a row is null.
struct TagRow {
    const char* language;
    // Null where the heading stays as it is.
    const char* cells[8];
};

const TagRow kTagRows[] = {
    { "zh", { "炔烃", "烯烃", "烷烃", "醛", "醇", "羧酸", "环状化合物", "糖类" } },
    { "tw", { "炔烴", "烯烴", "烷烴", "醛", "醇", "羧酸", "環狀化合物", "醣類" } },
    { "jp", { "アルキン", "アルケン", "アルカン", "アルデヒド", "アルコール", "カルボン酸", "環式化合物", "炭水化物" } },
    { "ko", { "알카인", "알켄", "알케인", "알데하이드", "알코올", "카복실산", "고리 화합물", "탄수화물" } },
    { "ru",
        { "Алкины", "Алкены", "Алканы", "Альдегиды", "Спирты", "Карбоновые кислоты", "Циклические соединения",
            "Углеводы" } },
    { "fr", { "Alcyne", "Alcène", "Alcane", "Aldéhyde", "Alcool", "Acide carboxylique", "Composé cyclique", "Glucide" } },
    { "it",
        { "Alchini", "Alcheni", "Alcani", "Aldeidi", "Alcoli", "Acidi carbossilici", "Composti ciclici", "Glucidi" } },
    { "no", { "Alkyner", "Alkener", "Alkaner", "Aldehyd", "Alkoholer", "Karboksylsyre", nullptr, nullptr } },
    { "sp",
        { "Alquino", "Alqueno", "Alcano", "Aldehído", "Alcohol", "Ácido carboxílico", "Compuesto cíclico", "Glúcido" } },
    { "po",
        { "Alcino", "Alceno", "Alcano", "Aldeído", "Álcool", "Ácido carboxílico", "Composto cíclico", "Carboidrato" } },
    { "ge",
        { "Alkine", "Alkene", "Alkane", "Aldehyde", "Alkohole", "Carbonsäuren", "Cyclische Verbindungen",
            "Kohlenhydrate" } },
    { "th", { "แอลไคน์", "แอลคีน", "แอลเคน", "แอลดีไฮด์", "แอลกอฮอล์", "กรดคาร์บอกซิลิก", nullptr, "คาร์โบไฮเดรต" } },
    { "sw", { "Alkyn", "Alken", "Alkan", "Aldehyd", "Alkoholer", "Karboxylsyror", nullptr, "Kolhydrat" } },
    { "nl",
        { "Alkyn", "Alkeen", "Alkaan", "Aldehyde", "Alcohol", "Carbonzuur", "Cyclische verbinding", "Koolhydraat" } },
};

} // namespace

std::string localTag(const std::string& tag, const std::string& language)
{
    // The tag is a std::string, so this compares characters rather than pointers, and the match is
    // exact, including case.
    const auto column = std::find(std::begin(kTagColumns), std::end(kTagColumns), tag);
    if (column == std::end(kTagColumns))
        return tag;
    for (const TagRow& row : kTagRows) {
        if (language != row.language)
            continue;
        // "Alkenes" is column 1, which gives "Alcène" for "fr"; "Carbohydrate" for "no" is null
        // and comes back unchanged. A language without a row, such as "en", also keeps the
        // heading.
        const char* cell = row.cells[column - std::begin(kTagColumns)];
        return cell ? cell : tag;
    }
    return tag;
}

std::string pointText(double point, const std::string& pointAsText)
{
    // The number only decides whether there is a point to show; the digits come from the caller's
    // text. A NaN point fails the comparison and gives an empty text.
    return point < kNoPointFrom ? pointAsText + "°C" : "";
}

std::optional<std::string> solubilityText(const std::string& substance, double solubility,
    const std::string& solubilityAsText, const std::string& language)
{
    // Water is tested first, so its dash appears whatever its solubility value is.
    if (substance == "H2O")
        return "-";
    if (solubility < kMiscibleFrom)
        return solubilityAsText;
    if (language == "en")
        return "miscible";
    if (language == "zh")
        return "互溶";
    // An empty optional is distinct from an empty text: the caller has to handle a miscible
    // substance in the remaining languages.
    return std::nullopt;
}

std::string mixtureText(const std::vector<std::pair<std::string, std::string>>& components)
{
    std::string text;
    for (const auto& [name, share] : components)
        text += name + " " + share + "%\n";
    return text;
}

std::string withoutUnderscores(const std::string& name)
{
    std::string text = name;
    // std::remove only moves the kept characters forward; without erase the old tail would remain.
    // "Na_2" becomes "Na2".
    text.erase(std::remove(text.begin(), text.end(), '_'), text.end());
    return text;
}

double boardLowestY(double textHeight)
{
    return textHeight - 176.15;
}

BoardShowStep boardShowStep(double sheetY, double textY, double textHeight)
{
    BoardShowStep step { sheetY, textY };
    const double sheetAway = sheetY - kBoardShownY;
    // Halving alone would only approach the goal, but boardShown needs the sheet exactly there,
    // hence the snap: from 8 away it goes 4, 2, 1 and so on to 0.0625, then lands on the eighth
    // frame. A sheet already above the goal is put on it at once.
    step.sheetY = sheetAway > 0.1 ? sheetY - 0.5 * sheetAway : kBoardShownY;
    const double restingTextY = kBoardTextBottom - textHeight;
    const double textAway = textY - restingTextY;
    // The text covers 70% of its way each frame, so from 10 away it is 3 away after one step. A
    // taller text rests higher, with its bottom at kBoardTextBottom.
    step.textY = textAway > 0.1 ? textY - 0.7 * textAway : restingTextY;
    return step;
}

bool boardShown(double sheetY, double textY, double textHeight)
{
    // The text may still be 1 unit short of its resting place, while the sheet must have reached
    // its own.
    return textY <= kBoardTextBottom + 1 - textHeight && sheetY <= kBoardShownY;
}

BoardHideStep boardHideStep(double sheetY)
{
    const double away = sheetY - kBoardHiddenY;
    // Starting 1 away, the sheet is 0.5 and then 0.25 away, and the third frame snaps to the goal
    // and reports done.
    double y = away > 0.3 ? sheetY - 0.5 * away : kBoardHiddenY;
    if (y <= kBoardHiddenY)
        return { kBoardHiddenY, true };
    return { y, false };
}

std::optional<double> boardGlideSpeed(double lastStep)
{
    // A first move of a pull has no step (NaN): no glide.
    if (!(std::fabs(lastStep) > 2))
        return std::nullopt;
    // Faster pulls are capped, so a step of 25 starts the glide at 10; a step of exactly 2 starts
    // none.
    return std::clamp(lastStep, -10.0, 10.0);
}

BoardGlideStep boardGlideStep(double sheetY, double speed, double textHeight)
{
    BoardGlideStep step { sheetY, speed, false };
    if (std::fabs(speed) > 0.3) {
        step.sheetY = sheetY + speed;
        // The sheet moves by the old speed before this slows it: 9 becomes 9 - 10 / 10 = 8. The
        // added 1 brings the speed to its stopping range sooner than a pure tenth would, without
        // reversing its sign.
        step.speed = speed > 0 ? speed - (speed + 1) / 10 : speed - (speed - 1) / 10;
    } else {
        step.speed = 0;
        step.done = true;
    }
    const double lowest = boardLowestY(textHeight);
    // Runs on the stopping frame too, so a sheet that begins outside the limits is brought back
    // even without speed.
    if (step.sheetY < kBoardHiddenY || step.sheetY > lowest) {
        step.speed = 0;
        step.sheetY = step.sheetY < kBoardHiddenY ? kBoardHiddenY : lowest;
        step.done = true;
    }
    return step;
}

bool boardPulledDown(double sheetY, double textHeight)
{
    // Equality counts, because a glide that overshoots is set to exactly this limit.
    return sheetY >= boardLowestY(textHeight);
}

} // namespace lab

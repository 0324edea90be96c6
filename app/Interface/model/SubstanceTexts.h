#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace lab {

// The texts the shelf's note card and the formula board show: a reaction's formula line with
// its condition and catalyst, the organic groups' headings in the interface language, the note
// card's fields, and the formula board's motion.

// --- A reaction's formula line

// What starts a reaction, as its record tells: a flame, a shock, or heat when the laboratory is
// colder than the reaction's start temperature.
enum class ReactionCondition { None, Ignite, Shock, Heat };

// The condition of a record whose start is the word (when it is text) or the start temperature
// (when it is a list): a temperature the lab is not strictly below, or one that is not a number,
// needs nothing.
ReactionCondition reactionCondition(const std::optional<std::string>& startWord, double startTemperature,
    double labTemperature);

// The line: the formula, then the condition in parentheses, then the catalyst in parentheses.
std::string formulaLine(const std::string& formula, ReactionCondition condition,
    const std::optional<std::string>& catalyst);

// --- The organic groups' headings

// The heading in the interface language (a two-letter code); English, any language or heading
// the table does not know, and the cells it leaves unchanged give the heading itself.
std::string localTag(const std::string& tag, const std::string& language);

// --- The note card

// A melting or boiling point shown only below 9000 (higher values stand for "none"); a value that
// is not a number compares false and shows nothing.
inline constexpr double kNoPointFrom = 9000;
// A solubility of 10000 or more means the substance mixes in any share.
inline constexpr double kMiscibleFrom = 10000;

// The point field: the point's text followed by "°C", or empty.
std::string pointText(double point, const std::string& pointAsText);

// The solubility field: "-" for water, the value's text below the miscible limit, then
// "miscible" in English and "互溶" in Chinese; in any other language the field is left as it is.
std::optional<std::string> solubilityText(const std::string& substance, double solubility,
    const std::string& solubilityAsText, const std::string& language);

// A mixture's components, one line each: the name, a space, its share, "%" and a line break.
std::string mixtureText(const std::vector<std::pair<std::string, std::string>>& components);

// A display name without its underscores.
std::string withoutUnderscores(const std::string& name);

// --- The formula board

// Positions of the board's sheet (in its parent) and of the text inside it. The text's bottom
// rests at 64; the panel begins 5 above the text and is 25 taller than it.
inline constexpr double kBoardShownY = -122.15;
inline constexpr double kBoardHiddenY = -170.15;
inline constexpr double kBoardTextBottom = 64;
inline constexpr double kBoardPanelAbove = 5;
inline constexpr double kBoardPanelTaller = 25;
// Frames without news or touch after which the board hides itself.
inline constexpr double kBoardIdleFrames = 360;

// The lowest place the sheet can be pulled to, for a text of height h.
double boardLowestY(double textHeight);

// One frame of the sheet sliding into view with the text easing up under it.
struct BoardShowStep {
    double sheetY;
    double textY;
};
BoardShowStep boardShowStep(double sheetY, double textY, double textHeight);
// Whether the showing is over: the sheet in its place and the text within a pixel of its rest.
bool boardShown(double sheetY, double textY, double textHeight);

// One frame of the sheet sliding out of view.
struct BoardHideStep {
    double sheetY;
    bool done;
};
BoardHideStep boardHideStep(double sheetY);

// The glide a release starts: the last step of the finger limited to 10 a frame, or none after a
// slow pull (a step of 2 or less, or no step at all).
std::optional<double> boardGlideSpeed(double lastStep);

// One frame of the glide: the sheet moves by the speed, which slows by a tenth plus 0.1 a frame
// and ends at 0.3 or less, or at a bound, where the sheet is kept.
struct BoardGlideStep {
    double sheetY;
    double speed;
    bool done;
};
BoardGlideStep boardGlideStep(double sheetY, double speed, double textHeight);

// Whether the sheet is pulled all the way down (its arrow then points up).
bool boardPulledDown(double sheetY, double textHeight);

} // namespace lab

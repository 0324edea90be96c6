#pragma once

// The lab code: the whole bench (every item with its place, the contents of every vessel, tube
// ends, lit heaters, lids, the formula board and the lab's conditions) as one line of text, and
// that line read back into the same records. The same text is kept in the bench's local store
// and published as a shared lab, so the reader treats it as untrusted: a code is refused whole,
// with its reason, before anything is built from it.
//
// Form: items "$" board "$" boardN "$" temp "$" atm "$" speed "$" explosion, where every item
// ends with "*" and is made of fields ended by "_":
//   name_x_y_kind_type_modelKind_[extra]_uid*
// with extra "lid_contents" for a vessel (contents: substance~mass~temperature~depth^ ...),
// "first_second_" for a tube, "lit_" for a heater, nothing for anything else.
//
// Texts that could hold a separator are escaped: "%", "$", "*", "_", "^" and "~" are written
// "%25", "%24", "%2A", "%5F", "%5E" and "%7E", so a catalogue substance named "A_B" or a board
// entry with "$" cannot break the record structure. Texts without them are written as they
// stand, so codes of the plain names the controller makes read the same with or without it.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace lab {

struct SavedPortion {
    std::string substance;
    double mass { 0 };
    double temperature { 0 };
    double depth { 0 };
};

// How an item's extra fields read: by its genre when written, by its kind when read.
enum class SavedLayout { Vessel, Tube, Heater, Other };

struct SavedItem {
    std::string name;
    double x { 0 };
    double y { 0 };
    std::string kind;
    std::string type;
    std::string modelKind;
    SavedLayout layout { SavedLayout::Other };
    bool lid { false };                  // vessel: a lid is on
    std::vector<SavedPortion> contents;  // vessel
    std::string firstVessel;             // tube
    std::string secondVessel;            // tube
    bool lit { false };                  // heater
    std::string uid;                     // written, never read back
};

struct SavedBench {
    std::vector<SavedItem> items;
    std::string board;       // the formula board's entries joined by ","
    std::string boardNumber; // the board's number as text
    double temperature { 0 };
    double atmosphere { 0 };
    double speed { 0 };
    bool explosions { false };
};

// Limits of what a code may hold; beyond them it is refused.
inline constexpr size_t kLabCodeMaxBytes = 1 << 20;
inline constexpr size_t kLabCodeMaxItems = 200;
inline constexpr size_t kLabCodeMaxPortions = 64;
inline constexpr size_t kLabCodeMaxName = 256;

// Two decimals, halves up; a non-zero amount that would round to 0 is kept as it is, and so is
// one too large for a double to hold its hundredths, so that rounding what it rounded changes
// nothing.
double labRound(double value);

std::string escapeLabText(std::string_view text);
std::string unescapeLabText(std::string_view text);

// The item text of one record (vessel masses and temperatures rounded by labRound).
std::string encodeLabItem(const SavedItem& item);
std::string encodeLabCode(const SavedBench& bench);

// What fitting a bench to the reader's limits changed, for the message that tells the user.
struct LabCodeFit {
    size_t itemsLeftOut { 0 };     // past the item limit, and tubes whose vessel went with them
    size_t portionsMerged { 0 };   // portions of one substance in one layer of a vessel, made one
    size_t portionsLeftOut { 0 };  // the lightest ones of a vessel still over the portion limit
    size_t valuesReplaced { 0 };   // numbers the reader would refuse (not finite, a negative mass)
    bool changedWhatIsKept() const { return itemsLeftOut || portionsLeftOut; }
};
// Fits a bench to what decodeLabCode reads, so that a saved bench is never refused when it is
// read back: numbers that are not finite become the lab's (a place 0, a portion's temperature
// the lab's temperature, a mass that cannot be read is dropped), a vessel over the portion limit
// has its portions of one substance in one layer merged (masses added, the temperature the
// mass-weighted mean) and then keeps its heaviest, and a bench over the item limit keeps its
// first items (with the tubes between them). What was lost is told in the result.
LabCodeFit fitLabCode(SavedBench& bench);

// The layout a record of this kind is read with, and whether the kind is one the bench makes.
bool knownLabKind(std::string_view kind);
SavedLayout layoutOfKind(std::string_view kind);

struct LabCodeReading {
    bool ok { false };
    SavedBench bench;
    std::string error; // why the code was refused
};
// Reads and checks a code: seven "$" parts; known kinds with the model kind that goes with
// them; names present, unique and short; finite places, masses, temperatures and conditions;
// depths whole numbers within the contents; flags "true" or "false"; tube ends naming vessels
// of the same code; no more items or portions than the limits.
LabCodeReading decodeLabCode(std::string_view code);

} // namespace lab

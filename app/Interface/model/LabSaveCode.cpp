/*
 * Turns a lab bench into one text and back. The encoder writes the items, each ended by "*", and
 * then six settings, each led by "$"; the reader splits at the separators from the outside in
 * ("$", "*", "_", then "^" and "~" for a vessel's contents) and checks fields as it goes.
 * Separators inside names are escaped, so every split can come before unescaping. fitLabCode
 * belongs before encoding: it changes the bench in place where numbers, counts or tube ends would
 * make the reader refuse the code, since the encoder does no checking of its own.
 */
#include "app/Interface/model/LabSaveCode.h"

#include "app/CoreScript/model/ChemicalDatabase.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>

namespace lab {

namespace {

// The characters that give the code its structure, together with the escape sign. A new separator
// has to be added here too, or names that contain it would break the splitting.
constexpr char kSeparators[] = "%$*_^~";

char hexDigit(int value)
{
    return "0123456789ABCDEF"[value & 15];
}

// Takes small letters as well, though hexDigit writes capitals only; -1 marks a character that is
// no hex digit.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Empty parts are kept, so the count is one more than the separators: "a__b" split at "_" gives
// three parts and an empty text gives one. The parts are views into the text and must not outlive
// it.
std::vector<std::string_view> splitAt(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (;;) {
        size_t end = text.find(separator, start);
        if (end == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

// A number field as the script language's Number() reads the texts this code writes: decimal
// text, "NaN" and the infinities; anything else (empty, hex, trailing junk) does not read.
bool readNumber(std::string_view text, double& out)
{
    std::string copy(text);
    if (copy == "NaN" || copy == "Infinity" || copy == "-Infinity") {
        out = copy == "NaN" ? std::nan("") : copy[0] == '-' ? -HUGE_VAL : HUGE_VAL;
        return true;
    }
    // strtod alone would also take "0x1F", "inf" or leading blanks, so other characters are turned
    // away first. "1-2" passes this filter, but strtod stops at the "-" and the end check refuses
    // it. "1e999" reads as infinity and succeeds, which is why callers test for finite values
    // themselves.
    if (copy.empty() || copy.find_first_not_of("0123456789+-.eE") != std::string::npos)
        return false;
    char* end = nullptr;
    out = std::strtod(copy.c_str(), &end);
    return end == copy.c_str() + copy.size();
}

bool readFlag(std::string_view text, bool& out)
{
    if (text != "true" && text != "false")
        return false;
    out = text == "true";
    return true;
}

// The model kind each bench kind is made with.
struct KindEntry {
    const char* kind;
    const char* modelKind;
    SavedLayout layout;
};
// A null model kind means that the reader accepts whatever model kind the item carries.
constexpr KindEntry kKinds[] = {
    { "iDevice", "cDevice", SavedLayout::Vessel },
    { "iTube", "cTube", SavedLayout::Tube },
    { "iHeater1", "cHeater", SavedLayout::Heater },
    { "iHeater2", "cHeater", SavedLayout::Heater },
    { "iStructure", "cStructure", SavedLayout::Other },
    { "iTripod", "cTripod", SavedLayout::Other },
    { "iHeaterCap", nullptr, SavedLayout::Other },
    { "iDropper", nullptr, SavedLayout::Other },
    { "iSpoon", nullptr, SavedLayout::Other },
};

const KindEntry* kindEntry(std::string_view kind)
{
    for (const KindEntry& entry : kKinds) {
        if (kind == entry.kind)
            return &entry;
    }
    return nullptr;
}

// The number of "_"-ended fields before the uid, by layout.
size_t fieldsFor(SavedLayout layout)
{
    // The counts take in the uid. A vessel's 9 are the six fields all items share, the lid, the
    // contents and the uid; a tube's 10 are the six, two ends, an empty field and the uid.
    switch (layout) {
    case SavedLayout::Vessel:
        return 9;
    case SavedLayout::Tube:
        return 10;
    case SavedLayout::Heater:
        return 9;
    case SavedLayout::Other:
        break;
    }
    return 8;
}

// Reads one code and is then spent, since read moves the result out. The checks return false and
// leave the reason in reading.error; ok turns true only after the last check. A refused reading
// can still hold the items read up to that point, so look at ok before using the bench.
class Reader {
public:
    LabCodeReading read(std::string_view code)
    {
        // Measured before any splitting, so the limit also bounds the work done on an overlong
        // text.
        if (code.size() > kLabCodeMaxBytes)
            return refuse("the code is longer than " + numberText(double(kLabCodeMaxBytes)) + " bytes");
        std::vector<std::string_view> parts = splitAt(code, '$');
        if (parts.size() != 7)
            return refuse("the code has " + numberText(double(parts.size())) + " parts where 7 are expected");
        SavedBench& bench = reading.bench;
        bench.board = unescapeLabText(parts[1]);
        // The board number stays the text it was; the double below serves only the check. It needs
        // no unescaping, because a text that reads as a number contains no separator.
        bench.boardNumber = std::string(parts[2]);
        double boardNumber = 0;
        if (!readNumber(parts[2], boardNumber) || !std::isfinite(boardNumber))
            return refuse("the board number \"" + std::string(parts[2]) + "\" is not a finite number");
        if (!finite(parts[3], "temperature", bench.temperature) || !finite(parts[4], "atmosphere", bench.atmosphere)
            || !finite(parts[5], "speed", bench.speed))
            return std::move(reading);
        if (parts[6] != "0" && parts[6] != "1")
            return refuse("the explosion option \"" + std::string(parts[6]) + "\" is neither 0 nor 1");
        bench.explosions = parts[6] == "1";
        for (std::string_view record : splitAt(parts[0], '*')) {
            // Each record ends with "*", so the split leaves an empty last part, which is the only
            // part when the bench has no items.
            if (record.empty())
                continue;
            if (bench.items.size() == kLabCodeMaxItems)
                return refuse("the code holds more than " + numberText(double(kLabCodeMaxItems)) + " items");
            if (!item(record))
                return std::move(reading);
        }
        // Tube ends are checked once all items are in, as a tube may stand before the vessels it
        // joins.
        if (!tubeEnds())
            return std::move(reading);
        reading.ok = true;
        return std::move(reading);
    }

private:
    LabCodeReading refuse(const std::string& why)
    {
        reading.ok = false;
        reading.error = why;
        return std::move(reading);
    }
    bool fail(const std::string& why)
    {
        reading.error = why;
        return false;
    }
    bool finite(std::string_view text, const char* what, double& out)
    {
        if (readNumber(text, out) && std::isfinite(out))
            return true;
        return fail(std::string("the ") + what + " \"" + std::string(text) + "\" is not a finite number");
    }
    bool name(std::string_view text, const char* what, std::string& out)
    {
        out = unescapeLabText(text);
        if (out.empty())
            return fail(std::string("an item has an empty ") + what);
        // The length counts bytes after unescaping: a "_" in a name is one byte here, not the
        // three of "%5F".
        if (out.size() > kLabCodeMaxName)
            return fail(std::string("an item's ") + what + " is longer than " + numberText(double(kLabCodeMaxName)) + " bytes");
        return true;
    }

    // The order of the checks guards the indexing: six fields make f[0] to f[5] readable, the kind
    // then gives the layout, and only the exact count for that layout makes f[6] and later fields
    // readable.
    bool item(std::string_view record)
    {
        std::vector<std::string_view> f = splitAt(record, '_');
        SavedItem it;
        if (f.size() < 6)
            return fail("the item \"" + std::string(record) + "\" has too few fields");
        if (!name(f[0], "name", it.name))
            return false;
        std::string where = "the item " + it.name + ": ";
        if (!names.insert(it.name).second)
            return fail("two items are named " + it.name);
        it.kind = unescapeLabText(f[3]);
        const KindEntry* entry = kindEntry(it.kind);
        if (!entry)
            return fail(where + "the kind \"" + it.kind + "\" is not one the bench makes");
        it.layout = entry->layout;
        if (f.size() != fieldsFor(it.layout))
            return fail(where + "it has " + numberText(double(f.size())) + " fields where "
                + numberText(double(fieldsFor(it.layout))) + " are expected for " + it.kind);
        // The new message is put together before fail overwrites reading.error, so the field's
        // reason ends up behind the item's name.
        if (!finite(f[1], "x", it.x) || !finite(f[2], "y", it.y))
            return fail(where + reading.error);
        if (!name(f[4], "type", it.type))
            return fail(where + reading.error);
        it.modelKind = unescapeLabText(f[5]);
        if (entry->modelKind && it.modelKind != entry->modelKind)
            return fail(where + "the model kind \"" + it.modelKind + "\" does not go with " + it.kind);
        it.uid = unescapeLabText(f.back());
        switch (it.layout) {
        case SavedLayout::Vessel:
            if (!readFlag(f[6], it.lid))
                return fail(where + "the lid \"" + std::string(f[6]) + "\" is neither true nor false");
            if (!contents(f[7], it))
                return fail(where + reading.error);
            break;
        case SavedLayout::Tube:
            if (!name(f[6], "first tube end", it.firstVessel) || !name(f[7], "second tube end", it.secondVessel))
                return fail(where + reading.error);
            // The encoder ends the second tube end with "_" and starts the uid with another, which
            // leaves this empty field between them. The heater's empty field arises the same way.
            if (!f[8].empty())
                return fail(where + "the field after the tube ends is not empty");
            break;
        case SavedLayout::Heater:
            if (!readFlag(f[6], it.lit))
                return fail(where + "the flame \"" + std::string(f[6]) + "\" is neither true nor false");
            if (!f[7].empty())
                return fail(where + "the field after the flame is not empty");
            break;
        case SavedLayout::Other:
            if (!f[6].empty())
                return fail(where + "the field before the uid is not empty");
            break;
        }
        reading.bench.items.push_back(std::move(it));
        return true;
    }

    bool contents(std::string_view text, SavedItem& it)
    {
        for (std::string_view piece : splitAt(text, '^')) {
            if (piece.empty())
                continue;
            if (it.contents.size() == kLabCodeMaxPortions)
                return fail("it holds more than " + numberText(double(kLabCodeMaxPortions)) + " portions");
            std::vector<std::string_view> m = splitAt(piece, '~');
            if (m.size() != 4)
                return fail("the portion \"" + std::string(piece) + "\" does not have four fields");
            SavedPortion p;
            if (!name(m[0], "substance", p.substance) || !finite(m[1], "mass", p.mass)
                || !finite(m[2], "portion temperature", p.temperature) || !finite(m[3], "depth", p.depth))
                return false;
            if (p.mass < 0)
                return fail("the mass of " + p.substance + " is negative");
            // A depth is a whole number from 0 to kLabCodeMaxPortions: 1.5 differs from its floor,
            // 1, and is refused.
            if (p.depth < 0 || p.depth != std::floor(p.depth) || p.depth > double(kLabCodeMaxPortions))
                return fail("the depth of " + p.substance + " is not a layer number");
            it.contents.push_back(std::move(p));
        }
        return true;
    }

    bool tubeEnds()
    {
        for (const SavedItem& it : reading.bench.items) {
            if (it.layout != SavedLayout::Tube)
                continue;
            for (const std::string* end : { &it.firstVessel, &it.secondVessel }) {
                bool vessel = false;
                for (const SavedItem& other : reading.bench.items)
                    vessel = vessel || (other.name == *end && other.layout == SavedLayout::Vessel);
                if (!vessel)
                    return fail("the tube " + it.name + " ends at " + *end + ", which is no vessel of the code");
            }
        }
        return true;
    }

    LabCodeReading reading;
    std::set<std::string> names;
};

} // namespace

// The order of the steps matters. The bench temperature is made finite before portions fall back
// on it, and the item list is cut before the vessels are collected, so a tube whose vessel was cut
// goes as well. Names, types and kinds are left as they are.
LabCodeFit fitLabCode(SavedBench& bench)
{
    LabCodeFit fit;
    auto finiteOr = [&](double& value, double fallback) {
        if (!std::isfinite(value)) {
            value = fallback;
            ++fit.valuesReplaced;
        }
    };
    finiteOr(bench.temperature, 25);
    finiteOr(bench.atmosphere, 1);
    finiteOr(bench.speed, 1);
    double boardNumber = 0;
    if (!readNumber(bench.boardNumber, boardNumber) || !std::isfinite(boardNumber)) {
        bench.boardNumber = "0";
        ++fit.valuesReplaced;
    }
    if (bench.items.size() > kLabCodeMaxItems) {
        fit.itemsLeftOut += bench.items.size() - kLabCodeMaxItems;
        bench.items.resize(kLabCodeMaxItems);
    }
    std::set<std::string> vessels;
    for (SavedItem& it : bench.items) {
        finiteOr(it.x, 0);
        finiteOr(it.y, 0);
        if (it.layout != SavedLayout::Vessel)
            continue;
        vessels.insert(it.name);
        std::vector<SavedPortion> kept;
        for (SavedPortion& p : it.contents) {
            // Such a portion is dropped whole, yet it counts among valuesReplaced and not
            // portionsLeftOut.
            if (!std::isfinite(p.mass) || p.mass < 0) {
                ++fit.valuesReplaced;
                continue;
            }
            finiteOr(p.temperature, bench.temperature);
            if (!std::isfinite(p.depth) || p.depth < 0 || p.depth != std::floor(p.depth) || p.depth > double(kLabCodeMaxPortions)) {
                p.depth = 0;
                ++fit.valuesReplaced;
            }
            kept.push_back(std::move(p));
        }
        // Only a vessel over the limit has portions of the same substance and depth joined; this
        // comes before leaving any out because it keeps their mass.
        if (kept.size() > kLabCodeMaxPortions) {
            std::vector<SavedPortion> merged;
            for (SavedPortion& p : kept) {
                auto same = std::find_if(merged.begin(), merged.end(),
                    [&](const SavedPortion& q) { return q.substance == p.substance && q.depth == p.depth; });
                if (same == merged.end()) {
                    merged.push_back(std::move(p));
                    continue;
                }
                double mass = same->mass + p.mass;
                // The mean is weighted by mass: 10 at 20 and 30 at 40 give (200 + 1200) / 40 = 35.
                // Two zero masses would divide 0 by 0, so the first temperature stays. same->mass
                // must still be the old one here.
                if (mass > 0)
                    same->temperature = (same->temperature * same->mass + p.temperature * p.mass) / mass;
                same->mass = mass;
                ++fit.portionsMerged;
            }
            kept = std::move(merged);
        }
        if (kept.size() > kLabCodeMaxPortions) {
            // Sorting indices and marking the winners keeps the portions in their first order.
            // With room for two, masses 5, 1, 7 sort as indices 2, 0, 1, and the result is 5, 7.
            // The stable sort lets the earlier of two equal masses win.
            std::vector<size_t> order(kept.size());
            for (size_t i = 0; i < order.size(); ++i)
                order[i] = i;
            std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return kept[a].mass > kept[b].mass; });
            std::vector<bool> stays(kept.size(), false);
            for (size_t i = 0; i < kLabCodeMaxPortions; ++i)
                stays[order[i]] = true;
            std::vector<SavedPortion> heaviest;
            for (size_t i = 0; i < kept.size(); ++i) {
                if (stays[i])
                    heaviest.push_back(std::move(kept[i]));
            }
            fit.portionsLeftOut += kept.size() - heaviest.size();
            kept = std::move(heaviest);
        }
        it.contents = std::move(kept);
    }
    size_t before = bench.items.size();
    // The reader refuses a whole code for one tube without both its vessels, so such tubes are
    // taken out here.
    std::erase_if(bench.items, [&](const SavedItem& it) {
        return it.layout == SavedLayout::Tube && (!vessels.count(it.firstVessel) || !vessels.count(it.secondVessel));
    });
    fit.itemsLeftOut += before - bench.items.size();
    return fit;
}

double labRound(double value)
{
    double scaled = value * 100;
    // From 2^51 hundredths on, a double steps by half a hundredth or more: rounding there only
    // moves the amount by its own representation error, again at each save, or past the largest
    // double to an infinity that no code reads back. Such an amount is written as it stands.
    if (std::fabs(scaled) >= 0x1p51)
        return value;
    // Halves go upward, for negative values too: 1.125 is 112.5 hundredths and becomes 1.13, while
    // -1.125 becomes -1.12.
    double whole = std::floor(scaled);
    if (scaled - whole >= 0.5)
        whole += 1;
    double rounded = whole / 100;
    // An amount that would round to 0 is returned unrounded, so a trace such as 0.004 does not
    // vanish from the code.
    return rounded == 0 ? value : rounded;
}

std::string escapeLabText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c != '\0' && std::string_view(kSeparators).find(c) != std::string_view::npos) {
            out += '%';
            out += hexDigit(static_cast<unsigned char>(c) >> 4);
            out += hexDigit(c);
        } else {
            out += c;
        }
    }
    return out;
}

// Undoes escapeLabText in one pass without rescanning its output: "%255F" gives "%5F", not "_".
// Only escapes of separators are decoded; "%41" or a lone "%" stays as it stands.
std::string unescapeLabText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            int high = hexValue(text[i + 1]);
            int low = hexValue(text[i + 2]);
            char c = char(high * 16 + low);
            if (high >= 0 && low >= 0 && c != '\0' && std::string_view(kSeparators).find(c) != std::string_view::npos) {
                out += c;
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// The field order and the empty fields must match what Reader::item expects. The layout, not the
// kind, decides which fields are written.
std::string encodeLabItem(const SavedItem& item)
{
    std::string s;
    s += escapeLabText(item.name) + "_" + numberText(item.x) + "_" + numberText(item.y) + "_" + escapeLabText(item.kind)
        + "_" + escapeLabText(item.type) + "_" + escapeLabText(item.modelKind) + "_";
    switch (item.layout) {
    case SavedLayout::Vessel:
        s += std::string(item.lid ? "true" : "false") + "_";
        // Only a portion's mass and temperature are rounded; positions, depth and the bench's own
        // settings are written as they are.
        for (const SavedPortion& p : item.contents)
            s += escapeLabText(p.substance) + "~" + numberText(labRound(p.mass)) + "~" + numberText(labRound(p.temperature))
                + "~" + numberText(p.depth) + "^";
        break;
    case SavedLayout::Tube:
        s += escapeLabText(item.firstVessel) + "_" + escapeLabText(item.secondVessel) + "_";
        break;
    case SavedLayout::Heater:
        s += std::string(item.lit ? "true" : "false") + "_";
        break;
    case SavedLayout::Other:
        break;
    }
    return s + "_" + escapeLabText(item.uid) + "*";
}

std::string encodeLabCode(const SavedBench& bench)
{
    std::string s;
    for (const SavedItem& item : bench.items)
        s += encodeLabItem(item);
    return s + "$" + escapeLabText(bench.board) + "$" + escapeLabText(bench.boardNumber) + "$" + numberText(bench.temperature)
        + "$" + numberText(bench.atmosphere) + "$" + numberText(bench.speed) + "$" + (bench.explosions ? "1" : "0");
}

bool knownLabKind(std::string_view kind)
{
    return kindEntry(kind) != nullptr;
}

// An unknown kind gives Other, as do known ones such as iTripod; knownLabKind tells them apart.
SavedLayout layoutOfKind(std::string_view kind)
{
    const KindEntry* entry = kindEntry(kind);
    return entry ? entry->layout : SavedLayout::Other;
}

LabCodeReading decodeLabCode(std::string_view code)
{
    // A fresh Reader for each code, so no item names carry over from an earlier one.
    return Reader().read(code);
}

} // namespace lab

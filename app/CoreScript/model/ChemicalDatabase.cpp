/*
 * Keeps the laboratory's substances, reactions and vessel kinds in tables filled from CSV rows,
 * and answers the model's questions from them. Two row layouts exist for substances and two for
 * reactions, but both end in the same record types, so lookups need not know the source. cRead
 * copies a record into a portion, cLoad answers one property by name, and cTry decides whether one
 * portion or a pair reacts. Rows have to be loaded before the lookups that need them. Lookups
 * return pointers into the tables, and loading a row under an existing key changes that record.
 */
#include "app/CoreScript/model/ChemicalDatabase.h"

#include "app/CoreScript/model/LabModel.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace lab {

namespace {

// Stands for a number that is not given. Ordered comparisons with NaN are false, so a temperature
// window with a NaN bound does not hold for any portion.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct Glyph {
    const char* formula;
    const char* glyph;
    double size; // 0: none given
};

// Ring compounds drawn as one character of the laboratory's font.
constexpr Glyph kGlyphs[] = {
    { "C6H6", "\u23E3", 1 },
    { "C6H5Br", "\u23E4", 1.8 },
    { "C6H5Cl", "\u23E8", 1.8 },
    { "C6H6O3S", "\u23E5", 2 },
    { "C6H5NO2", "\u23E6", 2 },
    { "C6H12", "\u23E7", 0 },
    { "C6H5OH", "\u23F4", 2 },
    { "C6H5ONa", "\u23F5", 2 },
    { "C7H8", "\u23F6", 2 },
    { "C6H3Br3O", "\u23F7", 2 },
    { "C6H3N3O7", "\u23F8", 2 },
    { "C7H5N3O6", "\u23F9", 2 },
};

struct DeviceRow {
    const char* kind;
    double vol;
    double maxTemp;
};

constexpr DeviceRow kDevices[] = {
    { "Beaker1", 250, 900 },
    { "TT", 50, 900 },
    { "Beaker2", 100, 900 },
    { "Awl", 250, 900 },
    { "Awl2", 100, 900 },
    { "Boiler", 250, 1600 },
    { "Boiler2", 100, 1600 },
    { "GasBottle", 250, 900 },
    { "Watch", 12, 900 },
    { "Bowl", 50, 199900 },
    { "Mc", 100, 400 },
    { "Funnel", 100, 400 },
    { "Dropper", 5, 999990 },
    { "Saver", 200, 900 },
    { "WSaver", 200, 900 },
    { "Spoon", 5, 900 },
};

// A missing cell and an empty one both give an empty string. Where the difference between given
// and not given matters, the loaders use optionalText or optionalNumber.
std::string text(const CsvRecord& record, size_t column)
{
    const std::string* cell = cellText(record, column);
    return cell ? *cell : std::string();
}

// An optional number: absent when the cell is missing or empty.
std::optional<double> optionalNumber(const CsvRecord& record, size_t column)
{
    const std::string* cell = cellText(record, column);
    if (!cell || cell->empty())
        return std::nullopt;
    return cellNumber(*cell);
}

std::optional<std::string> optionalText(const CsvRecord& record, size_t column)
{
    const std::string* cell = cellText(record, column);
    if (!cell || cell->empty())
        return std::nullopt;
    return *cell;
}

// The next number of a range cell: an optional minus sign, then everything up to the next
// minus; the rest after that minus is left in the view.
std::string_view nextBound(std::string_view& rest)
{
    // A minus in first place is a sign, so the search for the separator starts after it. For
    // "-30--5" the separator is found at position 3: the bound is "-30" and "-5" is left, which
    // the second call returns whole.
    size_t from = (!rest.empty() && rest.front() == '-') ? 1 : 0;
    size_t at = rest.find('-', from);
    std::string_view bound = rest.substr(0, at);
    rest = at == std::string_view::npos ? std::string_view() : rest.substr(at + 1);
    return bound;
}

// The temperature window of a file record, written low "-" high. Each bound may carry its own
// minus sign ("-10-20" is -10 to 20, "-30--5" is -30 to -5); a missing bound is NaN.
void readRange(const std::string& cell, ReactionRecord& record)
{
    record.condition = Condition::Range;
    std::string_view rest(cell);
    std::string_view low = nextBound(rest);
    // Repeats the separator search on the whole cell, since an empty rest does not tell "50" from
    // "50-". For "50" there is no separator, so high is NaN and the window cannot hold.
    bool hasHigh = cell.find('-', (!cell.empty() && cell.front() == '-') ? 1 : 0) != std::string::npos;
    std::string_view high = nextBound(rest);
    record.low = cellNumber(low);
    record.high = hasHigh ? cellNumber(high) : kNaN;
}

// Looks for an exact match and writes found on success alone, so callers must start it as null.
bool isGlyphFormula(const std::string& formula, const Glyph** found)
{
    for (const Glyph& glyph : kGlyphs) {
        if (formula == glyph.formula) {
            *found = &glyph;
            return true;
        }
    }
    return false;
}

} // namespace

// NaN means the substance is not part of the reaction, which differs from a stored 0. iGetFml
// leaves out reactants whose coefficient is 0.
double ReactionRecord::coefficient(const std::string& name) const
{
    for (const auto& [substance, value] : coefficients) {
        if (substance == name)
            return value;
    }
    return kNaN;
}

// Keeps one value per name: a second call for the same name overwrites the first and leaves its
// place in the list unchanged.
void ReactionRecord::setCoefficient(const std::string& name, double value)
{
    for (auto& [substance, stored] : coefficients) {
        if (substance == name) {
            stored = value;
            return;
        }
    }
    coefficients.emplace_back(name, value);
}

ChemicalDatabase::ChemicalDatabase()
{
    for (const DeviceRow& row : kDevices)
        m_devices[row.kind] = { row.vol, row.maxTemp };
}

void ChemicalDatabase::cAddChem(const CsvRecord& record, double position)
{
    SubstanceRecord s;
    s.nm = text(record, 0);
    s.tp = text(record, 1);
    s.tag = text(record, 2);
    s.access = text(record, 3);
    s.aname = text(record, 4);
    s.fnm = text(record, 5);
    s.htmlnm = text(record, 6);
    for (int state = 1; state <= 3; ++state)
        s.ds[state] = optionalNumber(record, size_t(6 + state));
    // The dissolved density is drawn once per record, only for substances with a solid one.
    if (s.ds[1]) {
        // r lies from 0 up to but not including 1, so the density falls between 0.9 and 1: r = 0.5
        // gives 0.95. Loading the same row again draws a new value.
        double r = double(std::rand()) / (double(RAND_MAX) + 1.0);
        s.ds[4] = 1 - 0.1 * r;
    }
    s.mm = cellNumber(record, 10);
    s.solu = cellNumber(record, 11);
    s.mp = cellNumber(record, 12);
    s.bp = cellNumber(record, 13);
    s.h_c = cellNumber(record, 14);
    // One column fills both the solid's slot and slot 0. Slot 0 is the fallback that cRead and
    // cLoad use when a state has no colour of its own; the next line does the same for alp.
    s.col[1] = s.col[0] = optionalNumber(record, 15);
    s.alp[1] = s.alp[0] = optionalNumber(record, 16);
    s.col[2] = optionalNumber(record, 17);
    s.alp[2] = optionalNumber(record, 18);
    s.col[3] = optionalNumber(record, 19);
    s.alp[3] = optionalNumber(record, 20);
    s.col[4] = optionalNumber(record, 21);
    s.alp[4] = optionalNumber(record, 22);
    s.h_d = cellNumber(record, 29);
    s.MOH = optionalNumber(record, 30);
    s.KOH = optionalNumber(record, 31);
    s.MH = optionalNumber(record, 32);
    s.KH = optionalNumber(record, 33);
    s.ptn1 = optionalText(record, 34);
    if (s.tp == "Organic")
        s.rank = position;
    // The key is copied out first because the record, with its nm, is moved into the table on the
    // next line. A later row with the same name replaces the whole record.
    std::string key = s.nm;
    m_substances.insert_or_assign(std::move(key), std::move(s));
}

void ChemicalDatabase::cAddReq(const CsvRecord& record)
{
    SubstanceRecord s;
    s.nm = text(record, 0);
    s.htmlnm = text(record, 1);
    s.h_c = cellNumber(record, 2);
    s.h_d = cellNumber(record, 3);
    s.tp = text(record, 3);
    for (int state = 1; state <= 4; ++state)
        s.ds[state] = optionalNumber(record, size_t(3 + state));
    s.mp = cellNumber(record, 8);
    s.bp = cellNumber(record, 9);
    s.mm = cellNumber(record, 10);
    s.solu = cellNumber(record, 11);
    // Here the four state colours come first, in columns 12 to 15, and the fallback has a column
    // of its own, 16. The alp values are the other way round: fallback in 17, states in 18 to 21.
    for (int state = 1; state <= 4; ++state)
        s.col[state] = optionalNumber(record, size_t(11 + state));
    s.col[0] = optionalNumber(record, 16);
    s.alp[0] = optionalNumber(record, 17);
    for (int state = 1; state <= 4; ++state)
        s.alp[state] = optionalNumber(record, size_t(17 + state));
    s.KOH = optionalNumber(record, 23);
    s.KH = optionalNumber(record, 24);
    s.MOH = optionalNumber(record, 25);
    s.MH = optionalNumber(record, 26);
    s.ptn1 = optionalText(record, 27);
    s.ptn2 = optionalText(record, 28);
    s.ptn3 = optionalText(record, 29);
    if (auto aname = optionalText(record, 30))
        s.aname = *aname;
    std::string key = s.nm;
    m_substances[key] = std::move(s);
}

void ChemicalDatabase::cAddReaction(const CsvRecord& record)
{
    ReactionRecord r;
    r.nm = text(record, 0);
    r.cA = splitText(text(record, 2), "-");
    // One list carries the numbers of the reactants, then the products, then the catalyst. With
    // reactants "A-B", product "C" and numbers "2-1-2-3", A gets 2, B gets 1, C gets 2 and cataN
    // becomes 3. A number missing from the list is NaN for a substance, while cataN stays unset.
    std::vector<std::string> numbers = splitText(text(record, 4), "-");
    auto numberAt = [&](size_t i) { return i < numbers.size() ? cellNumber(numbers[i]) : kNaN; };
    for (size_t i = 0; i < r.cA.size(); ++i)
        r.setCoefficient(r.cA[i], numberAt(i));
    r.cS = splitText(text(record, 6), "-");
    r.cP = splitText(text(record, 3), "-");
    for (size_t j = 0; j < r.cP.size(); ++j)
        r.setCoefficient(r.cP[j], numberAt(r.cA.size() + j));
    std::string window = text(record, 5);
    if (window == "Ignite")
        r.condition = Condition::Ignite;
    else if (window == "Shock")
        r.condition = Condition::Shock;
    else
        readRange(window, r);
    r.cHR = cellNumber(record, 8);
    r.cSpeed = cellNumber(record, 1);
    if (auto effect = optionalText(record, 7)) {
        r.cEff = *effect;
        r.cIgnCol = cellNumber(record, 9);
        r.cIgnAlp = 0.9;
    }
    if (auto catalysts = optionalText(record, 10)) {
        r.cata = splitText(*catalysts, "-");
        size_t at = r.cA.size() + r.cP.size();
        if (at < numbers.size())
            r.cataN = cellNumber(numbers[at]);
    }
    // The kind of reaction ("s", "d", "sr", "dr"), as the catalogue's records carry it: what
    // the achievements count reactions by. A file without the column leaves it empty.
    if (auto kind = optionalText(record, 11))
        r.Type = *kind;
    storeReaction(std::move(r));
}

void ChemicalDatabase::storeReaction(ReactionRecord&& r)
{
    // A record replaces the one under its key in place, keeping the order of first install.
    auto found = m_reactionIndex.find(r.nm);
    if (found != m_reactionIndex.end()) {
        m_reactions[found->second] = std::move(r);
        return;
    }
    // The index is the size before the push, and r.nm has to be read before r is moved away. With
    // five reactions stored, the new one gets index 5.
    m_reactionIndex[r.nm] = m_reactions.size();
    m_reactions.push_back(std::move(r));
}

void ChemicalDatabase::cAddReqR(const CsvRecord& record)
{
    ReactionRecord r;
    r.nm = text(record, 0);
    r.cA = splitText(text(record, 1), "_");
    std::vector<std::string> reactantNumbers = splitText(text(record, 2), "_");
    for (size_t i = 0; i < r.cA.size(); ++i)
        r.setCoefficient(r.cA[i], i < reactantNumbers.size() ? cellNumber(reactantNumbers[i]) : kNaN);
    r.cS = splitText(text(record, 3), "_");
    r.cP = splitText(text(record, 4), "_");
    std::vector<std::string> productNumbers = splitText(text(record, 5), "_");
    for (size_t j = 0; j < r.cP.size(); ++j)
        r.setCoefficient(r.cP[j], j < productNumbers.size() ? cellNumber(productNumbers[j]) : kNaN);
    // This layout separates with underscores, so minus signs need no special care: "-10_20" splits
    // into -10 and 20. It has no words for ignition or shock, and the condition is a temperature
    // range in each case.
    std::vector<std::string> window = splitText(text(record, 6), "_");
    r.condition = Condition::Range;
    r.low = cellNumber(window[0]);
    r.high = window.size() > 1 ? cellNumber(window[1]) : kNaN;
    r.cHR = cellNumber(record, 7);
    r.cSpeed = cellNumber(record, 8);
    r.Type = text(record, 9);
    if (optionalText(record, 10)) {
        r.cIgn = true;
        r.cIgnCol = cellNumber(record, 10);
        r.cIgnAlp = cellNumber(record, 11);
    }
    if (optionalText(record, 12))
        r.cDet = true;
    std::string explosion = text(record, 13);
    // "2" sets both flags and "1" sets cExp alone, so cGExp implies cExp. Other text leaves both
    // off.
    r.cExp = explosion == "1" || explosion == "2";
    r.cGExp = explosion == "2";
    if (optionalText(record, 14))
        r.cEff = numberText(cellNumber(record, 14));
    if (optionalText(record, 15))
        r.multi = cellNumber(record, 15);
    storeReaction(std::move(r));
}

// An unknown key gives null, not an empty record. The overload below returns a record that can be
// changed, and a change there shows in later lookups, because the table itself is altered.
const SubstanceRecord* ChemicalDatabase::substance(const std::string& key) const
{
    auto found = m_substances.find(key);
    return found == m_substances.end() ? nullptr : &found->second;
}

SubstanceRecord* ChemicalDatabase::substance(const std::string& key)
{
    auto found = m_substances.find(key);
    return found == m_substances.end() ? nullptr : &found->second;
}

const ReactionRecord* ChemicalDatabase::reaction(const std::string& key) const
{
    auto found = m_reactionIndex.find(key);
    return found == m_reactionIndex.end() ? nullptr : &m_reactions[found->second];
}

std::vector<const ReactionRecord*> ChemicalDatabase::reactions() const
{
    std::vector<const ReactionRecord*> all;
    for (const ReactionRecord& r : m_reactions)
        all.push_back(&r);
    return all;
}

const DeviceKind* ChemicalDatabase::device(const std::string& kind) const
{
    auto found = m_devices.find(kind);
    return found == m_devices.end() ? nullptr : &found->second;
}

// With mp 0 and bp 100, a temperature of 0 is solid, 100 is still liquid and 100.1 is gas. Gas is
// tested first, so a substance whose bp lies below its mp turns to gas without a liquid stage.
// When NaN in mp or bp makes the three tests fail, the result is kNoState.
int ChemicalDatabase::stateAt(double mp, double bp, double temperature)
{
    if (bp < temperature)
        return kGas;
    if (mp < temperature && temperature <= bp)
        return kLiquid;
    if (temperature <= mp)
        return kSolid;
    return kNoState;
}

bool ChemicalDatabase::cRead(Matter& m, int mode) const
{
    return cRead(m, mode, substance(m.cName));
}

// Mode 1 copies what does not depend on the state; mode 2 sets density and colour for the state in
// m.cState, which must therefore be set first. Another mode or a null record returns false and
// leaves the portion as it was.
bool ChemicalDatabase::cRead(Matter& m, int mode, const SubstanceRecord* s) const
{
    if (!s)
        return false;
    if (mode == 1) {
        m.cBp = s->bp;
        m.cMp = s->mp;
        m.cMm = s->mm;
        m.cRName = s->htmlnm;
        // Only the first acid or base value present counts.
        if (s->MOH)
            m.cMOH = *s->MOH;
        else if (s->MH)
            m.cMH = *s->MH;
        else if (s->KOH)
            m.cKOH = *s->KOH;
        else if (s->KH)
            m.cKH = *s->KH;
        m.cH_C = s->h_c;
        m.cSolu = s->solu;
        if (s->ptn1)
            m.cPtn1 = cellNumber(*s->ptn1);
        if (s->ptn2)
            m.cPtn2 = cellNumber(*s->ptn2);
        m.cAlp = s->alp[0].value_or(kNaN);
        // Copied just when given, so an absent value leaves the portion's earlier cAlp2 standing.
        // cAlp above is different: it is overwritten with NaN.
        if (s->alp[2])
            m.cAlp2 = *s->alp[2];
        m.cDisHeat = 0;
        if (m.cSolu > 0) {
            if (s->h_d)
                m.cDisHeat = *s->h_d;
            m.cSoluColor = s->col[4].value_or(kNaN);
            m.cAlp4 = s->alp[4].value_or(kNaN);
        }
        return true;
    }
    if (mode == 2) {
        int state = m.cState;
        // States 1 to 4 are the slots of ds and col. Without a density of its own a solid gets
        // 1.5, a gas 0.001, and a liquid or dissolved portion 1.1. Outside that range the density
        // is not touched and the colour comes from slot 0.
        if (state >= 1 && state <= 4) {
            if (s->ds[state])
                m.cDensity = *s->ds[state];
            else
                m.cDensity = state == kSolid ? 1.5 : state == kGas ? 0.001 : 1.1;
            m.cColor = s->col[state] ? *s->col[state] : s->col[0].value_or(kNaN);
        } else {
            m.cColor = s->col[0].value_or(kNaN);
        }
        return true;
    }
    return false;
}

LoadedValue ChemicalDatabase::cLoad(const std::string& key, const std::string& property, double labTemperature) const
{
    LoadedValue value;
    // Wraps a number for returning. An empty optional leaves value as it was constructed, so the
    // caller sees a property without a value, not 0.
    auto number = [&](std::optional<double> n) {
        if (n) {
            value.kind = LoadedValue::Kind::Number;
            value.number = *n;
        }
        return value;
    };
    const SubstanceRecord* s = substance(key);
    // An unknown substance answers 0 for whatever property is asked, so 0 does not prove that the
    // substance exists.
    if (!s)
        return number(0.0);
    int state = stateAt(s->mp, s->bp, labTemperature);
    if (property == "cState")
        return number(double(state));
    if (property == "cDensity") {
        // The state comes from the laboratory temperature, not from a portion, so stateAt cannot
        // report dissolved here. The fallback 0.001 serves gas as well as no state.
        if (state >= 1 && state <= 4 && s->ds[state])
            return number(*s->ds[state]);
        return number(state == kSolid ? 1.5 : state == kLiquid ? 1.1 : 0.001);
    }
    // "Alp" and "Col" choose by state and fall back to slot 0; the names "alp" and "col0" further
    // down read slot 0 directly. The difference in capitals matters.
    if (property == "Alp")
        return number(state >= 1 && state <= 4 && s->alp[state] ? s->alp[state] : s->alp[0]);
    if (property == "Col")
        return number(state >= 1 && state <= 4 && s->col[state] ? s->col[state] : s->col[0]);
    auto textValue = [&](const std::string& t) {
        value.kind = LoadedValue::Kind::Text;
        value.text = t;
        return value;
    };
    // The tables pair a property name with a member pointer, split by member type because a
    // pointer to a text member cannot share a table with one to a double. A new property needs
    // just a new row.
    static const std::pair<const char*, std::string SubstanceRecord::*> texts[] = {
        { "nm", &SubstanceRecord::nm }, { "tp", &SubstanceRecord::tp }, { "tag", &SubstanceRecord::tag },
        { "access", &SubstanceRecord::access }, { "aname", &SubstanceRecord::aname },
        { "fnm", &SubstanceRecord::fnm }, { "htmlnm", &SubstanceRecord::htmlnm },
    };
    for (const auto& [name, member] : texts) {
        if (property == name)
            return textValue(s->*member);
    }
    static const std::pair<const char*, double SubstanceRecord::*> numbers[] = {
        { "mm", &SubstanceRecord::mm }, { "solu", &SubstanceRecord::solu }, { "mp", &SubstanceRecord::mp },
        { "bp", &SubstanceRecord::bp }, { "h_c", &SubstanceRecord::h_c },
    };
    for (const auto& [name, member] : numbers) {
        if (property == name)
            return number(s->*member);
    }
    static const std::pair<const char*, std::optional<double> SubstanceRecord::*> optionals[] = {
        { "h_d", &SubstanceRecord::h_d }, { "MOH", &SubstanceRecord::MOH }, { "KOH", &SubstanceRecord::KOH },
        { "MH", &SubstanceRecord::MH }, { "KH", &SubstanceRecord::KH }, { "rank", &SubstanceRecord::rank },
    };
    for (const auto& [name, member] : optionals) {
        if (property == name)
            return number(s->*member);
    }
    for (int i = 1; i <= 4; ++i) {
        if (property == "ds" + std::to_string(i))
            return number(s->ds[i]);
        if (property == "col" + std::to_string(i))
            return number(s->col[i]);
        if (property == "alp" + std::to_string(i))
            return number(s->alp[i]);
    }
    if (property == "col0")
        return number(s->col[0]);
    if (property == "alp")
        return number(s->alp[0]);
    // A boolean travels in the number field as 1 or 0, and kind tells the reader how to take it.
    if (property == "star") {
        value.kind = LoadedValue::Kind::Boolean;
        value.number = s->star ? 1 : 0;
        return value;
    }
    if (property == "ptn1" && s->ptn1)
        return textValue(*s->ptn1);
    return value;
}

const char* ChemicalDatabase::iSb(const std::string& formula) const
{
    const Glyph* glyph = nullptr;
    return isGlyphFormula(formula, &glyph) ? glyph->glyph : nullptr;
}

// A size of 0 in the table means none was given and counts as 1, like a formula without a glyph.
// C6H12 is such a case.
double ChemicalDatabase::iSbs(const std::string& formula) const
{
    const Glyph* glyph = nullptr;
    if (isGlyphFormula(formula, &glyph) && glyph->size != 0)
        return glyph->size;
    return 1;
}

std::string ChemicalDatabase::iGetFml(const std::string& key, bool small) const
{
    std::string recordKey = key;
    // A reaction of a substance with itself is filed under the single name, as cTry does for a
    // lone portion: "A_A" is looked up as "A". A key of three parts such as "A_A_2" is used
    // unchanged.
    std::vector<std::string> names = splitText(key, "_");
    if (names.size() == 2 && names[0] == names[1])
        recordKey = names[0];
    const ReactionRecord* r = reaction(recordKey);
    if (!r)
        return {};
    // A substance without a record is written with its own name.
    auto formula = [&](const std::string& name) {
        const SubstanceRecord* s = substance(name);
        std::string shown = s ? s->htmlnm : name;
        // The glyph may be listed under the record's key or under its display name, so both are
        // tried, the display name first. Digits become subscripts when neither has one.
        if (!iSb(name) && !iSb(shown))
            return subscriptDigits(shown);
        const char* glyph = iSb(shown) ? iSb(shown) : iSb(name);
        // The table's factor scales a base of 11 for small text and 60 otherwise: C6H5NO2 with
        // factor 2 gets size 22 or 120.
        double size = iSbs(iSb(shown) ? shown : name) * (small ? 11 : 60);
        return "<font size='" + numberText(size) + "'>" + glyph + "</font>";
    };
    auto coefficientText = [](double n) { return n == 1 ? std::string() : numberText(n); };
    std::string out;
    for (size_t i = 0; i < r->cA.size(); ++i) {
        double n = r->coefficient(r->cA[i]);
        if (r->cA[i].empty() || n == 0)
            continue;
        if (i != 0)
            out += " + ";
        out += coefficientText(n) + formula(r->cA[i]);
    }
    // Adds a water term after the reactants when a catalyst number is given and not 0: 1 writes
    // H2O with subscript, 3 puts the 3 before it.
    if (r->cata && r->cataN && *r->cataN != 0) {
        out += " + ";
        if (*r->cataN > 1)
            out += numberText(*r->cataN);
        out += subscriptDigits("H2O");
    }
    out += " = ";
    for (size_t j = 0; j < r->cP.size(); ++j) {
        if (j)
            out += " + ";
        out += coefficientText(r->coefficient(r->cP[j])) + formula(r->cP[j]);
    }
    return out;
}

std::string ChemicalDatabase::cScan(int what) const
{
    std::string out;
    if (what == 1) {
        for (const ReactionRecord& r : m_reactions) {
            // Unlike iGetFml, this listing writes each coefficient, including 1, as in "2H2+1O2".
            auto side = [&](const std::vector<std::string>& names) {
                std::string s;
                for (size_t i = 0; i < names.size(); ++i)
                    s += (i ? "+" : "") + numberText(r.coefficient(names[i])) + names[i];
                return s;
            };
            std::string window = r.condition == Condition::Ignite ? "Ignite"
                : r.condition == Condition::Shock                 ? "Shock"
                                                                  : numberText(r.low) + "," + numberText(r.high);
            std::string states;
            for (size_t i = 0; i < r.cS.size(); ++i)
                states += (i ? "," : "") + r.cS[i];
            out += side(r.cA) + "\u2192" + side(r.cP) + ", (" + states + "), (" + window + "), " + numberText(r.cSpeed)
                + ", " + numberText(r.cHR) + ", " + r.Type + "\n";
        }
        return out + "total: " + std::to_string(m_reactions.size());
    }
    std::vector<std::string> names;
    for (const auto& [key, s] : m_substances)
        names.push_back(s.nm);
    // Sorts without regard to ASCII case; names equal apart from case keep the order in which the
    // table gave them. The cast to uint8_t is needed because tolower is undefined for negative
    // char values, which UTF-8 bytes can be.
    std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
            [](char x, char y) { return std::tolower(uint8_t(x)) < std::tolower(uint8_t(y)); });
    });
    for (const std::string& name : names)
        out += name + "\n";
    return out + "total: " + std::to_string(names.size());
}

namespace {

// The order in which states appear in a pair's key: solid, liquid, dissolved, gas. -1 marks a
// state without a place, and pairs containing one are ordered by name.
int stateRank(int state)
{
    switch (state) {
    case kSolid: return 0;
    case kLiquid: return 1;
    case kDissolved: return 2;
    case kGas: return 3;
    default: return -1;
    }
}

bool meetsState(const Matter& m, const std::string& required)
{
    double s = cellNumber(required);
    // A dissolved portion also satisfies a record that asks for a liquid, but a liquid does not
    // satisfy one that asks for dissolved.
    return m.cState == s || (s == double(kLiquid) && m.cState == kDissolved);
}

bool withinWindow(const ReactionRecord& r, const Matter& m)
{
    // Both ends are excluded: for a window of 100 to 200, a portion at exactly 100 does not react.
    return r.low < m.cTemp && m.cTemp < r.high;
}

} // namespace

// Gives the same key whichever portion comes first. Different ranks decide the order, otherwise
// the names do: solid Zn with dissolved HCl gives "Zn_HCl", while two liquids B and A give "A_B".
// A nonzero variant appends "_2".
std::string ChemicalDatabase::pairKey(const Matter& a, const Matter& b, unsigned variant)
{
    int ra = stateRank(a.cState), rb = stateRank(b.cState);
    bool aFirst;
    if (ra >= 0 && rb >= 0 && ra != rb)
        aFirst = ra < rb;
    else
        aFirst = a.cName <= b.cName;
    const Matter& first = aFirst ? a : b;
    const Matter& second = aFirst ? b : a;
    return first.cName + "_" + second.cName + (variant ? "_2" : "");
}

std::unique_ptr<Reaction> ChemicalDatabase::cTry(
    Matter& m, Matter* other, unsigned variant, const Group* contents, bool ignition, bool shock) const
{
    auto catalystsHeld = [&](const ReactionRecord& r) {
        if (!r.cata)
            return true;
        // One catalyst of the list is enough. The loop still runs to the end, so the trace
        // receives each name asked for. Without contents, a record that has a catalyst list cannot
        // pass.
        bool held = false;
        for (const std::string& name : *r.cata) {
            if (m_trace)
                m_trace("cata" + name);
            if (contents && contents->cHasSub(name))
                held = true;
        }
        return held && contents;
    };
    auto conditionsHold = [&](const ReactionRecord& r) {
        switch (r.condition) {
        case Condition::Ignite: return ignition;
        case Condition::Shock: return shock;
        case Condition::Range: break;
        }
        if (!other)
            return withinWindow(r, m);
        // Beside a partner that is not a gas, a gas may be outside the window as long as that
        // partner is inside. For 100 to 200, a gas at 25 reacts with a solid at 150; two gases
        // must both be within it.
        bool bothGas = m.cState == kGas && other->cState == kGas;
        auto passes = [&](const Matter& p) { return withinWindow(r, p) || (p.cState == kGas && !bothGas); };
        return passes(m) && passes(*other);
    };
    auto made = [&](Matter* first, Matter* second, const ReactionRecord& r, const std::string& key) {
        auto reaction = std::make_unique<Reaction>(first, second, r, key);
        reaction->cTp = r.Type;
        return reaction;
    };

    if (other) {
        // The ordering rule of pairKey is repeated here because cS lists the required states in
        // the key's order. A change to one must be made in the other, or states would be checked
        // against the wrong portion.
        int ra = stateRank(m.cState), rb = stateRank(other->cState);
        bool mFirst = (ra >= 0 && rb >= 0 && ra != rb) ? ra < rb : m.cName <= other->cName;
        Matter& first = mFirst ? m : *other;
        Matter& second = mFirst ? *other : m;
        std::string key = pairKey(m, *other, variant);
        const ReactionRecord* r = reaction(key);
        if (!r)
            return nullptr;
        if (r->cS.size() < 2 || !meetsState(first, r->cS[0]) || !meetsState(second, r->cS[1]))
            return nullptr;
        if (!catalystsHeld(*r) || !conditionsHold(*r))
            return nullptr;
        // The reaction receives the portions in the caller's order, not in the order of the key.
        return made(&m, other, *r, key);
    }

    std::string key = m.cName + (variant ? "_2" : "");
    const ReactionRecord* r = reaction(key);
    if (!r || !catalystsHeld(*r))
        return nullptr;
    if (r->cS.empty() || !meetsState(m, r->cS[0])) {
        // A record with multi 2 has a second record under the name plus "_2", tried when the state
        // does not fit the first. Testing variant ends the recursion after one step. Contents,
        // ignition and shock are not passed on, so the second record can succeed just by its state
        // and temperature window, without catalysts.
        if (r->multi && *r->multi == 2 && !variant)
            return cTry(m, nullptr, 1, nullptr, false, false);
        return nullptr;
    }
    if (!conditionsHold(*r))
        return nullptr;
    // A portion reacting alone stands on both sides of the reaction, so code using it must expect
    // both pointers to be equal.
    return made(&m, &m, *r, key);
}

std::string subscriptDigits(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            // The subscript digits U+2080 to U+2089 share their first two UTF-8 bytes, and the
            // third is 0x80 plus the digit: "2" becomes E2 82 82. Other bytes are copied
            // unchanged, so text that is already UTF-8 stays whole.
            out += "\xE2\x82";
            out += char(0x80 + (c - '0'));
        } else {
            out += c;
        }
    }
    return out;
}

std::string numberText(double value)
{
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value < 0 ? "-Infinity" : "Infinity";
    // Catches negative zero as well, which would otherwise be written with a minus sign.
    if (value == 0)
        return "0";
    if (std::fabs(value) < 1e21 && value == std::floor(value)) {
        char buffer[32];
        auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 0);
        return std::string(buffer, result.ptr);
    }
    // The shortest digits that read back as the value, laid out as the script language does.
    char digits[32];
    auto result = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::scientific);
    std::string sci(digits, result.ptr);
    bool negative = sci[0] == '-';
    if (negative)
        sci.erase(0, 1);
    size_t e = sci.find('e');
    int exponent = std::stoi(sci.substr(e + 1));
    std::string mantissa = sci.substr(0, e);
    mantissa.erase(std::remove(mantissa.begin(), mantissa.end(), '.'), mantissa.end());
    int k = int(mantissa.size());
    // n is the place of the decimal point counted from the start of the digits, k the number of
    // digits. 12.5 arrives as 1.25e+01, so the digits are 125, k is 3 and n is 2, giving "12.5".
    // For 0.00025 the digits are 25 and n is -3, which puts three zeros after "0.".
    int n = exponent + 1;
    std::string out;
    if (k <= n && n <= 21)
        out = mantissa + std::string(size_t(n - k), '0');
    else if (0 < n && n <= 21)
        out = mantissa.substr(0, size_t(n)) + "." + mantissa.substr(size_t(n));
    else if (-6 < n && n <= 0)
        out = "0." + std::string(size_t(-n), '0') + mantissa;
    else {
        // Values too small or too large for plain digits keep an exponent, written with its sign
        // and without leading zeros: 0.00000015 has n = -6 and gives "1.5e-7". A single digit gets
        // no decimal point, as in "1e+21".
        std::string exp = (n - 1 >= 0 ? "+" : "-") + std::to_string(std::abs(n - 1));
        out = k == 1 ? mantissa + "e" + exp : mantissa.substr(0, 1) + "." + mantissa.substr(1) + "e" + exp;
    }
    return negative ? "-" + out : out;
}

} // namespace lab

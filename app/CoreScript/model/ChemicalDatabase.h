#pragma once

#include "app/CoreScript/model/CsvTable.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace lab {

class Group;
struct Matter;
struct Reaction;

// Substance states: 1 solid, 2 liquid, 3 gas, 4 dissolved; 0 when none can be told.
enum State : int { kNoState = 0, kSolid = 1, kLiquid = 2, kGas = 3, kDissolved = 4 };

// One substance as the data files and the catalogue give it. Optional fields are absent
// unless their cell held text; plain numbers read NaN from a missing or non-numeric cell.
struct SubstanceRecord {
    std::string nm, tp, tag, access, aname, fnm, htmlnm;
    std::array<std::optional<double>, 5> ds;  // densities by state 1..4 (index 0 unused)
    std::array<std::optional<double>, 5> col; // col0 (fallback), col1..col4 by state
    std::array<std::optional<double>, 5> alp; // alp (base), alp1..alp4 by state
    double mm = 0, solu = 0, mp = 0, bp = 0, h_c = 0;
    std::optional<double> h_d;
    std::optional<double> MOH, KOH, MH, KH;
    std::optional<std::string> ptn1, ptn2, ptn3;
    std::optional<double> rank;
    bool star = false;
};

enum class Condition { Range, Ignite, Shock };

// One reaction: what reacts (in the order of its key), what it makes, the coefficient of each
// substance by name, its condition and its effect.
struct ReactionRecord {
    std::string nm;
    double cSpeed = 0;
    std::vector<std::string> cA, cP, cS;
    std::vector<std::pair<std::string, double>> coefficients;
    Condition condition = Condition::Range;
    double low = 0, high = 0;
    std::optional<std::string> cEff;
    double cHR = 0;
    double cIgnCol = 0, cIgnAlp = 0;
    std::optional<std::vector<std::string>> cata;
    std::optional<double> cataN;
    std::string Type;
    std::optional<double> multi;
    bool cIgn = false, cDet = false, cExp = false, cGExp = false;

    // The coefficient stored under a name, NaN when there is none.
    double coefficient(const std::string& name) const;
    void setCoefficient(const std::string& name, double value);
};

struct DeviceKind {
    double Vol;
    double MaxTemp;
};

// What cLoad answers: a number, a text, or nothing.
struct LoadedValue {
    enum class Kind { Undefined, Number, Text, Boolean } kind = Kind::Undefined;
    double number = 0;
    std::string text;
};

// The laboratory's chemical database: substance and reaction records by key, the device
// table, and the glyph tables of the ring compounds drawn as one character.
class ChemicalDatabase {
public:
    ChemicalDatabase();

    // Where the diagnostic lines of lookups go (the catalyst trace).
    void setTrace(std::function<void(const std::string&)> trace) { m_trace = std::move(trace); }

    void cAddChem(const CsvRecord& record, double position = 0);
    void cAddReq(const CsvRecord& record);
    void cAddReaction(const CsvRecord& record);
    void cAddReqR(const CsvRecord& record);

    bool cRead(Matter& portion, int mode) const;
    // The same with the portion's record already found (null: none).
    bool cRead(Matter& portion, int mode, const SubstanceRecord* record) const;
    LoadedValue cLoad(const std::string& key, const std::string& property, double labTemperature) const;

    const SubstanceRecord* substance(const std::string& key) const;
    SubstanceRecord* substance(const std::string& key);
    const ReactionRecord* reaction(const std::string& key) const;
    const std::map<std::string, SubstanceRecord>& substances() const { return m_substances; }
    // Reaction records in the order they were first installed.
    std::vector<const ReactionRecord*> reactions() const;
    const DeviceKind* device(const std::string& kind) const;
    const std::map<std::string, DeviceKind>& devices() const { return m_devices; }

    // The glyph (UTF-8) of a ring compound, or null; its size factor, 1 when it has none.
    const char* iSb(const std::string& formula) const;
    double iSbs(const std::string& formula) const;

    // The equation of a reaction as rich text, the empty text without a record.
    std::string iGetFml(const std::string& key, bool small = false) const;
    std::string cScan(int what) const;

    // Whether the portion alone (other null) or the touching pair react now; the reaction
    // step, or null.
    std::unique_ptr<Reaction> cTry(Matter& portion, Matter* other, unsigned variant = 0, const Group* contents = nullptr,
        bool ignition = false, bool shock = false) const;

    // The key a pair is looked up under, in the order of states solid, liquid, dissolved, gas.
    static std::string pairKey(const Matter& a, const Matter& b, unsigned variant = 0);
    // The state of a substance at a temperature from its melting and boiling points.
    static int stateAt(double mp, double bp, double temperature);

private:
    void storeReaction(ReactionRecord&& record);

    std::map<std::string, SubstanceRecord> m_substances;
    std::unordered_map<std::string, size_t> m_reactionIndex;
    std::vector<ReactionRecord> m_reactions;
    std::map<std::string, DeviceKind> m_devices;
    std::function<void(const std::string&)> m_trace;
};

// Formula digits as Unicode subscript digits, for plain text.
std::string subscriptDigits(const std::string& text);
// A number as the script language writes it.
std::string numberText(double value);

} // namespace lab

/*
 * Keeps one portion's mass, temperature, state and volume consistent as heat and matter move
 * through it, and turns a reaction record into the values Group::cReact applies. Group code
 * changes a portion through cFlow, directly or by way of cPreFlow, and cExist then settles the
 * result once a step. Mass that boils, freezes, melts, condenses or evaporates goes to another
 * portion of the same name in the group's stack, or to a new one made by the domain. The domain
 * supplies the speed and the substance records, so it has to outlive its portions.
 */
#include "app/CoreScript/model/LabModel.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace lab {

namespace {

constexpr double kLowestTemperature = -273;

// Pairs a name with a pointer to member, so field and setField walk the same table. A member
// without a row here is not reached by name: setField would put the value in extraFields instead.
struct NumberField {
    const char* name;
    double Matter::*member;
};

// The numeric fields a named flow or a view may set or read.
constexpr NumberField kNumberFields[] = {
    { "cNumber", &Matter::cNumber }, { "cMm", &Matter::cMm }, { "cMass", &Matter::cMass }, { "cVol", &Matter::cVol },
    { "cDensity", &Matter::cDensity }, { "cBp", &Matter::cBp }, { "cMp", &Matter::cMp }, { "cSolu", &Matter::cSolu },
    { "cDisHeat", &Matter::cDisHeat }, { "cH_C", &Matter::cH_C }, { "cH_R", &Matter::cH_R }, { "cTemp", &Matter::cTemp },
    { "cPower", &Matter::cPower }, { "cEva", &Matter::cEva }, { "cMol", &Matter::cMol }, { "cMolar", &Matter::cMolar },
    { "cKH", &Matter::cKH }, { "cKOH", &Matter::cKOH }, { "cMH", &Matter::cMH }, { "cMOH", &Matter::cMOH },
    { "cColor", &Matter::cColor }, { "cSoluColor", &Matter::cSoluColor }, { "cAlp4", &Matter::cAlp4 },
    { "cAlp", &Matter::cAlp }, { "cAlp2", &Matter::cAlp2 }, { "cPtn1", &Matter::cPtn1 }, { "cPtn2", &Matter::cPtn2 },
    { "cDepth", &Matter::cDepth }, { "cAppx", &Matter::cAppx }, { "cBubbleT", &Matter::cBubbleT },
    { "cPrecColor", &Matter::cPrecColor }, { "cMistColor", &Matter::cMistColor }, { "cIgnCol", &Matter::cIgnCol },
    { "cIgnAlp", &Matter::cIgnAlp },
};

struct FlagField {
    const char* name;
    bool Matter::*member;
};

constexpr FlagField kFlagFields[] = {
    { "cLife", &Matter::cLife }, { "cNew", &Matter::cNew }, { "cIsSolu", &Matter::cIsSolu },
    { "cIsSurf", &Matter::cIsSurf }, { "cIsMix", &Matter::cIsMix }, { "cMix", &Matter::cMix },
    { "cBubbleD", &Matter::cBubbleD }, { "cPrec", &Matter::cPrec }, { "cMist", &Matter::cMist },
    { "cSmokeD", &Matter::cSmokeD }, { "cIsIgn", &Matter::cIsIgn },
};

} // namespace

Matter::Matter(const std::string& name, double mass, double temp, Domain& domain)
    : cFather(&domain)
{
    cInit(name, mass, temp);
}

void Matter::cInit(const std::string& name, double mass, double temp)
{
    cIsMix = false;
    cState = cStateInit = 0;
    cBubbleT = 0;
    cBubbleD = cPrec = cIsIgn = false;
    cIgnAlp = cIgnCol = 0;
    cName = name;
    cLife = true;
    cMass = mass;
    cTemp = temp;
    cIsSurf = false;
    const ChemicalDatabase& db = cFather->cDbs();
    m_record = nullptr;
    // The order matters: cInitState compares cTemp with cMp and cBp, so the first read comes
    // before it, and the second read comes once the state is known.
    db.cRead(*this, 1, record());
    cInitState();
    db.cRead(*this, 2, record());
    cVol = cMass / cDensity;
}

std::optional<double> Matter::field(const std::string& name) const
{
    for (const NumberField& f : kNumberFields) {
        if (name == f.name)
            return this->*f.member;
    }
    for (const FlagField& f : kFlagFields) {
        if (name == f.name)
            return (this->*f.member) ? 1.0 : 0.0;
    }
    if (name == "cState")
        return cState;
    if (name == "cStateInit")
        return cStateInit;
    auto extra = extraFields.find(name);
    if (extra != extraFields.end())
        return extra->second;
    return std::nullopt;
}

void Matter::setField(const std::string& name, double value)
{
    for (const NumberField& f : kNumberFields) {
        if (name == f.name) {
            this->*f.member = value;
            return;
        }
    }
    for (const FlagField& f : kFlagFields) {
        if (name == f.name) {
            // NaN counts as false.
            this->*f.member = value != 0 && !std::isnan(value);
            return;
        }
    }
    if (name == "cState")
        cState = int(value);
    else if (name == "cStateInit")
        cStateInit = int(value);
    else
        extraFields[name] = value;
}

// Picks the state from temperature alone. Exactly at the melting or boiling point no branch
// matches and the present state stays. A solute shows as kDissolved, while cStateInit still holds
// the phase it would have undissolved.
void Matter::cInitState()
{
    int state = cState;
    if (cTemp > cBp)
        state = kGas;
    else if (cMp < cTemp && cTemp < cBp)
        state = kLiquid;
    else if (cTemp < cMp)
        state = kSolid;
    cState = cStateInit = state;
    if (cIsSolu)
        cState = kDissolved;
}

const SubstanceRecord* Matter::record()
{
    // Records are replaced in place, so a found one stays valid; a missing one may arrive.
    if (!m_record)
        m_record = cFather->cDbs().substance(cName);
    return m_record;
}

// Volume is derived, so a change of mass has to end here to keep cVol equal to cMass / cDensity.
// Portions that receive mass in cTransform or cEvp catch up at their own next cExist.
void Matter::cReAtt()
{
    cFather->cDbs().cRead(*this, 2, record());
    cVol = cMass / cDensity;
}

void Matter::cExist(Group& group)
{
    // Set first, because cScanLife and cTransform reach the stack through cG.
    cG = &group;
    cScanLife();
    cSetState();
    cReAtt();
    cAppx = cFather->sFilter;
    cMix = group.cIsMix;
    // Moles per litre of solution: mass 5.85 with cMm 58.5 in a volume of 100 gives 0.1 / 0.1 = 1.
    if (cState == kDissolved)
        cMol = cMass / cMm / (group.cGetSolVol() / 1000);
    cMolar = cMass / cMm;
    if (cTemp < kLowestTemperature)
        cTemp = kLowestTemperature;
}

void Matter::cScanLife()
{
    if (!cLife)
        return;
    // A gas lives until its mass is gone; other states die at the threshold cAppx, which holds the
    // sFilter value copied in the previous step.
    if ((cMass <= cAppx && cState != kGas) || (cMass <= 0 && cState == kGas)) {
        cLife = false;
        cMass = 0;
        cG->Dispose(key());
    }
}

void Matter::cSetState()
{
    if (cIsSolu || !cLife)
        return;
    if (cTemp > cBp) {
        if (cStateInit == kGas)
            return;
        // The transfer comes before the clamp because a new portion is made at the current cTemp
        // and chooses its state from it. Clamping to the boiling or melting point afterwards holds
        // this portion there while the rest of it changes state.
        cTransform(false, kGas);
        cTemp = cBp;
    } else if (cMp < cTemp && cTemp < cBp) {
        if (cStateInit == kGas) {
            cTransform(true, kLiquid);
            cSmokeD = true;
            cTemp = cBp;
        } else if (cStateInit == kSolid) {
            cTransform(false, kLiquid);
            cTemp = cMp;
        }
    } else if (cTemp < cMp) {
        if (cStateInit == kSolid)
            return;
        cTransform(false, kSolid);
        cTemp = cMp;
    }
}

void Matter::cTransform(bool atOwnPlace, int toState)
{
    // No more than the portion holds changes state: mass neither appears nor goes negative.
    double d = std::min(std::fabs(cPower) * 0.02 * cFather->cSpeed, std::max(cMass, 0.0));
    cMass -= d;
    for (Matter* other : cG->cStack) {
        if (other && other->cName == cName && other->cState == toState) {
            other->cMass += d;
            return;
        }
    }
    Matter* made = cFather->portion(cFather->cCreatMatter(cName, d, cTemp));
    // A portion at the top that boils puts its vapour on top rather than losing the mass.
    double position = atOwnPlace ? cNumber : std::max(0.0, cNumber - 1);
    cG->cAddSub(made, position, false);
    cPower = 0;
}

void Matter::cEvp(double amount)
{
    if (!cG)
        return;
    double b = cFather->cSpeed * amount;
    cMass -= b;
    for (Matter* other : cG->cStack) {
        if (other && other->cState == kGas && other->cName == cName) {
            other->cMass += b;
            return;
        }
    }
    // One degree above boiling makes cInitState choose gas, although the liquid itself may be
    // cooler.
    Matter* made = cFather->portion(cFather->cCreatMatter(cName, b, cBp + 1));
    cG->cAddSub(made, cNumber, false);
}

void Matter::cFlow(double value, const std::string& kind)
{
    static const std::pair<const char*, Flow> kinds[] = {
        { "cMass", Flow::Mass }, { "cVol", Flow::Volume }, { "cVoltoMass", Flow::VolumeToMass }, { "cEng", Flow::Energy },
    };
    for (const auto& [name, flow] : kinds) {
        if (kind == name)
            return cFlow(value, flow);
    }
    // A dead portion ignores the value. For a live one the state is chosen anew at once for the
    // whole portion, unlike the gradual transfer in cSetState.
    if (cLife) {
        setField(kind, value);
        cInitState();
    }
    cReAtt();
}

void Matter::cFlow(double value, Flow kind)
{
    if (cLife) {
        switch (kind) {
        case Flow::Mass:
            // The value is in millimoles and may be negative: 10 with cMm 58.5 adds 0.585.
            cMass += cMm * value / 1000;
            break;
        case Flow::Volume:
            // A positive value takes volume out.
            cMass = std::max(0.0, cMass - cDensity * value);
            if (std::isnan(cMass))
                cMass = 0;
            break;
        case Flow::VolumeToMass:
            cMass = cDensity * value;
            break;
        case Flow::Energy: {
            // Worked out before cEvp lowers the mass. The floor of 1 keeps a tiny portion from
            // leaping in temperature: value 0.42 on mass 100 with cH_C 4.2 gives a rise of 1.
            double rise = value * 1000 / (std::max(cMass, 1.0) * cH_C);
            cPower = value;
            if (cState == kLiquid && cPower > 0.1)
                cEvp(cPower / 1000);
            cTemp += rise;
            break;
        }
        }
    }
    cReAtt();
}

// Limits a heat step so that it cannot pass its goal: the common temperature for "cEng", the
// target for "cHeat". Only this portion is changed; the other is just read.
void Matter::cPreFlow(double amount, const std::string& kind, Matter* other, double target)
{
    double speed = cFather->cSpeed;
    double e = speed * amount;
    cEva = e * speed;
    if (kind == "cEng" && other) {
        double g = 1000 * e;
        double a = g / (other->cMass * other->cH_C);
        double h = std::max(cMass, 0.1);
        double t1 = g / (h * cH_C) + cTemp;
        // The other portion gives what this one takes: its temperature goes the other way.
        double t2 = other->cTemp - a;
        bool overshoots = e > 0 ? t2 < t1 : t1 < t2;
        double q = e;
        if (overshoots) {
            double mine = h * cH_C, theirs = other->cMass * other->cH_C;
            // The energy that brings both to one temperature. Heat capacities 100 and 300 at 20
            // and 60 degrees give 40 / 1000 * 75 = 3, which warms this one by 30 and would cool
            // the other by 10, so both meet at 50.
            q = (other->cTemp - cTemp) / 1000 * (mine * theirs) / (mine + theirs);
        }
        cFlow(q, Flow::Energy);
        return;
    }
    if (kind == "cHeat") {
        double m = std::max(cMass, 1.0);
        double heating = cState == kGas ? e * 10 : e;
        double rise = 1000 * heating / (m * cH_C);
        cEva = heating;
        double v = cTemp + rise;
        bool overshoots = e > 0 ? target < v : v < target;
        // Landing on the target sets the temperature directly, so cPower stays as it was and
        // nothing evaporates in this call.
        if (overshoots)
            cTemp = target;
        else
            cFlow(heating, Flow::Energy);
    }
}

// Only marks the portion as spent; Domain::reclaim frees it once nothing holds it.
void Matter::cDie()
{
    cLife = false;
    cMass = 0;
}

std::string Matter::cAllReturn() const
{
    return cName + "_" + std::to_string(cState);
}

void Matter::cDoPrec(bool on, double colour)
{
    cPrec = on;
    cPrecColor = colour;
}

void Matter::cDoMist(bool on, double colour)
{
    cMist = on;
    cMistColor = colour;
}

void Matter::cBeBubble(double rate)
{
    double t = rate * 1000;
    // cReact passes amount / 1000, so an amount of 0.3 gives 0.3 and anything above 1 gives 1.
    cBubbleT = (t > 1 || std::isnan(t)) ? 1 : t;
}

Reaction::Reaction(Matter* first, Matter* second, const ReactionRecord& rec, const std::string& id)
    : cId(id)
{
    if (!first)
        return;
    cN[0] = rec.coefficient(first->cName);
    // NaN fails the "greater than 0" test in cReact, so an absent second reactant never limits the
    // progress.
    cN[1] = second ? rec.coefficient(second->cName) : std::numeric_limits<double>::quiet_NaN();
    cSpeed = rec.cSpeed;
    cHR = rec.cHR;
    cS = { first, second };
    // The record holds one effect string, so at most one of these flags is set.
    const std::string effect = rec.cEff.value_or("");
    cExp = effect == "EXPLODE2";
    cGExp = effect == "EXPLODE3";
    cDet = effect == "BURN1";
    cLDet = effect == "BURN2";
    cIgn = effect == "BURN3";
    cE1 = effect == "E1";
    cEle = effect == "ELE";
    cBB = effect == "BUBBLE";
    if (cIgn) {
        cIgnCol = rec.cIgnCol;
        cIgnAlp = rec.cIgnAlp;
    }
    // cSP and cNP grow together; cReact reads them by the same index.
    for (const std::string& product : rec.cP) {
        cSP.push_back(product);
        cNP.push_back(rec.coefficient(product));
    }
}

} // namespace lab

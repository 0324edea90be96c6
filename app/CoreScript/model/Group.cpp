/*
 * Keeps the contents of a vessel as a stack of portions, index 0 on top, and advances it step by
 * step. A step first lets nearby portions dissolve, react and exchange heat, then inserts the
 * portions queued meanwhile, sorts by density, merges like neighbours and updates each portion and
 * the volume totals. New portions go through cAddSub() into a pending list, so the stack is not
 * shifted by them during the scan. Depth, the layer number counted from the top, decides which
 * portions touch, which are heated and which spill.
 */
#include "app/CoreScript/model/LabModel.h"

#include <algorithm>
#include <cmath>

namespace lab {

namespace {

// One decimal and two decimals as the label views write them: halves go up.
std::string rounded(double value, double scale)
{
    return numberText(std::floor(value * scale + 0.5) / scale);
}

} // namespace

Group::Group(Domain& domain)
    : cFather(&domain)
    , cTotalMVol(std::numeric_limits<double>::quiet_NaN())
    , cTotalLVol(std::numeric_limits<double>::quiet_NaN())
{
}

void Group::cExist()
{
    if (!cLife)
        return;
    m_time += 1;
    // The scan works with the depths and numbers left by the step before.
    cScan();
    cAddSubAll();
    // Sorting comes after the depths are set, so portions swapped here keep their old depth until
    // the next cSetDepth().
    cQueue();
    cMerge();
    cProgMatter();
    // A copy taken at the end of the step, so cShow() reads a settled stack even while cStack is
    // changing.
    cStackShow = cStack;
}

void Group::cAddSub(Matter* portion, double position, bool isNew)
{
    if (!portion)
        return;
    portion->cNew = isNew;
    cAddSubList.emplace_back(position, portion);
}

void Group::cAddSubAll()
{
    cScanSubList();
    cMerge();
    cSetDepth();
}

void Group::cScanSubList()
{
    std::vector<std::pair<double, Matter*>> pending;
    // Emptied by the swap before inserting, so each queued portion is handled once.
    pending.swap(cAddSubList);
    for (const auto& [position, portion] : pending) {
        // Written as a negation so that NaN is turned away together with negative positions.
        if (!(position >= 0))
            continue;
        // Compared as numbers first: a position beyond size_t's range has no conversion.
        size_t at = position >= double(cStack.size()) ? cStack.size() : size_t(position);
        // A position refers to the stack as it stands at this insertion, so two portions queued at
        // 0 end up in reverse order.
        cStack.insert(cStack.begin() + long(at), portion);
    }
}

void Group::cMerge()
{
    cCombine();
    cSweep();
}

// Merges neighbours whose cAllReturn() agrees. The index stays put after a merge, so the survivor
// is compared with its next neighbour and a run of equal portions collapses in one pass.
void Group::cCombine()
{
    size_t i = 0;
    while (cStack.size() > 1 && i < cStack.size() - 1) {
        Matter* a = cStack[i];
        Matter* b = cStack[i + 1];
        if (a->cAllReturn() != b->cAllReturn()) {
            ++i;
            continue;
        }
        // The survivor is the portion whose serial sorts first as text.
        bool keepA = a->cSign < b->cSign;
        Matter* survivor = keepA ? a : b;
        Matter* other = keepA ? b : a;
        survivor->cMass += other->cMass;
        // The plain mean of both temperatures, whatever the masses: 20 and 80 give 50.
        survivor->cTemp = (a->cTemp + b->cTemp) * 0.5;
        cRemove(keepA ? i + 1 : i);
    }
}

void Group::cSweep()
{
    for (size_t i = 0; i < cStack.size(); ++i) {
        if (cStack[i]->cMass <= 0)
            cRemove(i);
    }
}

void Group::cRemove(size_t index)
{
    if (index >= cStack.size())
        return;
    cStack[index]->cDie();
    cStack.erase(cStack.begin() + long(index));
}

// Lets lighter portions rise, but one pass need not sort the stack fully. Densities 3, 2, 1 become
// 2, 1, 3 in the first pass and 1, 2, 3 in the second.
void Group::cQueue()
{
    for (size_t a = 0; a + 1 < cStack.size(); ++a) {
        for (size_t c = a + 1; c < cStack.size(); ++c) {
            if (!(cStack[c]->cDensity < cStack[a]->cDensity))
                continue;
            std::swap(cStack[a], cStack[c]);
            Matter* upper = cStack[a];
            Matter* lower = cStack[c];
            // A gas has just risen past a liquid or dissolved portion, and that portion, now below
            // it, is told to bubble.
            if (upper->cState == kGas && (lower->cState == kLiquid || lower->cState == kDissolved)) {
                lower->cDoBubble(true);
                lower->cBeBubble(lower->cMass);
            }
            // A swap normally ends the search for this place. When the portion moved down is a
            // dissolved one, the search goes on for something lighter still.
            if (lower->cState != kDissolved)
                break;
        }
    }
}

// Each liquid opens a layer of its own, while neighbouring gases share one, as do neighbouring
// solids: gas, gas, liquid, liquid, solid get 0, 0, 1, 2, 3. Dissolved portions open no layer and
// do not interrupt a run.
void Group::cSetDepth()
{
    double depth = -1;
    int previous = -1;
    Matter* water = cGetWater();
    for (Matter* p : cStack) {
        // While mixing, the portions all count as one layer, so they touch each other in cScan().
        // The flag is the one cProgMatter() copied from the group.
        if (p->cIsMix) {
            p->cDepth = 1;
            continue;
        }
        if (p->cState != kDissolved) {
            if (p->cState == kLiquid || p->cState != previous)
                depth += 1;
            p->cDepth = depth;
            previous = p->cState;
        }
        p->cIsSurf = false;
    }
    // Dissolved portions are in the water's layer as this walk set it, wherever they stand in
    // the stack: one that stood above a new water would otherwise keep the top layer's depth
    // and spill with the air an over-full vessel pushes out.
    if (water) {
        for (Matter* p : cStack) {
            if (!p->cIsMix && p->cState == kDissolved)
                p->cDepth = water->cDepth;
        }
    }
    // The surface is the first liquid from the top, or the topmost portion when there is no
    // liquid.
    auto surface = std::find_if(cStack.begin(), cStack.end(), [](Matter* p) { return !p->cIsMix && p->cState == kLiquid; });
    if (surface != cStack.end())
        (*surface)->cIsSurf = true;
    else if (!cStack.empty())
        cStack.front()->cIsSurf = true;
}

void Group::cProgMatter()
{
    double total = 0, nonGas = 0, fluid = 0;
    for (size_t k = 0; k < cStack.size(); ++k) {
        Matter* p = cStack[k];
        // Must match the index after sorting and merging, because cDis() and cDil() use it as the
        // insert position in the next scan.
        p->cNumber = double(k);
        p->cIsMix = cIsMix;
        p->cExist(*this);
        // A running maximum that this method never lowers. The vessel compares it with its own
        // limit.
        if (p->cTemp > cMaxTemp)
            cMaxTemp = p->cTemp;
        if (p->cState != kGas)
            nonGas += p->cVol;
        if (p->cState == kLiquid || p->cState == kDissolved)
            fluid += p->cVol;
        // A dissolved portion that began as a liquid is left out of the total, though it still
        // counts in the two sums above.
        if (!(p->cState == kDissolved && p->cStateInit == kLiquid))
            total += p->cVol;
    }
    cTotalMVol = nonGas;
    cTotalLVol = fluid;
    cTotalVol = total;
}

void Group::cClear()
{
    while (!cStack.empty()) {
        Matter* last = cStack.back();
        cStack.pop_back();
        last->cDie();
    }
}

void Group::cMix(bool on)
{
    cIsMix = on;
    // The factor speeds up the heat exchange in cTryHeat() by half.
    cMixSpeed = on ? 1.5 : 1;
}

// The mean weighted by mass: 1 at 20 and 3 at 60 give 50. An empty stack reads 0.
double Group::cGetTemp() const
{
    if (cStack.empty())
        return 0;
    double mass = 0;
    for (const Matter* p : cStack)
        mass += p->cMass;
    double temperature = 0;
    for (const Matter* p : cStack)
        temperature += p->cMass / mass * p->cTemp;
    return temperature;
}

double Group::cGetMaxDepth() const
{
    double deepest = 0;
    for (const Matter* p : cStack)
        deepest = std::max(deepest, p->cDepth);
    return deepest;
}

double Group::cGetNumberDepth(double depth) const
{
    return double(std::count_if(cStack.begin(), cStack.end(), [depth](const Matter* p) { return p->cDepth == depth; }));
}

std::vector<Matter*> Group::cGetSubAt(double depth) const
{
    std::vector<Matter*> found;
    for (Matter* p : cStack) {
        if (p->cDepth == depth)
            found.push_back(p);
    }
    return found;
}

Matter* Group::cGetWater() const
{
    for (Matter* p : cStack) {
        if (p->cName == "H2O" && p->cState == kLiquid)
            return p;
    }
    return nullptr;
}

double Group::cGetWaterMass() const
{
    Matter* water = cGetWater();
    return water ? water->cMass : 0;
}

bool Group::cHasSub(const std::string& name) const
{
    return std::any_of(cStack.begin(), cStack.end(), [&](const Matter* p) { return p->cName == name; });
}

double Group::cGetSolVol() const
{
    double volume = 0;
    for (const Matter* p : cStack) {
        if (p->cState == kDissolved || (p->cName == "H2O" && p->cState == kLiquid))
            volume += p->cVol;
    }
    return volume;
}

// Adds up the contributions of the dissolved portions, and gives 7 when none has a constant. For
// each portion the first non-zero constant in this order decides. With cMol 0.01, a cMH of 1 gives
// 2, while a cKH of 0.0001 gives 3 through the square root.
double Group::cGetpH() const
{
    double pH = 0;
    bool counted = false;
    for (const Matter* p : cStack) {
        if (p->cState != kDissolved)
            continue;
        double c = p->cMol;
        if (p->cKOH != 0)
            pH += 14 + std::log10(std::sqrt(c * p->cKOH));
        else if (p->cKH != 0)
            pH -= std::log10(std::sqrt(c * p->cKH));
        else if (p->cMOH != 0)
            pH += 14 + std::log10(c * p->cMOH);
        else if (p->cMH != 0)
            pH -= std::log10(c * p->cMH);
        else
            continue;
        counted = true;
    }
    return counted ? pH : 7;
}

// Nullopt means there is no such row or field. Small positive amounts are not shown as a bare 0: a
// mass of 0.04 reads "<0.1" and other fields get the "almost equal" sign with 0.
std::optional<std::string> Group::cShow(size_t index, const std::string& field) const
{
    if (index >= cStackShow.size())
        return std::nullopt;
    const Matter* p = cStackShow[index];
    std::optional<double> value = p->field(field);
    if (!value)
        return std::nullopt;
    double v = *value;
    if (v > 0) {
        if (field == "cMass")
            return v < 0.1 ? "<0.1" : rounded(v, 10);
        // The escape takes exactly four hex digits, so the last 0 is the digit shown after the
        // sign. Two decimals are kept here: 2.346 reads 2.35.
        if (field == "cMol" || field == "cMolar")
            return v < 0.1 ? "\u22480" : rounded(v, 100);
        return v < 0.1 ? "\u22480" : rounded(v, 10);
    }
    if (field == "cMol" && p->cState != kDissolved)
        return "-";
    return rounded(v, 10);
}

void Group::cPopSubAt(double depth, double volume)
{
    if (Matter* p = firstAtDepth(depth))
        p->cFlow(volume, Flow::Volume);
}

void Group::cPopLiquid(double volume)
{
    // Depth -1 stands for the first liquid from the top, at whatever depth it lies.
    cPopSubAt(-1, volume);
}

// Takes the same fraction from each portion of a layer, or from each liquid for -1. The records
// point to the source portions without owning them.
std::vector<PoppedPortion> Group::cPopSubAtPct(double depth, double fraction)
{
    std::vector<PoppedPortion> taken;
    for (Matter* p : cStack) {
        bool matches = depth == -1 ? p->cState == kLiquid : p->cDepth == depth;
        if (!matches)
            continue;
        // Recorded before the flow, which changes the volume the amounts are derived from.
        taken.push_back({ p, p->cVol * fraction, p->cTemp, p->cMass * fraction });
        p->cFlow(p->cVol * fraction, Flow::Volume);
    }
    return taken;
}

Matter* Group::firstAtDepth(double depth) const
{
    for (Matter* p : cStack) {
        if (depth == -1 ? p->cState == kLiquid : p->cDepth == depth)
            return p;
    }
    return nullptr;
}

void Group::Dispose(const std::string& key)
{
    cFather->cRemove(key);
}

// --- Interactions between touching portions

void Group::cScan()
{
    for (size_t i = 0; i < cStack.size(); ++i) {
        cTryDil(*cStack[i]);
        cTryDic(*cStack[i]);
        for (size_t j = i + 1; j < cStack.size(); ++j) {
            Matter& a = *cStack[i];
            Matter& b = *cStack[j];
            // Only portions in the same or adjoining layers interact, and an emptied one no longer
            // does.
            if (std::fabs(b.cDepth - a.cDepth) > 1 || !(a.cMass > 0 && b.cMass > 0))
                continue;
            if (!cIsPour)
                cTryDis(a, b);
            cTryReact(a, b);
            cTryHeat(a, b);
        }
    }
    // Cleared after the pairs have been tried, so the flag does not carry over into the next scan.
    cFire = false;
}

void Group::cHeat(double temperature, double depth)
{
    if (Matter* p = firstAtDepth(depth))
        cHeatSub(*p, temperature);
}

void Group::cHeatSub(Matter& portion, double temperature)
{
    // A tenth of the gap is passed on per call: a portion at 20 heated toward 120 gets 10. A
    // colder target makes it negative, which is how a vessel cools its contents.
    portion.cPreFlow((temperature - portion.cTemp) * 0.1, "cHeat", nullptr, temperature);
}

void Group::cTryHeat(Matter& a, Matter& b)
{
    if (a.cTemp == b.cTemp || !(a.cMass * b.cMass > 0))
        return;
    double speed = cFather->cSpeed * cMixSpeed;
    // Both amounts are worked out before either flow starts, so the first cannot alter the second.
    // Temperatures 20 and 60 with cH_R 0.1 on both sides and speed 1 give 4 and -4.
    double qa = (b.cTemp - a.cTemp) * b.cH_R * speed;
    double qb = (a.cTemp - b.cTemp) * a.cH_R * speed;
    a.cPreFlow(qa, "cEng", &b);
    b.cPreFlow(qb, "cEng", &a);
}

// The water may be on either side of the pair. The other portion must be undissolved and have a
// positive solubility.
void Group::cTryDis(Matter& a, Matter& b)
{
    if (b.cName == "H2O" && b.cState == kLiquid) {
        if (a.cState != kDissolved && a.cSolu > 0)
            cDis(a);
    } else if (a.cName == "H2O" && a.cState == kLiquid && b.cState != kDissolved && b.cSolu > 0) {
        cDis(b);
    }
}

double Group::cSoluMass(const Matter& portion) const
{
    double mass = 0;
    for (const Matter* p : cStack) {
        if (p->cState == kDissolved && p->cName == portion.cName)
            mass += p->cMass;
    }
    return mass;
}

// Moves what the water can still hold into a new dissolved portion. With 200 of water and cSolu 36
// the capacity is 72; if 50 is dissolved, a portion of 30 gives up 22 less cAppx, and one of 10
// goes in whole.
void Group::cDis(Matter& p)
{
    Matter* water = cGetWater();
    if (!water)
        return;
    double capacity = water->cMass / 100 * p.cSolu;
    double dissolved = cSoluMass(p);
    if (!(dissolved < capacity - cAppx))
        return;
    double amount;
    if (p.cMass >= capacity - cAppx - dissolved) {
        amount = capacity - cAppx - dissolved;
        p.cMass -= amount;
    } else {
        amount = p.cMass;
        p.cMass = 0;
    }
    Matter* made = cFather->portion(cFather->cCreatMatter(p.cName, amount, p.cTemp));
    water->cFlow(p.cDisHeat, Flow::Energy);
    made->cFlow(p.cDisHeat, Flow::Energy);
    made->cFlow(1, "cIsSolu");
    // Queued at the water's index, which places it just above the water.
    cAddSub(made, water->cNumber, false);
}

bool Group::cTryDil(Matter& portion)
{
    if (portion.cState != kDissolved)
        return false;
    cDil(portion);
    return true;
}

void Group::cDil(Matter& p)
{
    Matter* water = cGetWater();
    if (water) {
        double limit = water->cMass / 100 * p.cSolu;
        // The margin keeps a solution at its limit steady: cDis() stops cAppx short of the
        // capacity, and nothing comes out until cAppx above it.
        if (!(p.cMass > limit + cAppx))
            return;
        // With 100 of water and cSolu 36, a portion of 40 keeps 36 and releases 4 as a new
        // undissolved portion.
        double excess = p.cMass - limit;
        p.cMass = limit;
        Matter* made = cFather->portion(cFather->cCreatMatter(p.cName, excess, p.cTemp));
        made->cFlow(0, "cIsSolu");
        cAddSub(made, water->cNumber, false);
        return;
    }
    // Without water the whole portion comes out of solution where it stood.
    Matter* made = cFather->portion(cFather->cCreatMatter(p.cName, p.cMass, p.cTemp));
    made->cFlow(0, "cIsSolu");
    // Zeroed only after the new portion has taken over this mass.
    p.cMass = 0;
    cAddSub(made, p.cNumber, false);
}

} // namespace lab

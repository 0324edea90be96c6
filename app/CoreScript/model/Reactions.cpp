#include "app/CoreScript/model/LabModel.h"

#include <algorithm>

namespace lab {

namespace {

constexpr double kAnnounceSteps = 30;

} // namespace

bool Group::cTryDic(Matter& portion)
{
    std::unique_ptr<Reaction> r = cFather->cDbs().cTry(portion, nullptr, 0, this, cFire, cIsMix);
    if (!r)
        return false;
    cReact(*r);
    return true;
}

bool Group::cTryReact(Matter& a, Matter& b)
{
    std::unique_ptr<Reaction> r = cFather->cDbs().cTry(a, &b, 0, this, cFire, cIsMix);
    if (!r)
        return false;
    cReact(*r);
    return true;
}

bool Group::cPreFml(const std::string& id) const
{
    auto found = m_fmlBox.find(id);
    return found != m_fmlBox.end() && m_time - found->second <= kAnnounceSteps;
}

void Group::cReact(const Reaction& r)
{
    double speed = cFather->cSpeed;
    double heat = cMixSpeed * speed * r.cHR;
    double progress = r.cSpeed * speed * cMixSpeed;
    // A step takes no more of a reactant than the portion holds, and what it takes it gives to
    // the products: the balanced equation keeps the vessel's mass. (Taking the step's whole
    // amount from a nearly spent reactant, and making no products once it is spent, would lose
    // mass at every reaction's end.)
    for (size_t k = 0; k < 2; ++k) {
        Matter* reactant = r.cS[k];
        if (k == 1 && reactant == r.cS[0])
            break;
        if (!reactant || !(r.cN[k] > 0) || !(reactant->cMm > 0))
            continue;
        progress = std::min(progress, std::max(reactant->cMass, 0.0) * 1000 / (reactant->cMm * r.cN[k]));
    }
    if (!(progress > 0))
        return;
    if (r.cIgn)
        cBurnEng = heat;
    cIsExp = cIsExp || r.cExp;
    cIsGExp = cIsGExp || r.cGExp;
    cIsEle = cIsEle || r.cEle;
    cIsBB = cIsBB || r.cBB;
    cIsE1 = cIsE1 || r.cE1;
    cIsDet = r.cDet;
    cIsLDet = r.cLDet;

    Matter* first = r.cS[0];
    // A reaction of one substance names its portion twice; it is consumed and heated once.
    Matter* second = r.cS[1] == first ? nullptr : r.cS[1];
    Matter* dissolved = nullptr;
    Matter* fluid = nullptr;
    for (size_t k = 0; k < 2; ++k) {
        Matter* reactant = k == 0 ? first : second;
        if (!reactant)
            continue;
        if (reactant->cState == kDissolved)
            dissolved = reactant;
        if (reactant->cState == kDissolved || reactant->cState == kLiquid)
            fluid = reactant;
        if (r.cIgn) {
            reactant->cIsIgn = true;
            reactant->cIgnCol = r.cIgnCol;
            reactant->cIgnAlp = r.cIgnAlp;
        }
        reactant->cFlow(-(progress * r.cN[k]), Flow::Mass);
        reactant->cFlow(heat, Flow::Energy);
    }

    for (size_t k = 0; k < r.cSP.size(); ++k) {
        const std::string& name = r.cSP[k];
        double amount = progress * r.cNP[k];
        auto found = std::find_if(cStack.begin(), cStack.end(), [&](Matter* p) { return p && p->cName == name; });
        if (found != cStack.end()) {
            Matter* product = *found;
            product->cFlow(amount, Flow::Mass);
            product->cFlow(heat, Flow::Energy);
            if (fluid && product->cState == kGas) {
                fluid->cDoBubble(true);
                fluid->cBeBubble(amount / 1000);
            }
            continue;
        }
        Matter* made = cFather->portion(cFather->cCreatMatter(name, 0, first->cTemp));
        made->cFlow(amount, Flow::Mass);
        double position = second ? std::max(first->cNumber, second->cNumber) : first->cNumber;
        cAddSub(made, position, false);
        if (dissolved && made->cState == kSolid && made->cSolu <= 1)
            dissolved->cDoPrec(true, made->cColor);
        // Gases meeting (or one gas decomposing) into a new solid show a mist.
        Matter* other = r.cS[1] ? r.cS[1] : first;
        if (first->cState == kGas && other->cState == kGas && made->cState == kSolid)
            made->cDoMist(true, made->cColor);
    }

    if (!cPreFml(r.cId) && cDv && cDv->viewId)
        cFather->cNoteFml(r.cId, *cDv->viewId);
    m_fmlBox[r.cId] = m_time;
}

} // namespace lab

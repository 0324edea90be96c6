/*
 * Owns the portions and models of a laboratory and runs the vessels among them. Ownership lies in
 * m_portions and m_models, while m_core and m_box are lookups by name that may hold null after a
 * removal. Each step walks m_box; a Device then compares its group's volume with its own, takes in
 * air, spills or passes gas to linked vessels, and cools the contents. Removing a portion only
 * marks and unlinks it, and its memory goes in a later reclaim().
 */
#include "app/CoreScript/model/LabModel.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace lab {

Domain::Domain(ChemicalDatabase& database, double labType)
    : LabType(labType)
    , m_database(&database)
{
}

// The serial is the counter's value before it is raised, so "H2O" made at 7 gets the key "H2O_7".
// Callers receive the key and fetch the portion through portion().
std::string Domain::cCreatMatter(const std::string& name, double mass, double temp)
{
    std::string serial = numberText(cCoreN);
    std::string key = name + "_" + serial;
    m_portions.push_back(std::make_unique<Matter>(name, mass, temp, *this));
    Matter* made = m_portions.back().get();
    made->cSign = serial;
    m_core[key] = made;
    cCoreN += 1;
    if (m_listener)
        m_listener->created(*made);
    return key;
}

// Makes a portion the domain owns but does not register: it gets no serial here, no m_core entry
// and no listener call, so portion() cannot find it.
Matter* Domain::makeMatter(const std::string& name, double mass, double temp)
{
    m_portions.push_back(std::make_unique<Matter>(name, mass, temp, *this));
    return m_portions.back().get();
}

Model* Domain::keep(std::unique_ptr<Model> model)
{
    m_models.push_back(std::move(model));
    return m_models.back().get();
}

// An unknown kind, or a device without a group, returns null before anything is stored. Reusing a
// name points its m_box entry at the new model, while the earlier one stays owned by m_models.
Model* Domain::cCreate(const std::string& name, const std::string& kind, Group* group, const std::string& type)
{
    std::unique_ptr<Model> made;
    if (kind == "cDevice") {
        if (!group)
            return nullptr;
        made = std::make_unique<Device>(*group, type, *this);
    } else if (kind == "cHeater" || kind == "cTube" || kind == "cStructure" || kind == "cTripod") {
        made = std::make_unique<Model>();
        made->cType = type;
    } else if (kind == "cGroup") {
        made = std::make_unique<Group>(*this);
    } else {
        return nullptr;
    }
    if (kind != "cGroup")
        made->cKind = kind;
    made->cName = name;
    Model* model = made.get();
    m_models.push_back(std::move(made));
    auto entry = std::find_if(m_box.begin(), m_box.end(), [&](const auto& e) { return e.first == name; });
    if (entry != m_box.end())
        entry->second = model;
    else
        m_box.emplace_back(name, model);
    return model;
}

void Domain::cExist()
{
    // Index by index: a step may add models.
    for (size_t i = 0; i < m_box.size(); ++i) {
        if (m_box[i].second)
            m_box[i].second->cExist();
    }
    // The counter rises even while autoReclaim is off, because the increment is evaluated first.
    if (++m_steps % kReclaimInterval == 0 && autoReclaim)
        reclaim();
}

// Frees portions that are dead, unpinned and held by no group. The held set is gathered first,
// since a dead portion may still be referred to by a group.
void Domain::reclaim()
{
    std::unordered_set<const Matter*> held;
    for (const std::unique_ptr<Model>& model : m_models) {
        if (auto* group = dynamic_cast<const Group*>(model.get()))
            group->forEachHeld([&](const Matter* m) { held.insert(m); });
    }
    auto reclaimable = [&](const std::unique_ptr<Matter>& m) { return !m->cLife && !m->pins && !held.count(m.get()); };
    for (const std::unique_ptr<Matter>& m : m_portions) {
        // The listener is called before the pins are tested, so a pin it drops here no longer
        // keeps this portion.
        if (m_listener && !m->cLife && !held.count(m.get()))
            m_listener->unheld(*m);
        if (!reclaimable(m))
            continue;
        // The lookup entry must go before the portion is destroyed, or m_core would keep a
        // dangling pointer. An entry that points to another portion is left alone.
        auto entry = m_core.find(m->key());
        if (entry != m_core.end() && (!entry->second || entry->second == m.get()))
            m_core.erase(entry);
    }
    std::erase_if(m_portions, reclaimable);
}

// The key stays in the map with a null value, so a second call returns early and the listener
// hears of a removal once.
void Domain::cRemove(const std::string& key)
{
    auto found = m_core.find(key);
    if (found == m_core.end() || !found->second)
        return;
    found->second->cLife = false;
    found->second = nullptr;
    if (m_listener)
        m_listener->removed(key);
}

void Domain::cRemove2(const std::string& key)
{
    auto entry = std::find_if(m_box.begin(), m_box.end(), [&](const auto& e) { return e.first == key; });
    if (entry == m_box.end() || !entry->second)
        return;
    entry->second->cLife = false;
    // The slot is emptied rather than erased, so the indexes of the walk in cExist() do not shift.
    entry->second = nullptr;
}

std::optional<double> Domain::cData(const Model& model, const std::string& field) const
{
    const DeviceKind* kind = m_database->device(model.cType);
    if (!kind)
        return std::nullopt;
    if (field == "Vol")
        return kind->Vol;
    if (field == "MaxTemp")
        return kind->MaxTemp;
    return std::nullopt;
}

void Domain::cNoteFml(const std::string& id, const std::string& viewId)
{
    cFmlBoxIdD = viewId;
    cFmlBoxId = id;
}

Matter* Domain::portion(const std::string& key) const
{
    auto found = m_core.find(key);
    return found == m_core.end() ? nullptr : found->second;
}

Model* Domain::model(const std::string& name) const
{
    auto entry = std::find_if(m_box.begin(), m_box.end(), [&](const auto& e) { return e.first == name; });
    return entry == m_box.end() ? nullptr : entry->second;
}

// --- Vessels

Device::Device(Group& contents, const std::string& type, Domain& domain)
    : cTemp(domain.sTemp)
    , cAtm(domain.sAtm)
    , cAtmPct(domain.sAtmPct)
    , cMt(&contents)
    , m_domain(&domain)
{
    cKind = "cDevice";
    // The type must be set before the cData() calls, which look the vessel up by it. An unknown
    // type leaves both limits NaN, and comparisons with NaN are false, so cExist() never sets
    // cIsExp for it.
    cType = type;
    contents.cDv = this;
    cMaxTemp = domain.cData(*this, "MaxTemp").value_or(std::numeric_limits<double>::quiet_NaN());
    cVol = domain.cData(*this, "Vol").value_or(std::numeric_limits<double>::quiet_NaN());
    if (domain.LabType == 1) {
        cMaxTemp = 9999999;
        if (cType != "Saver" && cType != "WSaver")
            cVol = 9999999;
    }
    // Comes last because the amount of air depends on cVol as settled above.
    cPushAtm(contents);
}

void Device::cExist()
{
    Group& g = *cMt;
    // Passed on before the early return, so that the contents of a dead vessel stop stepping too.
    g.cLife = cLife;
    if (!cLife)
        return;
    cAtm = m_domain->sAtm;
    cAtmPct = m_domain->sAtmPct;
    cInterProg(g);
    cCool();
    if (g.cMaxTemp > cMaxTemp)
        g.cIsExp = true;
}

// An open vessel has 20 units of headroom. With cVol 100 and no lid, a total of 110 still takes in
// air, and only a total above 120 plus cAppx spills. A closed vessel within cAppx of 100 is left
// as it is. Links turn a spill into a transfer, and links or a leak stop the intake of air.
void Device::cInterProg(Group& g)
{
    double open = isOpen() ? 20 : 0;
    double total = g.cGetTotalVol();
    if (total > cVol + cAppx + open) {
        if (!cLid && cType != "Dropper" && m_links.empty() && !cIsLeak)
            cOverFlow(g);
        if (!m_links.empty())
            cOverTrans(g);
        return;
    }
    if (total < cVol - cAppx) {
        if (cLid || cType == "Dropper")
            return;
    } else if (!(isOpen() && !cLid && total < cVol + 20)) {
        return;
    }
    if (m_links.empty() && !cIsLeak)
        cPushAtm(g);
}

void Device::cPushAtm(Group& g)
{
    double space = (isOpen() ? cVol + 20 : cVol) - g.cGetTotalVol();
    for (size_t k = 0; k < cAtm.size(); ++k) {
        Matter* gas = m_domain->portion(m_domain->cCreatMatter(cAtm[k], 0, cTemp));
        double share = k < cAtmPct.size() ? cAtmPct[k] : std::numeric_limits<double>::quiet_NaN();
        // The portion starts with no mass and gets it from its share of the free space: 200 free
        // at a share of 0.2 gives a volume of 40.
        gas->cFlow(space * share, Flow::VolumeToMass);
        g.cAddSub(gas, 0, false);
    }
}

void Device::cOverFlow(Group& g)
{
    double top = 0;
    for (Matter* p : g.cGetSubAt(0))
        top += p->cVol;
    // The part of the top layer that makes up the excess: a total of 130 in a vessel of 100 with
    // 60 on top gives 0.5. An empty top layer divides by zero to infinity, which the cap turns
    // into 1.
    double fraction = (g.cGetTotalVol() - cVol) / top;
    g.cPopSubAtPct(0, std::min(fraction, 1.0));
}

void Device::cOverTrans(Group& g)
{
    double linked = 0;
    for (Device* link : m_links)
        linked += link->cMt->cGetTotalVol();
    double own = g.cGetTotalVol();
    double n = double(m_links.size());
    for (Device* link : m_links) {
        // A linked vessel takes gas only while it is more than 20 below this one.
        if (!(link->cMt->cGetTotalVol() + 20 < g.cGetTotalVol()))
            continue;
        // Aims at the mean volume of the linked vessels. With cVol 100, own 150 and one link at
        // 90, the mean is 120 and x is 1 - 20/50 = 0.6. A mean below cVol would give more than 1,
        // hence the cap. The caller guarantees a total above cVol, which keeps the divisor
        // positive.
        double x = 1 - ((linked + own) / (n + 1) - cVol) / (g.cGetTotalVol() - cVol);
        cTrans(g.cPopSubAtPct(0, std::min(x, 1.0)));
    }
}

void Device::cTrans(const std::vector<PoppedPortion>& records)
{
    for (Device* link : m_links) {
        Group& target = *link->cMt;
        for (const PoppedPortion& record : records) {
            if (record.portion->cState != kGas)
                continue;
            auto found = std::find_if(target.stack().begin(), target.stack().end(),
                [&](Matter* p) { return p->cName == record.portion->cName; });
            if (found != target.stack().end()) {
                Matter* q = *found;
                // The arriving gas mixes in: the mass-weighted mean temperature, which cools
                // the receiver when the gas is colder.
                q->cTemp += (record.temperature - q->cTemp) / (q->cMass / record.mass + 1);
                // Runs after the temperature is mixed, which needs the mass from before the
                // arrival. A negative volume flows in.
                q->cFlow(-record.volume, Flow::Volume);
                continue;
            }
            Matter* made = m_domain->portion(m_domain->cCreatMatter(record.portion->cName, record.mass, record.temperature));
            target.cAddSub(made, 1);
        }
    }
}

// The deepest layer gets the full temperature and the three above it less: 500 becomes 500, 400,
// 200 and 100 going up.
void Device::cHeat(double temperature)
{
    static constexpr double kShares[] = { 1, 0.8, 0.4, 0.2 };
    for (size_t i = 0; i < 4; ++i) {
        // Only the layers that exist: depth -1 would name the first liquid, and a shallow
        // vessel's water would be drawn toward a fraction of the heater's temperature.
        double depth = cMt->cGetMaxDepth() - double(i);
        if (depth >= 0)
            cMt->cHeat(temperature * kShares[i], depth);
    }
}

void Device::cCool()
{
    // The bound is exclusive, so the deepest layer is not cooled.
    for (double d = 0; d < cMt->cGetMaxDepth(); ++d)
        cMt->cHeat(cTemp, d);
}

// The returned index fits cDisLink() only until an earlier link is erased, which shifts the later
// ones down.
size_t Device::cLink(Device* other)
{
    m_links.push_back(other);
    return m_links.size() - 1;
}

bool Device::cHasLink(const Device* other) const
{
    return std::find(m_links.begin(), m_links.end(), other) != m_links.end();
}

void Device::cDisLink(double index)
{
    if (m_links.empty())
        return;
    // Tested as a double before the conversion to long. NaN or an index out of range drops the
    // newest link instead.
    if (std::isnan(index) || index >= double(m_links.size()) || index < 0) {
        m_links.pop_back();
        return;
    }
    m_links.erase(m_links.begin() + long(index));
}

} // namespace lab

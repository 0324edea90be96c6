#pragma once

#include "app/CoreScript/model/ChemicalDatabase.h"

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lab {

class Domain;
class Group;
class Device;

// The flows a portion takes by kind; any other kind names a field.
enum class Flow { Mass, Volume, VolumeToMass, Energy };

// One portion of one substance inside one vessel. Phase changes never change a portion's own
// state: they hand mass to a portion of the same substance in the new state.
struct Matter {
    Matter(const std::string& name, double mass, double temp, Domain& domain);

    void cInit(const std::string& name, double mass, double temp);
    void cExist(Group& group);
    // Mass ("cMass", millimoles), volume ("cVol", "cVoltoMass"), energy ("cEng"), or any
    // named field, which then re-derives the state.
    void cFlow(double value, const std::string& kind);
    void cFlow(double value, Flow kind);
    void cPreFlow(double amount, const std::string& kind, Matter* other, double target = 0);
    void cInitState();
    void cSetState();
    void cDie();
    std::string cAllReturn() const;
    std::string key() const { return cName + "_" + cSign; }
    void cDoPrec(bool on, double colour);
    void cDoMist(bool on, double colour);
    void cDoBubble(bool on) { cBubbleD = on; }
    void cBeBubble(double rate);
    // A field by name: the numeric and Boolean fields, then the ones set from outside.
    std::optional<double> field(const std::string& name) const;
    void setField(const std::string& name, double value);

    bool cLife = true;
    bool cNew = false;
    Group* cG = nullptr;
    Domain* cFather = nullptr;
    std::string cName;
    std::string cRName;
    std::string cSign;
    double cNumber = 0;
    double cMm = 0, cMass = 0, cVol = 0, cDensity = 0, cBp = 0, cMp = 0, cSolu = 0;
    bool cIsSolu = false;
    double cDisHeat = 0, cH_C = 0, cH_R = 0.001, cTemp = 0;
    int cState = 0, cStateInit = 0;
    double cPower = 0, cEva = 0, cMol = 0, cMolar = 0;
    double cKH = 0, cKOH = 0, cMH = 0, cMOH = 0;
    double cColor = 0, cSoluColor = 0, cAlp4 = 0, cAlp = 0, cAlp2 = 1, cPtn1 = 1, cPtn2 = 1;
    double cDepth = 0;
    bool cIsSurf = false;
    double cAppx = 1e-07;
    bool cIsMix = false, cMix = false;
    bool cBubbleD = false;
    double cBubbleT = 0;
    bool cPrec = false;
    double cPrecColor = 0;
    bool cMist = false;
    double cMistColor = 0;
    bool cSmokeD = false;
    bool cIsIgn = false;
    double cIgnCol = 0, cIgnAlp = 0;
    std::map<std::string, double> extraFields;
    // Holders outside the model (script objects, views) that keep a dead portion from being
    // reclaimed.
    uint32_t pins = 0;

private:
    // The substance record, looked up again while there is none.
    const SubstanceRecord* record();
    const SubstanceRecord* m_record = nullptr;

    void cScanLife();
    void cReAtt();
    void cTransform(bool atOwnPlace, int toState);
    void cEvp(double amount);
};

// A reaction step: the reactant portions and their coefficients, the products, speed, heat
// and effect.
struct Reaction {
    Reaction(Matter* first, Matter* second, const ReactionRecord& record, const std::string& id);

    std::array<Matter*, 2> cS {};
    std::array<double, 2> cN {};
    std::vector<std::string> cSP;
    std::vector<double> cNP;
    double cSpeed = 0, cHR = 0;
    std::string cId, cTp;
    bool cExp = false, cGExp = false, cDet = false, cLDet = false, cIgn = false, cE1 = false, cEle = false, cBB = false;
    double cIgnCol = 0, cIgnAlp = 0;
};

// Every bench model the domain steps: vessels, their contents and the minimal models of
// heaters, stands, tripods and tubes.
class Model {
public:
    virtual ~Model() = default;
    virtual void cExist() {}
    std::string cName;
    std::string cKind;
    std::string cType;
    double cNumber = 0;
    bool cLife = true;
};

// A record of what cPopSubAtPct took from one portion.
struct PoppedPortion {
    Matter* portion;
    double volume, temperature, mass;
};

// The contents of one vessel: a stack of portions from top (index 0) to bottom.
class Group : public Model {
public:
    explicit Group(Domain& domain);

    void cExist() override;
    void cAddSub(Matter* portion, double position, bool isNew = false);
    void cAddSubAll();
    void cClear();
    void cMix(bool on);
    void cStopMix() { cIsMix = false; }

    const std::vector<Matter*>& cG() const { return cStackShow; }
    const std::vector<Matter*>& stack() const { return cStack; }
    // Every portion this contents holds: its stack, the stack last shown and the pending ones.
    template <typename Visit> void forEachHeld(Visit visit) const
    {
        for (Matter* m : cStack)
            visit(m);
        for (Matter* m : cStackShow)
            visit(m);
        for (const auto& pending : cAddSubList)
            visit(pending.second);
    }
    double cGetTotalVol() const { return cTotalVol; }
    double cGetTotalMVol() const { return cTotalMVol; }
    double cGetTotalLVol() const { return cTotalLVol; }
    double cGetTemp() const;
    double cGetMaxDepth() const;
    double cGetNumberDepth(double depth) const;
    std::vector<Matter*> cGetSubAt(double depth) const;
    Matter* cGetWater() const;
    double cGetWaterMass() const;
    bool cHasSub(const std::string& name) const;
    double cGetSolVol() const;
    double cGetpH() const;
    // The label text of a field of the portion at the index; nullopt for a missing portion
    // or field.
    std::optional<std::string> cShow(size_t index, const std::string& field) const;
    void cPopSubAt(double depth, double volume);
    void cPopLiquid(double volume);
    std::vector<PoppedPortion> cPopSubAtPct(double depth, double fraction);
    void cHeat(double temperature, double depth);
    void Dispose(const std::string& key);

    Domain* cFather;
    Device* cDv = nullptr;
    double cAppx = 0.001;
    double cTotalVol = 0, cTotalMVol, cTotalLVol;
    double cMaxTemp = 0;
    bool cIsMix = false;
    double cMixSpeed = 1;
    bool cIsPour = false, cFire = false;
    double cBurnEng = 0;
    bool cIsExp = false, cIsGExp = false, cIsEle = false, cIsBB = false, cIsE1 = false, cIsDet = false, cIsLDet = false;
    double time() const { return m_time; }

private:
    friend struct Matter;
    void cScan();
    void cScanSubList();
    void cMerge();
    void cCombine();
    void cSweep();
    void cRemove(size_t index);
    void cQueue();
    void cSetDepth();
    void cProgMatter();
    Matter* firstAtDepth(double depth) const;
    void cHeatSub(Matter& portion, double temperature);
    void cTryHeat(Matter& a, Matter& b);
    void cTryDis(Matter& a, Matter& b);
    void cDis(Matter& portion);
    double cSoluMass(const Matter& portion) const;
    bool cTryDil(Matter& portion);
    void cDil(Matter& portion);
    bool cTryDic(Matter& portion);
    bool cTryReact(Matter& a, Matter& b);
    void cReact(const Reaction& reaction);
    bool cPreFml(const std::string& id) const;

    std::vector<Matter*> cStack;
    std::vector<Matter*> cStackShow;
    std::vector<std::pair<double, Matter*>> cAddSubList;
    double m_time = 0;
    std::map<std::string, double> m_fmlBox;
};

class Device : public Model {
public:
    Device(Group& contents, const std::string& type, Domain& domain);

    void cExist() override;
    double cGetTemp() const { return cMt->cGetTemp(); }
    double cGetpH() const { return cMt->cGetpH(); }
    void cMix(bool on) { cMt->cMix(on); }
    void cClear() { cMt->cClear(); }
    void cContain(Group& contents) { cMt = &contents; }
    void cHeat(double temperature);
    void cCool();
    size_t cLink(Device* other);
    bool cHasLink(const Device* other) const;
    void cDisLink(double index);
    const std::vector<Device*>& links() const { return m_links; }

    double cTemp;
    double cVol = 0, cMaxTemp = 0;
    double cAppx = 10;
    std::vector<std::string> cAtm;
    std::vector<double> cAtmPct;
    Group* cMt;
    bool cLid = false, cIsLeak = false;
    // The view's identifier for formula notices, when a view shows this vessel.
    std::optional<std::string> viewId;

private:
    bool isOpen() const { return cType == "Watch" || cType == "Bowl"; }
    void cInterProg(Group& contents);
    void cPushAtm(Group& contents);
    void cOverFlow(Group& contents);
    void cOverTrans(Group& contents);
    void cTrans(const std::vector<PoppedPortion>& records);

    Domain* m_domain;
    std::vector<Device*> m_links;
};

// The laboratory's world: portions by key, bench models by name, the settings, and the
// reaction waiting to be shown.
class Domain {
public:
    Domain(ChemicalDatabase& database, double labType = 0);

    std::string cCreatMatter(const std::string& name, double mass, double temp);
    // A portion owned by the domain but not registered under a key (a portion made directly
    // rather than by the factory).
    Matter* makeMatter(const std::string& name, double mass, double temp);
    // A model made outside cCreate, owned by the domain for its life but neither named nor
    // stepped.
    Model* keep(std::unique_ptr<Model> model);
    // Makes and registers a model by kind; null for an unknown kind.
    Model* cCreate(const std::string& name, const std::string& kind, Group* group = nullptr, const std::string& type = "");
    void cExist();
    void cRemove(const std::string& key);
    void cRemove2(const std::string& key);
    std::optional<double> cData(const Model& model, const std::string& field) const;
    void cNoteFml(const std::string& id, const std::string& viewId);

    Matter* portion(const std::string& key) const;
    Model* model(const std::string& name) const;
    // Frees the dead portions that no stack, pending insertion or pin holds any more; their
    // keys leave the registry. The step runs it every few dozen steps unless autoReclaim is
    // off (a holder of the domain then runs it itself).
    void reclaim();
    bool autoReclaim = true;

    // What holders outside the model hear of: a portion made by the factory, a key removed from
    // the registry, and a dead portion that the model itself no longer holds (only pins keep
    // it then). Each is called while the portion is still valid.
    struct Listener {
        virtual ~Listener() = default;
        virtual void created(Matter&) {}
        virtual void removed(const std::string&) {}
        virtual void unheld(Matter&) {}
    };
    void setListener(Listener* listener) { m_listener = listener; }
    ChemicalDatabase& cDbs() const { return *m_database; }
    size_t portionCount() const { return m_portions.size(); }

    double cCoreN = 0;
    std::string cFmlBoxId;
    std::optional<std::string> cFmlBoxIdD;
    double cSpeed = 1;
    double sTemp = 25;
    std::vector<std::string> sAtm { "O2" };
    std::vector<double> sAtmPct { 1 };
    double sAtmN = 1;
    double sFilter = 1e-05;
    double sIgnTemp = 900, sFrzTemp = -100;
    double LabType;

private:
    static constexpr uint32_t kReclaimInterval = 64;

    ChemicalDatabase* m_database;
    Listener* m_listener = nullptr;
    uint32_t m_steps = 0;
    std::vector<std::unique_ptr<Matter>> m_portions;
    std::map<std::string, Matter*> m_core;
    std::vector<std::unique_ptr<Model>> m_models;
    std::vector<std::pair<std::string, Model*>> m_box;
    std::vector<std::unique_ptr<Group>> m_groups;
};

} // namespace lab

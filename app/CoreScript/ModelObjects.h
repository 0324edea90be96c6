#pragma once

// The script objects of the laboratory's model over the plain C++ model (app/CoreScript/model).
//
// Ownership: a cDomain script object owns its World (the chemical database and the C++ domain
// with every portion and model) through a shared pointer; each portion, contents and vessel
// script object holds the same shared pointer and a plain pointer to its C++ object, so the
// World lives until the last of them is gone, whatever order the collector finalizes them in.
// No C++ object points into managed memory: the way back from a C++ object to its script
// object is an index into the domain's arrays `_matters` and `_models` (declared slots, so the
// collector sees them). A portion's script object pins its C++ portion; once the model no
// longer holds a dead portion the domain drops it from `_matters`, and when the script object
// is collected its destructor releases the pin, so that the next reclaim frees the portion.

#include "app/CoreScript/model/LabModel.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/PlainObject.h"
#include "vm/library/Dictionary/DictionaryNatives.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace lab::script {

// The C++ model of one cDomain and what its script side has not yet heard of.
struct World final : Domain::Listener {
    World()
        : domain(database)
    {
        domain.setListener(this);
        domain.autoReclaim = false;
    }
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    void created(Matter& made) override { fresh.push_back(&made); }
    void removed(const std::string& key) override { removedKeys.push_back(key); }
    void unheld(Matter& portion) override
    {
        auto found = matterIndex.find(&portion);
        if (found == matterIndex.end())
            return;
        released.emplace_back(found->second, portion.key());
        matterIndex.erase(found);
    }

    ChemicalDatabase database;
    Domain domain;
    // Index in `_matters` of each portion that has a script object held there.
    std::unordered_map<const Matter*, uint32_t> matterIndex;
    std::vector<uint32_t> freeMatterIndexes;
    // Index in `_models` of each contents and vessel that has a script object.
    std::unordered_map<const Model*, uint32_t> modelIndex;
    // Since the script side last caught up: portions made by the factory (valid until the
    // next reclaim, which runs only after catching up), keys removed, portions released.
    std::vector<Matter*> fresh;
    std::vector<std::string> removedKeys;
    std::vector<std::pair<uint32_t, std::string>> released;
    uint32_t steps = 0;
};

class DomainObject : public pondrak::PlainObject {
public:
    using PlainObject::PlainObject;
    std::shared_ptr<World> world;
};

class DomainClass : public pondrak::ClassClosure {
public:
    using ClassClosure::ClassClosure;
    static pondrak::ClassClosure* createClassClosure(pondrak::VTable* cvtable);
};

class MatterObject : public pondrak::DictionaryObject {
public:
    using DictionaryObject::DictionaryObject;
    ~MatterObject() override { bind(nullptr, nullptr); }
    // Holds the portion (pinned) and the world it lives in, in place of any earlier one.
    void bind(std::shared_ptr<World> owner, Matter* portion)
    {
        if (matter)
            --matter->pins;
        matter = portion;
        if (matter)
            ++matter->pins;
        world = std::move(owner);
    }
    std::shared_ptr<World> world;
    Matter* matter = nullptr;
};

class MatterClass : public pondrak::ClassClosure {
public:
    using ClassClosure::ClassClosure;
    static pondrak::ClassClosure* createClassClosure(pondrak::VTable* cvtable);
};

// Contents and vessels live as long as their domain: no pin is needed.
class GroupObject : public pondrak::PlainObject {
public:
    using PlainObject::PlainObject;
    std::shared_ptr<World> world;
    Group* group = nullptr;
};

class GroupClass : public pondrak::ClassClosure {
public:
    using ClassClosure::ClassClosure;
    static pondrak::ClassClosure* createClassClosure(pondrak::VTable* cvtable);
};

class DeviceObject : public pondrak::PlainObject {
public:
    using PlainObject::PlainObject;
    std::shared_ptr<World> world;
    Device* device = nullptr;
};

class DeviceClass : public pondrak::ClassClosure {
public:
    using ClassClosure::ClassClosure;
    static pondrak::ClassClosure* createClassClosure(pondrak::VTable* cvtable);
};

} // namespace lab::script

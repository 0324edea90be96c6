#pragma once

// What the application classes' compiled methods share: tables of native states kept by a
// private field, UTF-8 strings (the fields themselves are read through vm/library/ScriptFields.h).

#include "vm/core/AvmCore.h"
#include "vm/core/ScriptObject.h"
#include "vm/core/String.h"
#include "vm/core/Traits.h"
#include "vm/library/ScriptFields.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace api::display {
class BitmapDataObject;
}

namespace pondrak {
class ArrayObject;
}

namespace pondrak::playerlib {

class ClassMaker;

// The icon classes (IconsCompiled.cpp). The bitmap an icon's list element stands for: a
// BitmapData with pixels, or a Bitmap's; ArgumentError 2005 for anything else.
api::display::BitmapDataObject* iconBitmapOf(Atom element, MethodEnv* env);
// The checks of a list of icon bitmaps before the platform is told anything: a null list
// (TypeError 2007 naming "bitmaps"), 2^29 - 1 elements or more (3670), an element that is no
// bitmap (2005).
void checkIconBitmaps(ArrayObject* bitmaps, MethodEnv* env);
void makeIconClasses(ClassMaker& maker);

// The native states of a class's script objects, each found by the number the object keeps in
// a private int field. The table is the process's; a state lives until it is taken out.
template <typename State> class NativeStateTable {
public:
    explicit NativeStateTable(const char* field)
        : m_field(field)
    {
    }
    // The object's state, or null (none given, or taken out).
    State* find(ScriptObject* object) const
    {
        auto found = m_states.find(idOf(object));
        return found == m_states.end() ? nullptr : found->second.get();
    }
    void add(ScriptObject* object, std::unique_ptr<State> state)
    {
        int32_t id = m_nextId++;
        m_states[id] = std::move(state);
        setPrivateField(object, m_field, AvmCore::intToAtom(id));
    }
    // The object's state out of the table (null when it has none); the object keeps no number.
    std::unique_ptr<State> take(ScriptObject* object)
    {
        auto found = m_states.find(idOf(object));
        if (found == m_states.end())
            return nullptr;
        std::unique_ptr<State> state = std::move(found->second);
        m_states.erase(found);
        setPrivateField(object, m_field, AvmCore::intToAtom(0));
        return state;
    }
    // Each state with its number, in the order they were added.
    std::vector<std::pair<int32_t, State*>> inOrder() const
    {
        std::vector<std::pair<int32_t, State*>> states;
        for (const auto& [id, state] : m_states)
            states.emplace_back(id, state.get());
        std::sort(states.begin(), states.end());
        return states;
    }

private:
    int32_t idOf(ScriptObject* object) const
    {
        Atom id = privateField(object, m_field);
        return atomKind(id) == kIntptrType ? int32_t(atomGetIntptr(id)) : 0;
    }

    const char* m_field;
    std::unordered_map<int32_t, std::unique_ptr<State>> m_states;
    // Numbers start at 1: 0 stands for none.
    int32_t m_nextId { 1 };
};

inline String* utf8(AvmCore* core, const std::string& text)
{
    return String::createUTF8(core, reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()));
}

inline Atom stringOrNull(AvmCore* core, const std::optional<std::string>& text)
{
    return text ? utf8(core, *text)->toAtom() : nullStringAtom;
}

} // namespace pondrak::playerlib

#pragma once

// Calls into the laboratory's script classes by name from a benchmark, on the thread that runs
// the player: properties read and written, methods called, classes constructed, dictionary
// entries read. Atoms live on the stack only, where the collector's scans find them.

#include "player/script/PlayerAvmCore.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/ScriptObject.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"

#include <initializer_list>
#include <string>

namespace labbench {

struct Script {
    player::PlayerAvmCore* core;

    pondrak::Atom get(pondrak::Atom object, const char* name)
    {
        return core->toplevel()->getPublicProperty(object, core->internStringLatin1(name));
    }
    void set(pondrak::Atom object, const char* name, pondrak::Atom value)
    {
        core->toplevel()->setPublicProperty(object, core->internStringLatin1(name), value);
    }
    pondrak::Atom str(const std::string& value)
    {
        return core->newStringUTF8(reinterpret_cast<const uint8_t*>(value.data()), int32_t(value.size()))->toAtom();
    }
    pondrak::Atom num(double value) { return core->doubleToAtom(value); }
    pondrak::Atom call(pondrak::Atom object, const char* name, std::initializer_list<pondrak::Atom> arguments = {})
    {
        pondrak::Atom argv[8] = { object };
        int32_t argc = 0;
        for (pondrak::Atom argument : arguments)
            argv[++argc] = argument;
        return core->toplevel()->callFunction(get(object, name), argc, argv);
    }
    pondrak::Atom construct(pondrak::Atom cls, std::initializer_list<pondrak::Atom> arguments)
    {
        pondrak::Atom argv[8] = { pondrak::nullObjectAtom };
        int32_t argc = 0;
        for (pondrak::Atom argument : arguments)
            argv[++argc] = argument;
        return static_cast<pondrak::ClassClosure*>(pondrak::atomToScriptObject(cls))->construct(argc, argv);
    }
    // The dictionary's (or object's) entry under the key.
    pondrak::Atom entry(pondrak::Atom dictionary, const std::string& key)
    {
        pondrak::String* text = core->newStringUTF8(reinterpret_cast<const uint8_t*>(key.data()), int32_t(key.size()));
        return pondrak::atomToScriptObject(dictionary)->getAtomProperty(core->internString(text)->toAtom());
    }
    pondrak::Atom entry(pondrak::Atom dictionary, pondrak::Atom key)
    {
        return pondrak::atomToScriptObject(dictionary)->getAtomProperty(core->internString(core->atomToString(key))->toAtom());
    }
    pondrak::Atom newArray()
    {
        pondrak::Atom argv[1] = { pondrak::nullObjectAtom };
        return core->toplevel()->builtinClass(pondrak::BuiltinClassId::Array)->construct(0, argv);
    }
};

} // namespace labbench

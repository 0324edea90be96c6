#pragma once

// A player whose library classes tests use as scripts do: made through their class objects,
// their members called and read by name, their errors caught by number.

#include "api/display/EventSystem.h"
#include "player/tests/ScriptPlayerTest.h"
#include "vm/core/Multiname.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/library/Vector/VectorNatives.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <string>

namespace player::testing {

class ScriptCallTest : public ScriptPlayerTest {
public:
    using Atom = pondrak::Atom;

    // Runs work as a script entry; the error's number, 0 when it completed.
    int32_t errorOf(const std::function<void()>& work)
    {
        pondrak::embed::Report report = core->runNative(work);
        lastMessage = report.message;
        return report.completed() ? 0 : (report.errorNumber ? report.errorNumber : -1);
    }
    // The following run within a script entry.
    Atom text(const char* value)
    {
        if (!value)
            return pondrak::nullObjectAtom;
        return pondrak::String::createUTF8(core, reinterpret_cast<const uint8_t*>(value), int32_t(std::strlen(value)))->toAtom();
    }
    // The arguments after the receiver slot, in an array: a throw skips the destructors of
    // what the entry made, so nothing here owns memory. Room for eleven arguments (the filter
    // constructors take up to eleven); more is a fault of the test, reported rather than
    // written past the array.
    struct Arguments {
        Atom values[12];
        int32_t count;
    };
    static Arguments arguments(Atom receiver, std::initializer_list<Atom> list)
    {
        Arguments made { { receiver }, int32_t(list.size()) };
        if (list.size() >= std::size(made.values)) {
            ADD_FAILURE() << "a call of " << list.size() << " arguments";
            made.count = 0;
            return made;
        }
        std::copy(list.begin(), list.end(), made.values + 1);
        return made;
    }
    Atom make(api::display::ApiClass kind, std::initializer_list<Atom> list)
    {
        Arguments argv = arguments(pondrak::nullObjectAtom, list);
        return core->events().apiClass(kind)->construct(argv.count, argv.values);
    }
    // A Vector.<kind> holding the values.
    Atom vectorOf(api::display::ApiClass kind, std::initializer_list<Atom> items)
    {
        auto* vectors = static_cast<pondrak::VectorClass*>(core->toplevel()->builtinClass(pondrak::BuiltinClassId::Vector));
        pondrak::ClassClosure* typed = vectors->typedClass(core->events().apiClass(kind));
        Atom argv[1] = { typed->toAtom() };
        auto* list = static_cast<pondrak::ObjectVectorObject*>(api::display::objectOfAtom(typed->construct(0, argv)));
        for (Atom item : items)
            list->setUintProperty(list->get_length(), item);
        return list->toAtom();
    }
    pondrak::Multiname nameOf(const char* name) { return pondrak::Multiname(core->findPublicNamespace(), core->internStringLatin1(name)); }
    Atom call(Atom object, const char* method, std::initializer_list<Atom> list = {})
    {
        Arguments argv = arguments(object, list);
        Atom function = get(object, method);
        return core->toplevel()->callFunction(function, argv.count, argv.values);
    }
    Atom callStatic(api::display::ApiClass kind, const char* method, std::initializer_list<Atom> list = {})
    {
        return call(core->events().apiClass(kind)->toAtom(), method, list);
    }
    Atom get(Atom object, const char* property)
    {
        pondrak::Toplevel* toplevel = core->toplevel();
        return toplevel->getProperty(object, nameOf(property), toplevel->vtableOf(object));
    }
    void set(Atom object, const char* property, Atom value)
    {
        pondrak::Toplevel* toplevel = core->toplevel();
        toplevel->setProperty(object, nameOf(property), value, toplevel->vtableOf(object));
    }
    std::string string(Atom value)
    {
        pondrak::String* s = core->atomToStringOrNull(value);
        return s ? PlayerAvmCore::utf8(s) : std::string("null");
    }
    double number(Atom value) { return core->atomToNumber(value); }
    bool boolean(Atom value) { return core->atomToBoolean(value); }

    std::string lastMessage;
};

} // namespace player::testing

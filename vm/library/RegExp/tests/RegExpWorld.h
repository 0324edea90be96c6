#pragma once

// A core with the core library whose RegExp and String class objects are made over their
// own dispatch tables and entered in the toplevel's builtin class table, so that their
// natives run without the library's initializers (not all are built). The toplevel's
// Array class is Object's until Array is built: the natives' result arrays are then plain
// objects whose elements the tests read by index.

#include "vm/library/tests/LibraryTestCore.h"

#include "abc/corelib.h"
#include "tests/support/EnteredCore.h"
#include "vm/core/BuiltinClasses.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/PoolObject.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/core/VTable.h"
#include "vm/library/CoreLibrary.h"
#include "vm/library/RegExp/RegExpNatives.h"

#include <memory>
#include <vector>

namespace pondrak::test {

// The core, its toplevel and the two class objects; shared by the tests and the fuzz target.
struct RegExpWorld {
    // False when the library does not load.
    bool init()
    {
        core = world.core;
        if (core->initBuiltinPool().has_value())
            return false;
        pool = core->builtinPool();
        toplevel = core->initToplevel(BuiltinInitialization::None);
        if (!toplevel)
            return false;
        core->setDebugger(&debugger);
        regexpClass = static_cast<RegExpClass*>(makeClass(corelib::classIndex_RegExp, RegExpClass::createClassClosure));
        stringClass = static_cast<StringClass*>(makeClass(corelib::classIndex_String, StringClass::createClassClosure));
        toplevel->builtinClasses()->setClassIfEmpty(BuiltinClassId::RegExp, regexpClass);
        toplevel->builtinClasses()->setClassIfEmpty(BuiltinClassId::String, stringClass);
        toplevel->builtinClasses()->setClassIfEmpty(BuiltinClassId::Array, toplevel->objectClass());
        AvmCore::setThreadToplevel(toplevel);
        return true;
    }
    void finish()
    {
        AvmCore::setThreadToplevel(nullptr);
        core->setDebugger(nullptr);
    }

    ClassClosure* makeClass(uint32_t classIndex, ClassClosure* (*create)(VTable*))
    {
        ToplevelTables& tables = toplevel->tables();
        auto instances = std::make_unique<VTable>(pool->instances[classIndex], tables.objectInstances.get(), toplevel);
        auto classTable = std::make_unique<VTable>(pool->classes[classIndex], tables.classInstances.get(), toplevel);
        classTable->setInstanceTable(instances.get());
        ClassClosure* made = create(classTable.get());
        made->incrementRef();
        m_tables.push_back(std::move(instances));
        m_tables.push_back(std::move(classTable));
        return made;
    }

    String* str(const char* utf8Text) { return core->newStringUTF8(reinterpret_cast<const uint8_t*>(utf8Text)); }
    Atom strAtom(const char* utf8Text) { return str(utf8Text)->toAtom(); }

    RegExpObject* regexp(const char* source, const char* flags)
    {
        Atom argv[3] = { nullObjectAtom, strAtom(source), flags ? strAtom(flags) : undefinedAtom };
        return static_cast<RegExpObject*>(atomToScriptObject(regexpClass->construct(2, argv)));
    }

    EnteredCore<TestLibraryCore> world;
    TestLibraryCore* core { nullptr };
    PoolObject* pool { nullptr };
    LibraryToplevel* toplevel { nullptr };
    SilentDebugger debugger;
    RegExpClass* regexpClass { nullptr };
    StringClass* stringClass { nullptr };

private:
    std::vector<std::unique_ptr<VTable>> m_tables;
};

} // namespace pondrak::test

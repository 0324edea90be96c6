#pragma once

// A core with the core library and a toplevel, and the helpers the serialisation tests share:
// values written to bytes and bytes read back, each under an exception frame that reports the
// number of the error raised.

#include "vm/library/tests/LibraryTestCore.h"

#include "tests/support/EnteredCore.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/Exception.h"
#include "vm/core/ScriptObject.h"
#include "vm/core/String.h"
#include "vm/library/Array/ArrayNatives.h"
#include "vm/library/CoreClasses.h"
#include "vm/library/CoreLibrary.h"
#include "vm/library/Errors/ErrorNatives.h"
#include "vm/library/Serialization/DataStream.h"
#include "vm/library/Serialization/ObjectSerializer.h"

#include <gtest/gtest.h>

#include <csetjmp>
#include <string>
#include <vector>

namespace pondrak::test {

class SerializationFixture : public ::testing::Test {
public:
    void SetUp() override
    {
        core = world.core;
        core->setDebugger(&debugger);
        ASSERT_FALSE(core->initBuiltinPool().has_value());
        toplevel = core->initToplevel(BuiltinInitialization::None);
        ASSERT_NE(toplevel, nullptr);
        AvmCore::setThreadToplevel(toplevel);
        // Without the builtin initializers the errors of glimt.errors have no class objects:
        // they are raised as Errors with their numbers.
        ClassClosure* error = toplevel->builtinClass(BuiltinClassId::Error);
        for (BuiltinClassId id : { BuiltinClassId::IOError, BuiltinClassId::MemoryError,
                 BuiltinClassId::IllegalOperationError, BuiltinClassId::EOFError })
            toplevel->builtinClasses()->setClassIfEmpty(id, error);
    }
    void TearDown() override
    {
        AvmCore::setThreadToplevel(nullptr);
        core->setDebugger(nullptr);
    }

    // The error number body raised, -1 for a thrown value that is no error, or 0. Nothing
    // with a destructor may live in body.
    template <typename Body> int32_t raised(Body body)
    {
        return errorNumberOf(core, body);
    }

    // The bytes of the value, or the error raised in error.
    std::vector<uint8_t> encode(Atom value, int32_t& error)
    {
        bytes::ByteStore store;
        serialization::ByteStoreOutput output(store);
        error = raised([&] { serialization::writeObject(toplevel, 3, output, value); });
        return std::vector<uint8_t>(store.data(), store.data() + store.length());
    }
    std::vector<uint8_t> encode(Atom value)
    {
        int32_t error = 0;
        std::vector<uint8_t> out = encode(value, error);
        EXPECT_EQ(error, 0);
        return out;
    }
    // The value of the bytes, or the error raised in error with the position reached.
    Atom decode(const std::vector<uint8_t>& data, int32_t& error, uint32_t* position = nullptr)
    {
        bytes::ByteStore store;
        store.write(data.data(), uint32_t(data.size()));
        store.setPosition(0);
        serialization::ByteStoreInput input(store);
        Atom result = undefinedAtom;
        error = raised([&] { result = serialization::readObject(toplevel, 3, input); });
        if (position)
            *position = store.position();
        return result;
    }
    Atom decode(const std::vector<uint8_t>& data)
    {
        int32_t error = 0;
        Atom value = decode(data, error);
        EXPECT_EQ(error, 0);
        return value;
    }

    Atom str(const char* text) { return core->newStringUTF8(reinterpret_cast<const uint8_t*>(text))->toAtom(); }
    Atom name(const char* text) { return core->internStringLatin1(text)->toAtom(); }
    ScriptObject* newObject() { return toplevel->builtinClass(BuiltinClassId::Object)->constructObject(); }
    ArrayObject* newArray()
    {
        return static_cast<ArrayClass*>(toplevel->builtinClass(BuiltinClassId::Array))->newArray(0);
    }
    ScriptObject* objectOf(Atom value) { return isObjectAtom(value) ? atomToScriptObject(value) : nullptr; }
    Atom get(Atom object, const char* property) { return objectOf(object)->getAtomProperty(name(property)); }
    std::string text(Atom value) { return utf8(core->atomToString(value)); }

    EnteredCore<TestLibraryCore> world;
    SilentDebugger debugger;
    TestLibraryCore* core { nullptr };
    LibraryToplevel* toplevel { nullptr };
};

// Bytes written as hexadecimal pairs, spaces ignored.
inline std::vector<uint8_t> hex(const char* text)
{
    std::vector<uint8_t> out;
    int high = -1;
    for (const char* c = text; *c; ++c) {
        int digit = *c >= '0' && *c <= '9' ? *c - '0' : *c >= 'A' && *c <= 'F' ? *c - 'A' + 10
            : *c >= 'a' && *c <= 'f'                   ? *c - 'a' + 10
                                                       : -1;
        if (digit < 0)
            continue;
        if (high < 0) {
            high = digit;
        } else {
            out.push_back(uint8_t(high << 4 | digit));
            high = -1;
        }
    }
    return out;
}

} // namespace pondrak::test

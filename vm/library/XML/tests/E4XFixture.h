#pragma once

// A core with the core library started whole, and the helpers the
// E4X tests share: parsing, printing, property paths and the error a step raised.

#include "vm/library/tests/LibraryTestCore.h"

#include "tests/support/EnteredCore.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/ApiVersions.h"
#include "vm/core/Exception.h"
#include "vm/core/MethodInfo.h"
#include "vm/core/Multiname.h"
#include "vm/core/ScriptObject.h"
#include "vm/core/String.h"
#include "vm/library/CoreLibrary.h"
#include "vm/library/Errors/ErrorNatives.h"
#include "vm/library/XML/QNameNatives.h"
#include "vm/library/XML/XMLNatives.h"
#include "vm/library/XML/tests/XmlForPython.h"

#include <gtest/gtest.h>

#include <csetjmp>
#include <string>

namespace pondrak::test {

// Runs what follows as content code: a host frame with the compatibility flags and, when a URI
// is given, that default XML namespace, at the head of the core's frame chain until the scope
// ends.
class ContentFrame : public CodeContext {
public:
    ContentFrame(AvmCore* core, uint32_t flags, const char* defaultNamespace = nullptr)
        : m_core(core)
        , m_flags(flags)
    {
        m_frame.next = core->currentMethodFrame();
        m_frame.envOrCodeContext
            = reinterpret_cast<uintptr_t>(static_cast<CodeContext*>(this)) | MethodFrame::kCodeContextBit;
        if (defaultNamespace)
            core->setDefaultXmlNamespace(&m_frame, core->internStringLatin1(defaultNamespace));
        core->setCurrentMethodFrame(&m_frame);
    }
    ~ContentFrame() { m_core->setCurrentMethodFrame(m_frame.next); }
    int32_t apiVersion() const override { return kLatestApiVersion; }
    CompatibilityFlags* compatibilityFlags() const override { return const_cast<CompatibilityFlags*>(&m_flags); }

private:
    AvmCore* m_core;
    CompatibilityFlags m_flags;
    MethodFrame m_frame;
};

class E4XTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        core = world.core;
        core->setDebugger(&debugger);
        ASSERT_FALSE(core->initBuiltinPool().has_value());
        // The library started whole: String's methods answer text-only XML.
        ASSERT_EQ(errorOf([&] { toplevel = core->initToplevel(BuiltinInitialization::Run); }), 0);
        ASSERT_NE(toplevel, nullptr);
        xmlClass = static_cast<XMLClass*>(toplevel->builtinClass(BuiltinClassId::XML));
        listClass = static_cast<XMLListClass*>(toplevel->builtinClass(BuiltinClassId::XMLList));
        qnameClass = static_cast<QNameClass*>(toplevel->builtinClass(BuiltinClassId::QName));
        ASSERT_NE(xmlClass, nullptr);
        ASSERT_NE(listClass, nullptr);
        ASSERT_NE(qnameClass, nullptr);
    }
    void TearDown() override
    {
        if (xmlClass)
            xmlClass->resetSettings();
        core->setDebugger(nullptr);
    }

    // Runs the body under an exception frame: 0, or the number of the error it raised (-1 for
    // a value that is no error). Nothing with a destructor may live in the body.
    template <typename Body> int32_t errorOf(Body body) { return errorNumberOf(core, body); }

    void keepForPython(const std::string& text) { keepXmlForPython(text); }

    Atom str(const char* text) { return core->internStringLatin1(text)->toAtom(); }
    String* interned(const std::string& text) { return core->internStringLatin1(text.c_str(), int32_t(text.size())); }

    XMLObject* parse(const char* text)
    {
        XMLObject* made = nullptr;
        int32_t error = errorOf([&] { made = xmlClass->toXML(str(text)); });
        EXPECT_EQ(error, 0) << text;
        return made;
    }

    // The markup of an XML or XMLList value, the text of anything else; "undefined" for
    // undefined.
    std::string print(Atom value)
    {
        if (value == undefinedAtom)
            return "undefined";
        if (XMLObject* xml = atomToXML(value))
            return utf8(xml->toXMLString());
        if (XMLListObject* list = atomToXMLList(value))
            return utf8(list->toXMLString());
        return utf8(core->atomToString(value));
    }

    // A name as compiled code gives it: unqualified, in the public namespace.
    Multiname compiled(const std::string& name)
    {
        if (name == "*")
            return Multiname(core->findPublicNamespace(), nullptr);
        return Multiname(core->findPublicNamespace(), interned(name));
    }

    // One step of a path: "name", "@name", "*", "@*" (x.name), "..name" (x..name), "[n]" (x[n]).
    Atom step(Atom value, const std::string& part)
    {
        ScriptObject* object = atomToScriptObject(value);
        if (part.size() > 2 && part[0] == '[')
            return object->getUintProperty(uint32_t(std::stoul(part.substr(1))));
        if (part.rfind("..", 0) == 0)
            return object->getDescendants(compiled(part.substr(2)));
        return object->getMultinameProperty(compiled(part));
    }

    // The value of a path of steps separated by "/".
    Atom path(Atom root, const std::string& steps)
    {
        Atom value = root;
        size_t start = 0;
        while (start <= steps.size()) {
            size_t end = steps.find('/', start);
            if (end == std::string::npos)
                end = steps.size();
            value = step(value, steps.substr(start, end - start));
            start = end + 1;
        }
        return value;
    }

    EnteredCore<TestLibraryCore> world;
    TestLibraryCore* core { nullptr };
    LibraryToplevel* toplevel { nullptr };
    XMLClass* xmlClass { nullptr };
    XMLListClass* listClass { nullptr };
    QNameClass* qnameClass { nullptr };
    SilentDebugger debugger;

};

} // namespace pondrak::test

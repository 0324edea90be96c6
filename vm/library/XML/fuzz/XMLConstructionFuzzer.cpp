// XML() and XMLList() on any text, through the class objects of a core that carries the core
// library, then the E4X reads, copies and prints on what was made. A text either gives a value
// or raises one of the script errors of malformed markup; nothing may crash or read out of
// bounds.
//
// Input: byte 0 holds the settings (bit 0 keep comments, bit 1 keep processing instructions,
// bit 2 keep whitespace, bit 3 prettyPrinting off, bit 4 build a list); the rest is the text
// as UTF-8.

#include "gc/EnterFrame.h"
#include "gc/GC.h"
#include "gc/GCEnterScope.h"
#include "gc/GCHeap.h"
#include "vm/core/ApiVersions.h"
#include "vm/core/Exception.h"
#include "vm/core/Multiname.h"
#include "vm/core/String.h"
#include "vm/library/CoreLibrary.h"
#include "vm/library/XML/XMLNatives.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

namespace {

using namespace pondrak;

class FuzzCore : public LibraryAvmCore {
public:
    using LibraryAvmCore::LibraryAvmCore;
    int32_t getDefaultAPI() override { return kLatestApiVersion; }
    void interrupt(Toplevel*, int32_t) override { throwAtom(undefinedAtom); }
    void stackOverflow(Toplevel*) override { throwAtom(undefinedAtom); }
};

// One heap and core with the library for the whole run: loading the library is what an input
// cost before, and no input can change it. An input reaches only the XML class's settings, which
// it sets in full, and what it makes on the heap, which a full collection takes back after it, so
// that each input starts where the one before started and a finding replays alone.
struct Engine {
    Engine()
    {
        if (!grumel::GCHeap::instance())
            grumel::GCHeap::init();
        entry = new grumel::EnterFrame();
        gc = new grumel::GC(grumel::GCHeap::instance());
        scope = new grumel::GCEnterScope(gc);
        entry->setCurrentGC(gc);
        core = new FuzzCore(gc, 0);
        if (core->initBuiltinPool())
            std::abort();
        toplevel = core->initToplevel(BuiltinInitialization::None);
        if (!toplevel)
            std::abort();
        xml = static_cast<XMLClass*>(toplevel->builtinClass(BuiltinClassId::XML));
        list = static_cast<XMLListClass*>(toplevel->builtinClass(BuiltinClassId::XMLList));
    }
    ~Engine()
    {
        delete core;
        delete scope;
        delete gc;
        delete entry;
    }
    grumel::EnterFrame* entry;
    grumel::GC* gc;
    grumel::GCEnterScope* scope;
    FuzzCore* core;
    LibraryToplevel* toplevel;
    XMLClass* xml;
    XMLListClass* list;
};

// Made before the first input, so that libFuzzer's leak check of each run does not count it,
// and taken down at exit: the leak checker does not scan the collector's memory, so the core's
// blocks held from there would otherwise be reported then.
Engine* s_engine = nullptr;

void exercise(Engine& e, Atom value)
{
    ScriptObject* object = atomToScriptObject(value);
    Multiname any(e.core->findPublicNamespace(), nullptr);
    Atom all = object->getDescendants(any);
    atomToScriptObject(all)->getMultinameProperty(any);
    if (XMLObject* xml = atomToXML(value)) {
        xml->toXMLString();
        xml->toString();
        xml->copy()->normalize();
    } else if (XMLListObject* list = atomToXMLList(value)) {
        list->toXMLString();
        list->toString();
        list->copy()->normalize();
    }
}

// Nothing with a destructor lives between arming the frame and landing in it.
void construct(Engine& e, String* text, bool asList)
{
    ExceptionFrame frame;
    frame.beginTry(e.core, ExceptionFrame::CatchAll);
    if (setjmp(frame.jumpBuffer) == 0) {
        Atom argv[2] = { undefinedAtom, text->toAtom() };
        Atom made = asList ? e.list->call(1, argv) : e.xml->call(1, argv);
        exercise(e, made);
        frame.endTry();
        return;
    }
    frame.beginCatch();
    // Only script errors may come out: an error object of the toplevel's classes.
    if (!isObjectAtom(e.core->pendingException()->atom)) {
        std::fprintf(stderr, "XML construction threw a value that is no error\n");
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    s_engine = new Engine();
    std::atexit([] { delete s_engine; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    Engine& e = *s_engine;
    e.xml->set_ignoreComments(!(data[0] & 1));
    e.xml->set_ignoreProcessingInstructions(!(data[0] & 2));
    e.xml->set_ignoreWhitespace(!(data[0] & 4));
    e.xml->set_prettyPrinting(!(data[0] & 8));
    bool asList = data[0] & 16;
    construct(e, e.core->newStringUTF8(data + 1, int32_t(size - 1)), asList);
    e.gc->collect();
    return 0;
}

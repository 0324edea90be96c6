// Parses arbitrary text as XML the way XML() and the descriptor reader do, with and without a
// default namespace, under settings taken from the first byte. A parse either fails with one
// of the parser's errors or gives a tree; every tree must print under both layouts, and the
// printed text must parse again to a tree that prints the same.
//
// Input: byte 0 holds the settings (bit 0 keep comments, bit 1 keep processing instructions,
// bit 2 keep whitespace, bit 3 prettyPrinting off, bits 4-6 prettyIndent - 1); the rest is
// the text as UTF-8.

#include "gc/GC.h"
#include "gc/GCEnterScope.h"
#include "gc/GCHeap.h"
#include "vm/core/AvmCore.h"
#include "vm/core/E4XNode.h"
#include "vm/core/E4XParser.h"
#include "vm/core/E4XPrinter.h"
#include "vm/core/ErrorCodes.h"
#include "vm/core/String.h"

#include <cstdio>
#include <cstdlib>

namespace {

using namespace pondrak;

class FuzzCore : public AvmCore {
public:
    explicit FuzzCore(grumel::GC* gc)
        : AvmCore(gc, 0)
    {
    }
    int32_t getDefaultAPI() override { return kLatestApiVersion; }
    void interrupt(Toplevel*, int32_t) override { std::abort(); }
    void stackOverflow(Toplevel*) override { std::abort(); }
};

// A fresh heap and core for each input, so that a finding replays alone.
struct Engine {
    Engine()
    {
        if (!grumel::GCHeap::instance())
            grumel::GCHeap::init();
        gc = new grumel::GC(grumel::GCHeap::instance());
        scope = new grumel::GCEnterScope(gc);
        core = new FuzzCore(gc);
    }
    ~Engine()
    {
        delete core;
        delete scope;
        delete gc;
    }
    grumel::GC* gc;
    grumel::GCEnterScope* scope;
    FuzzCore* core;
};

bool isParserError(int32_t code)
{
    return code == kUnboundPrefixError || code == kInvalidQNameError || code == kUnterminatedElementError
        || code == kMarkupAfterRootError
        || (code >= kMalformedElementError && code <= kUnterminatedProcessingInstructionError)
        || code == kDuplicateAttributeError;
}

void check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "E4X fuzz check failed: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    Engine engine;
    AvmCore* core = engine.core;
    E4XSettings settings;
    settings.ignoreComments = !(data[0] & 1);
    settings.ignoreProcessingInstructions = !(data[0] & 2);
    settings.ignoreWhitespace = !(data[0] & 4);
    settings.prettyPrinting = !(data[0] & 8);
    settings.prettyIndent = int32_t((data[0] >> 4) & 7) - 1;
    String* source = core->newStringUTF8(data + 1, int32_t(size - 1));

    E4XError error;
    E4XNode* bare = parseE4XTree(core, source, nullptr, settings, error);
    // An empty text gives no node and no error.
    check(bare || !error.code || isParserError(error.code), "descriptor parse error");

    E4XNode* wrapper = parseE4XTree(core, source, core->publicNamespace(), settings, error);
    check(wrapper || isParserError(error.code), "parse error");
    if (!wrapper)
        return 0;
    E4XNode* node = selectE4XDocumentNode(core, wrapper, error);
    check(node || error.code == kMarkupAfterRootError, "document error");
    if (!node)
        return 0;

    String* printed = printE4XNode(core, node, settings, error);
    check(printed != nullptr, "print");
    E4XSettings flat = settings;
    flat.prettyPrinting = false;
    String* flatText = printE4XNode(core, node, flat, error);
    check(flatText != nullptr, "flat print");
    E4XError stringError;
    e4xNodeToString(core, node, settings, stringError);
    E4XNode* copy = node->deepCopy(core, settings.ignoreComments, settings.ignoreProcessingInstructions);
    check(copy != nullptr, "copy");

    // The printed text of an element parses back to a tree that prints the same.
    if (node->kind() == kE4XElement) {
        E4XNode* again = parseE4XTree(core, flatText, core->publicNamespace(), flat, error);
        check(again != nullptr, "reparse");
        E4XNode* root = selectE4XDocumentNode(core, again, error);
        check(root != nullptr, "reparse document");
        String* second = printE4XNode(core, root, flat, error);
        check(second && second->equals(flatText), "reprint");
    }
    return 0;
}

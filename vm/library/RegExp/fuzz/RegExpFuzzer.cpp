// Compiles and matches arbitrary patterns on arbitrary subjects through the RegExp natives:
// construction, exec (global, so lastIndex walks the subject), match, replace with every
// "$" form, search and split. Nothing may crash, read outside its input or trip a
// sanitizer; a bad pattern simply never matches.
//
// Input: byte 0 picks the flags (bits for g, i, m, s, x), then the pattern up to the first
// zero byte, then the subject. Both are read as UTF-8, invalid bytes included.

#include "vm/library/RegExp/tests/RegExpWorld.h"

#include "vm/core/Exception.h"

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

using namespace pondrak;

// Made once before the first input, so that libFuzzer's leak check of each run does not
// count it.
test::RegExpWorld* s_world = nullptr;

void run(test::RegExpWorld* w, uint8_t flagBits, String* pattern, String* subject)
{
    AvmCore* core = w->core;
    char flagText[6];
    int32_t count = 0;
    for (int bit = 0; bit < 5; ++bit) {
        if (flagBits & (1 << bit))
            flagText[count++] = "gimsx"[bit];
    }
    Atom argv[3] = { nullObjectAtom, pattern->toAtom(), core->newStringLatin1(flagText, count)->toAtom() };
    auto* re = static_cast<RegExpObject*>(atomToScriptObject(w->regexpClass->construct(2, argv)));
    for (int i = 0; i < 8 && re->exec(subject) != nullObjectAtom && re->get_global(); ++i) {
    }
    w->stringClass->_match(subject, re->toAtom());
    w->stringClass->_replace(subject, re->toAtom(), core->newStringLatin1("[$&|$1|$`|$'|$$|$12|$0]")->toAtom());
    w->stringClass->_search(subject, re->toAtom());
    w->stringClass->_split(subject, re->toAtom(), flagBits & 0x80 ? 3 : 0xFFFFFFFF);
}

} // namespace

// The leak checker scans malloc's blocks, globals and stacks but not the collector's heap,
// and every block of PCRE2 and of the core's tables is held from collected objects (the
// compiled-pattern holders, the core): each would be reported. The core and its patterns
// live for the whole run, so the check is off; the address checks stay on.
extern "C" int __lsan_is_turned_off()
{
    return 1;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    s_world = new test::RegExpWorld();
    if (!s_world->init())
        abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    test::RegExpWorld* w = s_world;
    const uint8_t* body = data + 1;
    size_t rest = size - 1;
    const void* zero = std::memchr(body, 0, rest);
    size_t patternLength = zero ? size_t(static_cast<const uint8_t*>(zero) - body) : rest;
    size_t subjectStart = zero ? patternLength + 1 : rest;
    String* pattern = w->core->newStringUTF8(body, int32_t(patternLength));
    String* subject = w->core->newStringUTF8(body + subjectStart, int32_t(rest - subjectStart));

    // A compile stopped on an exhausted stack raises the stack-overflow error; it lands here.
    ExceptionFrame frame;
    frame.beginTry(w->core, ExceptionFrame::CatchAll);
    if (setjmp(frame.jumpBuffer) == 0) {
        run(w, data[0], pattern, subject);
        frame.endTry();
    } else {
        frame.beginCatch();
    }
    return 0;
}

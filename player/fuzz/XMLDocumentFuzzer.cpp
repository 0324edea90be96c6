// Text of any content parsed into the older XML tree: the first byte sets ignoreWhite; a parse
// that succeeds is printed, its first node cloned deep and printed, and the namespace lookups
// run on its last element. Parse errors are the expected answer to bad text; nothing may crash.

#include "api/display/EventSystem.h"
#include "player/fuzz/FuzzPlayerHost.h"
#include "player/script/PlayerAvmCore.h"
#include "player/tests/ScriptCalls.h"
#include "vm/core/String.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    player::fuzzing::FuzzPlayerHost* h = player::fuzzing::fuzzPlayerHost();
    if (!h->core || size == 0)
        return 0;
    player::PlayerAvmCore* core = h->core;
    using pondrak::Atom;
    core->runNative([&] {
        pondrak::Atom source = pondrak::String::createUTF8(core, data + 1, int32_t(size - 1))->toAtom();
        Atom documentClass = core->events().apiClass(api::display::ApiClass::XMLDocument)->toAtom();
        Atom argv[] = { documentClass };
        Atom parsed = api::display::objectOfAtom(documentClass)->construct(0, argv);
        player::testing::setMember(core, parsed, "ignoreWhite", (data[0] & 1) ? pondrak::trueAtom : pondrak::falseAtom);
        player::testing::callMember(core, parsed, "parseXML", { source });
        player::testing::callMember(core, parsed, "toString");
        Atom first = player::testing::getMember(core, parsed, "firstChild");
        if (first == pondrak::nullObjectAtom)
            return;
        Atom copy = player::testing::callMember(core, first, "cloneNode", { pondrak::trueAtom });
        player::testing::callMember(core, copy, "toString");
        Atom last = player::testing::getMember(core, parsed, "lastChild");
        while (player::testing::getMember(core, last, "lastChild") != pondrak::nullObjectAtom)
            last = player::testing::getMember(core, last, "lastChild");
        player::testing::getMember(core, last, "namespaceURI");
        player::testing::callMember(core, last, "getPrefixForNamespace", { core->internStringLatin1("urn:x")->toAtom() });
        player::testing::getMember(core, player::testing::getMember(core, parsed, "childNodes"), "length");
    });
    return 0;
}

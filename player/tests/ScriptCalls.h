#pragma once

// Script operations by name, for code outside the test fixtures (fuzz targets, benchmarks)
// that drives the library classes as a script would. Run them inside PlayerAvmCore::runNative.

#include "api/display/EventSystem.h"
#include "player/script/PlayerAvmCore.h"
#include "vm/core/Multiname.h"
#include "vm/core/Toplevel.h"

#include <initializer_list>

namespace player::testing {

// A new instance of a bound library class, given at most nine arguments.
inline pondrak::Atom makeInstance(PlayerAvmCore* core, api::display::ApiClass kind, std::initializer_list<pondrak::Atom> list)
{
    pondrak::Atom argv[10] = { pondrak::nullObjectAtom };
    int32_t count = 0;
    for (pondrak::Atom value : list)
        argv[++count] = value;
    return core->events().apiClass(kind)->construct(count, argv);
}

inline pondrak::Atom getMember(PlayerAvmCore* core, pondrak::Atom object, const char* name)
{
    pondrak::Toplevel* toplevel = core->toplevel();
    return toplevel->getProperty(object, pondrak::Multiname(core->findPublicNamespace(), core->internStringLatin1(name)), toplevel->vtableOf(object));
}

inline void setMember(PlayerAvmCore* core, pondrak::Atom object, const char* name, pondrak::Atom value)
{
    pondrak::Toplevel* toplevel = core->toplevel();
    toplevel->setProperty(object, pondrak::Multiname(core->findPublicNamespace(), core->internStringLatin1(name)), value, toplevel->vtableOf(object));
}

// The object's public method called with at most seven arguments.
inline pondrak::Atom callMember(PlayerAvmCore* core, pondrak::Atom object, const char* method, std::initializer_list<pondrak::Atom> list = {})
{
    pondrak::Atom argv[8] = { object };
    int32_t count = 0;
    for (pondrak::Atom value : list)
        argv[++count] = value;
    return core->toplevel()->callFunction(getMember(core, object, method), count, argv);
}

// A script's draw of a new Video showing the stream into a small BitmapData: the draw's
// checks of the stream's pictures raise their error. Nothing here has a destructor: the error
// leaves by the script's exception frame.
inline void drawVideoShowing(PlayerAvmCore* core, pondrak::Atom stream)
{
    pondrak::Atom video = makeInstance(core, api::display::ApiClass::Video, {});
    pondrak::Atom bitmap
        = makeInstance(core, api::display::ApiClass::BitmapData, { pondrak::AvmCore::intToAtom(8), pondrak::AvmCore::intToAtom(8) });
    callMember(core, video, "attachNetStream", { stream });
    callMember(core, bitmap, "draw", { video });
}

} // namespace player::testing

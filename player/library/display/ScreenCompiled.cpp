// The compiled methods of glimt.display.Screen: the host's main screen (its display's bounds
// and the part of it applications may use, from the player's device facts) as screen objects
// with their rectangles in pixels, the y axis pointing up from the bottom of the key window.

#include "abc/corelib.h"
#include "abc/playerlib.h"
#include "api/display/Capabilities.h"
#include "api/display/EventSystem.h"
#include "player/library/GeomSupport.h"
#include "player/library/LibrarySupport.h"
#include "player/library/app/AppSupport.h"
#include "vm/core/ErrorCodes.h"
#include "vm/library/Array/ArrayNatives.h"
#include "vm/library/CoreClasses.h"

#include <algorithm>
#include <cstdint>

namespace pondrak::playerlib {

using api::display::ApiClass;

namespace {

// Set while the class makes its own screen objects: a script's new is refused.
thread_local bool s_makingScreen = false;

// The screen layout of the device: on the desktop the key window stands for the whole screen,
// so that bounds read as the screen's; without a display the window's pixels are the screen.
api::display::ScreenLayout layoutOf(MethodEnv* env)
{
    player::DeviceFacts facts = deviceFactsOf(env);
    api::display::ScreenLayout layout;
    auto frame = [](const player::DeviceScreenFrame& f) { return api::display::ScreenFrame { f.x, f.y, f.width, f.height }; };
    if (facts.screen.width > 0 && facts.screen.height > 0) {
        // Frames relative to the screen's own corner.
        player::DeviceScreenFrame screen = facts.screen;
        player::DeviceScreenFrame usable = facts.usableScreen.width > 0 ? facts.usableScreen : screen;
        usable.x -= screen.x;
        usable.y -= screen.y;
        screen.x = screen.y = 0;
        layout.screen = frame(screen);
        layout.visible = frame(usable);
    } else {
        layout.screen = { 0, 0, double(facts.screenResolutionX), double(facts.screenResolutionY) };
        layout.visible = layout.screen;
    }
    layout.keyWindow = layout.screen;
    return layout;
}

ScriptObject* rectangleOf(MethodEnv* env, const api::display::ScreenRect& r)
{
    return newWithNumbers(env, ApiClass::Rectangle,
        { double(r.xmin), double(r.ymin), double(r.xmax) - double(r.xmin), double(r.ymax) - double(r.ymin) });
}

ScriptObject* newScreen(ClassClosure* cls, MethodEnv* env, const api::display::ScreenRecord& record)
{
    Atom argv[] = { nullObjectAtom };
    s_makingScreen = true;
    ScriptObject* screen = api::display::objectOfAtom(cls->construct(0, argv));
    s_makingScreen = false;
    setPrivateField(screen, "_bounds", rectangleOf(env, record.bounds)->toAtom());
    setPrivateField(screen, "_visibleBounds", rectangleOf(env, record.visibleBounds)->toAtom());
    setPrivateField(screen, "_colorDepth", AvmCore::intToAtom(record.colorDepth));
    return screen;
}

// Nothing with a destructor lives here: making the objects may throw.
ArrayObject* screenArray(ClassClosure* cls, MethodEnv* env, const api::display::ScreenRecord* records, size_t count)
{
    ArrayObject* screens = ArrayObject::create(builtinClassOf(env, BuiltinClassId::Array), 0);
    for (size_t i = 0; i < count; ++i)
        screens->insertAt(int32_t(screens->get_length()), newScreen(cls, env, records[i])->toAtom());
    return screens;
}

// A place plus a size, held to the integers' range.
int32_t screenFarEdge(int32_t place, int32_t size)
{
    return int32_t(std::clamp<int64_t>(int64_t(place) + size, INT32_MIN, INT32_MAX));
}

// Whether the rectangle meets the screens (the device has one).
bool meetsScreen(const api::display::ScreenLayout& layout, const api::display::ScreenRect& area)
{
    return !api::display::screensForRectangle(layout, area).empty();
}

// Screens are for the code the host lets use them (the application's): others get the host's
// SecurityError.
void checkScreenPermission(MethodEnv* env)
{
    player::PlayerAvmCore* core = playerCore(env);
    core->checkSandboxPermission(core->internConstantStringLatin1("screen"));
}

} // namespace

Atom glimt_display_Screen_iinit(ScriptObject* receiver, MethodEnv* env)
{
    if (!s_makingScreen)
        env->toplevel()->throwArgumentError(kNotInstantiableError, "Screen");
    return undefinedAtom;
}

ArrayObject* glimt_display_Screen_static_get_screens(ClassClosure* cls, MethodEnv* env)
{
    checkScreenPermission(env);
    api::display::ScreenRecord main = api::display::mainScreenRecord(layoutOf(env));
    return screenArray(cls, env, &main, 1);
}

ScriptObject* glimt_display_Screen_static_get_mainScreen(ClassClosure* cls, MethodEnv* env)
{
    checkScreenPermission(env);
    return newScreen(cls, env, api::display::mainScreenRecord(layoutOf(env)));
}

ArrayObject* glimt_display_Screen_static_getScreensForRectangle(ClassClosure* cls, ScriptObject* rect, MethodEnv* env)
{
    checkScreenPermission(env);
    if (!rect)
        env->toplevel()->throwNullArgumentError("rect");
    // Each of the four numbers is rounded on its own (a half to the even integer), and the far
    // edges are the rounded place plus the rounded size: x 0.5 and width 10.5 span 0 to 10.
    int32_t x = roundedEdge(numberProperty(rect, "x", env)), y = roundedEdge(numberProperty(rect, "y", env));
    int32_t width = roundedEdge(numberProperty(rect, "width", env));
    int32_t height = roundedEdge(numberProperty(rect, "height", env));
    api::display::ScreenRect area { x, screenFarEdge(x, width), y, screenFarEdge(y, height) };
    api::display::ScreenLayout layout = layoutOf(env);
    api::display::ScreenRecord main = api::display::mainScreenRecord(layout);
    return screenArray(cls, env, &main, meetsScreen(layout, area) ? 1 : 0);
}

int32_t glimt_display_Screen_get_colorDepth(ScriptObject* receiver, MethodEnv*)
{
    Atom depth = privateField(receiver, "_colorDepth");
    return atomKind(depth) == kIntptrType ? int32_t(atomGetIntptr(depth)) : 0;
}

void makeScreenClasses(ClassMaker& maker)
{
    maker.make(classIndex_glimt_display_Screen, maker.made(classIndex_glimt_events_EventDispatcher), ApiClass::Screen);
}

} // namespace pondrak::playerlib

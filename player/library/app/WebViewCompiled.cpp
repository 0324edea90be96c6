// The compiled methods of glimt.media.StageWebView, its display-list stand-in StageWebViewImpl
// and glimt.events.LocationChangeEvent. Each
// StageWebView keeps the number of its native state in a private field; the state holds the
// checks (StageWebViewCore) and the host's platform view, and turns the view's callbacks into
// script events. A view's script object stays alive until it is disposed.

#include "abc/corelib.h"
#include "api/display/BitmapDataObject.h"
#include "bitmap/Canvas.h"
#include "abc/playerlib.h"
#include "player/library/GeomSupport.h"
#include "player/library/LibrarySupport.h"
#include "player/library/app/AppSupport.h"
#include "player/library/app/StageWebView.h"
#include "vm/core/StackString.h"
#include "vm/core/String.h"
#include "vm/library/CoreClasses.h"

#include <cmath>
#include <limits>
#include <memory>

namespace player::app {

namespace {

// Made on the first call, so a host may install its factory at any point of start-up. Until then
// the function is empty, which the StageWebView constructor tests before calling it.
WebViewFactory& factory()
{
    static WebViewFactory made;
    return made;
}

} // namespace

void setWebViewFactory(WebViewFactory maker)
{
    factory() = std::move(maker);
}

} // namespace player::app

namespace pondrak::playerlib {

using api::display::ApiClass;
using player::app::StageWebViewCore;

namespace {

// The native state of one StageWebView: its script events and checks.
class WebViewState final : public player::app::CoreWebViewClient {
public:
    WebViewState(player::PlayerAvmCore* core, ScriptObject* object)
        : m_core(core)
        , m_object(object)
    {
        // The count taken here is given back in the destructor, so the object outlives the state
        // even when no script holds it any more.
        m_object->incrementRef();
    }
    ~WebViewState() override { m_object->decrementRef(); }

    StageWebViewCore& view() { return m_view; }

    bool locationChanging(const std::string& url) override
    {
        return dispatch([&] { return locationEvent("locationChanging", true, url); });
    }
    void locationChange(const std::string& url) override
    {
        dispatch([&] { return locationEvent("locationChange", false, url); });
    }
    void error(const std::string& text, int32_t errorID) override
    {
        dispatch([&] {
            // Slot 0 of the array is the receiver's, which construct fills in, so the count passed
            // is one less than the array's length: six atoms, five arguments. An errorID of 0 is
            // sent as 3228.
            Atom argv[] = { nullObjectAtom, m_core->internStringLatin1("error")->toAtom(), falseAtom, falseAtom,
                utf8(m_core, text)->toAtom(), AvmCore::intToAtom(errorID ? errorID : player::app::kWebViewLoadFailed) };
            return objectOf(m_core->events().apiClass(ApiClass::ErrorEvent)->construct(5, argv));
        });
    }
    void complete() override { dispatchPlain("complete"); }
    void focusIn(int32_t direction) override { dispatchFocus("focusIn", direction); }
    void focusOut(int32_t direction) override { dispatchFocus("focusOut", direction); }

private:
    ScriptObject* locationEvent(const char* type, bool cancelable, const std::string& url)
    {
        // The order is that of the LocationChangeEvent constructor: type, bubbles, cancelable,
        // location. Only "locationChanging" is made cancelable, so it alone can answer that the
        // navigation was prevented.
        Atom argv[] = { nullObjectAtom, m_core->internStringLatin1(type)->toAtom(), falseAtom, booleanAtom(cancelable),
            utf8(m_core, url)->toAtom() };
        return objectOf(m_core->events().apiClass(ApiClass::LocationChangeEvent)->construct(4, argv));
    }

    // A FocusEvent whose direction is told by the platform view's code: 1 "none", 2 "top",
    // 3 "bottom", any other none at all (null).
    void dispatchFocus(const char* type, int32_t code)
    {
        dispatch([&] {
            const char* names[] = { "none", "top", "bottom" };
            // The range is tested before the array is indexed: code 2 reads names[1], "top", while
            // 0 or 4 gives a null string.
            Atom direction = code >= 1 && code <= 3 ? m_core->internStringLatin1(names[code - 1])->toAtom() : nullStringAtom;
            // Unlike the arrays for construct, this one has no receiver slot: newEvent takes type,
            // bubbles and cancelable apart, and these four atoms follow them, so the count is the
            // full length.
            Atom argv[] = { nullObjectAtom, falseAtom, AvmCore::intToAtom(0), direction };
            return m_core->events().newEvent(
                m_core->internStringLatin1(type), false, false, ApiClass::FocusEvent, argv, 4);
        });
    }

    void dispatchPlain(const char* type)
    {
        dispatch([&] {
            return m_core->events().newEvent(m_core->internStringLatin1(type), false, false);
        });
    }

    // Makes the event and dispatches it as a script entry of its own; answers whether a
    // listener prevented its default. A disposed view sends nothing.
    template <typename Make> bool dispatch(Make make)
    {
        // Callbacks that arrive while the platform view is being taken down end here, before any
        // script is entered; for "locationChanging" the answer then reads as not prevented.
        if (m_view.isDisposed())
            return false;
        bool prevented = false;
        // The event is made inside the entry as well, since its constructor is script-side code
        // and may throw. If no event comes of it, prevented keeps its false.
        m_core->runNative([&] {
            // dispatchEvent answers true when the default may go on, hence the negation. A
            // listener may dispose the view during this call, which destroys this state, so
            // nothing after it may read a member; the answer is kept in a local.
            if (ScriptObject* event = make())
                prevented = !m_core->events().dispatchEvent(m_object, event);
        });
        return prevented;
    }

    player::PlayerAvmCore* m_core;
    ScriptObject* m_object;
    StageWebViewCore m_view;
};

// The table is allocated once and never freed, so views that were not disposed are not destroyed
// at process exit, when the script objects they would release may already be gone. "_view" names
// the private field that holds a view's number.
NativeStateTable<WebViewState>& views()
{
    static auto* table = new NativeStateTable<WebViewState>("_view");
    return *table;
}

// The state of a view, or null once disposed.
WebViewState* webViewStateOf(ScriptObject* receiver)
{
    return views().find(receiver);
}

// Throws the error a check answered.
void raise(int32_t error, const char* parameter, MethodEnv* env)
{
    if (error == 0)
        return;
    // Only the null argument error carries the parameter's name; 2004 and 2006 are thrown by
    // number alone.
    if (error == player::app::kWebViewNullArgument)
        env->toplevel()->throwNullArgumentError(parameter);
    env->toplevel()->throwArgumentError(error);
}

// A view that exists and is not disposed, else ArgumentError 2004.
StageWebViewCore& usable(ScriptObject* receiver, MethodEnv* env)
{
    // The state is missing once dispose has taken it from the table. It can also be there without
    // a platform view, when no factory was installed or the factory made none; both cases read as
    // unusable.
    WebViewState* state = webViewStateOf(receiver);
    if (!state || !state->view().isUsable())
        env->toplevel()->throwArgumentError(player::app::kWebViewArgumentError);
    // Reached only with a state, because the throw above does not return.
    return state->view();
}

// A copy of the text; callers let it go before anything can throw.
std::optional<std::string> optionalTextOf(String* text)
{
    // Null and empty text stay apart: null becomes none, which the checks answer with 2007, while
    // an empty string is passed on as a value.
    if (!text)
        return std::nullopt;
    // The length goes along with the bytes, so a zero character inside the text does not cut the
    // copy short.
    StackUTF8String bytes(text);
    return std::string(bytes.c_str(), bytes.length());
}

} // namespace

// --- glimt.events.LocationChangeEvent

Atom glimt_events_LocationChangeEvent_iinit(
    ScriptObject* receiver, String* type, bool bubbles, bool cancelable, String* location, MethodEnv* env)
{
    glimt_events_Event_iinit(receiver, type, bubbles, cancelable, env);
    AvmCore* core = env->toplevel()->core();
    // The location lives in a public property of the event, which is where clone reads it back. A
    // missing one is stored as a null string.
    env->toplevel()->setPublicProperty(
        receiver->toAtom(), core->internConstantStringLatin1("location"), location ? location->toAtom() : nullStringAtom);
    return undefinedAtom;
}

ScriptObject* glimt_events_LocationChangeEvent_clone(ScriptObject* receiver, MethodEnv* env)
{
    api::display::EventSystem& events = eventsOf(env);
    AvmCore* core = env->toplevel()->core();
    // The copy is built through the constructor from the event's present values, so a location
    // changed since the event was made is carried over too. Four arguments follow the receiver
    // slot.
    Atom argv[] = { nullObjectAtom, events.eventType(receiver)->toAtom(), booleanAtom(events.eventBubbles(receiver)),
        booleanAtom(events.eventCancelable(receiver)),
        env->toplevel()->getPublicProperty(receiver->toAtom(), core->internConstantStringLatin1("location")) };
    return objectOf(events.apiClass(ApiClass::LocationChangeEvent)->construct(4, argv));
}

// --- glimt.media.StageWebView

Atom glimt_media_StageWebView_iinit(ScriptObject* receiver, bool, bool mediaPlaybackRequiresUserAction, MethodEnv* env)
{
    glimt_events_EventDispatcher_iinit(receiver, nullptr, env);
    // The state is made before the platform view because the factory needs it as the client to
    // report to. It sits on the heap, so that reference still holds after the pointer is moved
    // into the table below.
    auto state = std::make_unique<WebViewState>(playerCore(env), receiver);
    std::unique_ptr<player::app::PlatformWebView> platformView;
    // Without a factory the construction still succeeds with a null view; the script meets error
    // 2004 only at its first use of the object.
    if (player::app::factory())
        platformView = player::app::factory()(*state);
    // FIXME: the content version of the calling movie; newer content is assumed meanwhile.
    state->view().init(std::move(platformView), mediaPlaybackRequiresUserAction, 69);
    // Added last, so a state found in the table has been through init. A script running during the
    // factory call would not find the view yet.
    views().add(receiver, std::move(state));
    return undefinedAtom;
}

Atom glimt_media_StageWebView_loadURL(ScriptObject* receiver, String* url, MethodEnv* env)
{
    // The text's copy is gone before anything is thrown: a throw skips destructors.
    int32_t error = usable(receiver, env).loadURL(optionalTextOf(url));
    raise(error, "url", env);
    return undefinedAtom;
}

Atom glimt_media_StageWebView_loadString(ScriptObject* receiver, String* text, String* mimeType, MethodEnv* env)
{
    StageWebViewCore& view = usable(receiver, env);
    // The core answers 2007 for either argument without telling which, so text is tested here; a
    // 2007 from the call below can then only mean mimeType. The view is checked before both, so a
    // disposed one gives 2004 even with null text.
    if (!text)
        env->toplevel()->throwNullArgumentError("text");
    int32_t error = view.loadString(optionalTextOf(text), optionalTextOf(mimeType));
    raise(error, "mimeType", env);
    return undefinedAtom;
}

Atom glimt_media_StageWebView_stop(ScriptObject* receiver, MethodEnv* env)
{
    // view() needs no null test here or in the methods below, since usable throws unless there is
    // a platform view.
    usable(receiver, env).view()->stop();
    return undefinedAtom;
}

Atom glimt_media_StageWebView_reload(ScriptObject* receiver, MethodEnv* env)
{
    usable(receiver, env).view()->reload();
    return undefinedAtom;
}

Atom glimt_media_StageWebView_historyBack(ScriptObject* receiver, MethodEnv* env)
{
    // Nothing is thrown when there is no page to go back to: the platform view decides, and its
    // default does nothing.
    usable(receiver, env).view()->historyBack();
    return undefinedAtom;
}

Atom glimt_media_StageWebView_historyForward(ScriptObject* receiver, MethodEnv* env)
{
    usable(receiver, env).view()->historyForward();
    return undefinedAtom;
}

String* glimt_media_StageWebView_get_location(ScriptObject* receiver, MethodEnv* env)
{
    // Asked of the platform view on each read, not remembered from the last loadURL.
    return utf8(env->toplevel()->core(), usable(receiver, env).view()->location());
}

String* glimt_media_StageWebView_get_title(ScriptObject* receiver, MethodEnv* env)
{
    return utf8(env->toplevel()->core(), usable(receiver, env).view()->title());
}

bool glimt_media_StageWebView_get_isHistoryBackEnabled(ScriptObject* receiver, MethodEnv* env)
{
    return usable(receiver, env).view()->isHistoryBackEnabled();
}

bool glimt_media_StageWebView_get_isHistoryForwardEnabled(ScriptObject* receiver, MethodEnv* env)
{
    return usable(receiver, env).view()->isHistoryForwardEnabled();
}

ScriptObject* glimt_media_StageWebView_get_viewPort(ScriptObject* receiver, MethodEnv* env)
{
    // The script reads back the rounded port, not what it set: an x of 10.5 comes back as 10. The
    // Rectangle is a new one on each read, so changing it moves nothing until it is assigned
    // again.
    std::optional<StageWebViewCore::Rect> port = usable(receiver, env).viewPort();
    if (!port)
        return nullptr;
    AvmCore* core = env->toplevel()->core();
    Atom argv[] = { nullObjectAtom, core->doubleToAtom(port->x), core->doubleToAtom(port->y),
        core->doubleToAtom(port->width), core->doubleToAtom(port->height) };
    return objectOf(eventsOf(env).apiClass(ApiClass::Rectangle)->construct(4, argv));
}

Atom glimt_media_StageWebView_set_viewPort(ScriptObject* receiver, ScriptObject* value, MethodEnv* env)
{
    StageWebViewCore& view = usable(receiver, env);
    // Left at none for a null value, which clears the view port instead of being an error; the
    // name "value" passed to raise is therefore not used by any error setViewPort answers.
    std::optional<StageWebViewCore::Rect> rect;
    if (value) {
        // Braces fix the order of evaluation, so the properties are read as x, y, width, height.
        rect = StageWebViewCore::Rect { numberProperty(value, "x", env), numberProperty(value, "y", env),
            numberProperty(value, "width", env), numberProperty(value, "height", env) };
    }
    raise(view.setViewPort(rect), "value", env);
    return undefinedAtom;
}

ScriptObject* glimt_media_StageWebView_get_stage(ScriptObject* receiver, MethodEnv* env)
{
    // Called only for its throw: the stage itself comes from the private field.
    usable(receiver, env);
    return objectOf(privateField(receiver, "_stage"));
}

Atom glimt_media_StageWebView_set_stage(ScriptObject* receiver, ScriptObject* stage, MethodEnv* env)
{
    // The platform view learns only whether there is a stage, so replacing one stage by another
    // changes just the field below. The field is written after the check, and keeps its old value
    // when this throws.
    raise(usable(receiver, env).setOnStage(stage != nullptr), "stage", env);
    setPrivateField(receiver, "_stage", stage ? stage->toAtom() : nullObjectAtom);
    return undefinedAtom;
}

Atom glimt_media_StageWebView_assignFocus(ScriptObject* receiver, String* direction, MethodEnv* env)
{
    int32_t error = usable(receiver, env).assignFocus(optionalTextOf(direction));
    raise(error, "direction", env);
    return undefinedAtom;
}

// The page's pixels into a bitmap of the view port's size. A disposed bitmap, or a page the
// engine cannot draw, leaves the bitmap as it was.
Atom glimt_media_StageWebView_drawViewPortToBitmapData(
    ScriptObject* receiver, api::display::BitmapDataObject* bitmap, MethodEnv* env)
{
    StageWebViewCore& view = usable(receiver, env);
    // Null both for a null bitmap and for one without a canvas. The two must be told apart, as the
    // first is error 2007 and the second is not, so the call below gets a flag of its own for the
    // null case.
    glimt::bitmap::MemoryCanvas* canvas = bitmap ? bitmap->canvas() : nullptr;
    int32_t width = bitmap ? bitmap->width() : 0;
    int32_t height = bitmap ? bitmap->height() : 0;
    uint32_t* pixels = canvas ? bitmap->pixelAt(0, 0) : nullptr;
    // The stride counts 32-bit words and may exceed the width: a row of 416 bytes gives 104 words
    // even if the bitmap is 100 pixels wide.
    int32_t stride32 = canvas ? int32_t(canvas->getRowBytes() / 4) : 0;
    raise(view.drawViewPortToBitmap(pixels, width, height, stride32, bitmap == nullptr), "bitmap", env);
    if (!canvas)
        return undefinedAtom;
    // An opaque bitmap keeps whole alpha whatever the page drew.
    if (!bitmap->transparent()) {
        for (int32_t y = 0; y < height; ++y) {
            // Rows are stepped by the stride, not the width, and the product is taken as size_t so
            // that it cannot overflow 32 bits.
            uint32_t* row = pixels + size_t(y) * stride32;
            // Only the alpha byte changes: 0x80402010 becomes 0xFF402010.
            for (int32_t x = 0; x < width; ++x)
                row[x] |= 0xFF000000u;
        }
    }
    // Comes after the last direct write to the pixels, the alpha pass included. It is called even
    // if the page could not be drawn, because the core does not pass that result on.
    bitmap->changed();
    return undefinedAtom;
}

bool glimt_media_StageWebView_get_mediaPlaybackRequiresUserAction(ScriptObject* receiver, MethodEnv* env)
{
    return usable(receiver, env).view()->mediaPlaybackRequiresUserAction();
}

Atom glimt_media_StageWebView_set_mediaPlaybackRequiresUserAction(ScriptObject* receiver, bool value, MethodEnv* env)
{
    // Goes straight to the platform view; the content version counts only in init.
    usable(receiver, env).view()->setMediaPlaybackRequiresUserAction(value);
    return undefinedAtom;
}

// The view leaves the stage and goes; the object is no longer kept alive for its events.
Atom glimt_media_StageWebView_dispose(ScriptObject* receiver, MethodEnv*)
{
    // Taking the state out of the table first makes later calls on this object find no view. A
    // second dispose ends quietly below, where other methods throw 2004.
    std::unique_ptr<WebViewState> state = views().take(receiver);
    if (!state)
        return undefinedAtom;
    // The platform view is destroyed here, while the state it reports to still exists. The state
    // goes at the end of the function, and with it the reference to the receiver, so the field is
    // cleared before that.
    state->view().dispose();
    setPrivateField(receiver, "_stage", nullObjectAtom);
    return undefinedAtom;
}

// --- glimt.media.StageWebViewImpl

namespace {

// The device's keys a web view lets the application see first: back, menu and search.
bool isKeyForTheStageFirst(ScriptObject* event, MethodEnv* env)
{
    Toplevel* toplevel = env->toplevel();
    AvmCore* core = toplevel->core();
    uint32_t code = uint32_t(core->atomToInt32(toplevel->getPublicProperty(event->toAtom(), core->internConstantStringLatin1("keyCode"))));
    // Any other key answers false, and the handlers then leave the event to its usual course.
    return code == 0x01000016 || code == 0x01000012 || code == 0x0100001F;
}

void throwIfNoEvent(ScriptObject* event, MethodEnv* env)
{
    // The handlers read the event straight after this call, so a null one has to end here.
    if (!event)
        env->toplevel()->throwTypeError(kConvertNullError);
}

} // namespace

Atom glimt_media_StageWebViewImpl_iinit(ScriptObject* receiver, MethodEnv* env)
{
    glimt_display_Sprite_iinit(receiver, env);
    glimt_display_InteractiveObject_set_focusRect(receiver, falseAtom, env);
    glimt_display_InteractiveObject_set_tabIndex(receiver, -1, env);
    glimt_display_InteractiveObject_set_tabEnabled(receiver, true, env);
    struct Handler {
        const char* type;
        uint32_t method;
        int32_t priority;
    };
    // The keys come to it before any other listener of its own.
    const Handler handlers[] = {
        { "keyFocusChange", methodIndex_glimt_media_StageWebViewImpl_private_onKeyFocusChange, 0 },
        { "focusOut", methodIndex_glimt_media_StageWebViewImpl_private_onFocusOut, 0 },
        { "keyDown", methodIndex_glimt_media_StageWebViewImpl_private_onKeyDown, std::numeric_limits<int32_t>::max() },
        { "keyUp", methodIndex_glimt_media_StageWebViewImpl_private_onKeyUp, std::numeric_limits<int32_t>::max() },
    };
    AvmCore* core = env->toplevel()->core();
    // Each listener is bound to this object, so the handler gets it as its receiver. A method that
    // cannot be bound is skipped and the rest are still added.
    for (const Handler& handler : handlers) {
        if (ScriptObject* listener = boundMethodOf(receiver, handler.method, env))
            eventsOf(env).addListener(receiver, core->internConstantStringLatin1(handler.type), listener, false, handler.priority, false);
    }
    return undefinedAtom;
}

// The stage hears the key first: a stage listener that prevents it keeps it from the page.
Atom glimt_media_StageWebViewImpl_private_onKeyDown(ScriptObject* receiver, ScriptObject* event, MethodEnv* env)
{
    throwIfNoEvent(event, env);
    if (!isKeyForTheStageFirst(event, env))
        return undefinedAtom;
    ScriptObject* stage = glimt_display_DisplayObject_get_stage(receiver, env);
    // With no stage this is false, the same as a stage listener preventing the key, so the default
    // is then prevented too.
    bool notPrevented = stage && glimt_events_EventDispatcher_dispatchEvent(stage, event, env);
    // Runs whatever the stage answered. As this handler has the highest priority, listeners of
    // lower priority on this object do not get the key after the stage has had it.
    glimt_events_Event_stopImmediatePropagation(event, env);
    if (!notPrevented)
        glimt_events_Event_preventDefault(event, env);
    return undefinedAtom;
}

Atom glimt_media_StageWebViewImpl_private_onKeyUp(ScriptObject* receiver, ScriptObject* event, MethodEnv* env)
{
    throwIfNoEvent(event, env);
    if (!isKeyForTheStageFirst(event, env))
        return undefinedAtom;
    // The stage's answer is ignored here, so a key release never has its default prevented by this
    // handler, unlike a key press.
    if (ScriptObject* stage = glimt_display_DisplayObject_get_stage(receiver, env))
        glimt_events_EventDispatcher_dispatchEvent(stage, event, env);
    glimt_events_Event_stopImmediatePropagation(event, env);
    return undefinedAtom;
}

// Focus moving inside the web view stays on it; moving anywhere else leaves the page.
Atom glimt_media_StageWebViewImpl_private_onFocusOut(ScriptObject* receiver, ScriptObject* event, MethodEnv* env)
{
    throwIfNoEvent(event, env);
    Toplevel* toplevel = env->toplevel();
    ScriptObject* related = objectOf(toplevel->getPublicProperty(event->toAtom(), toplevel->core()->internConstantStringLatin1("relatedObject")));
    // A null related object means the focus went to nothing in particular, which counts as leaving
    // the page.
    if (related && glimt_display_DisplayObjectContainer_contains(receiver, related, env)) {
        // The focus is put back on the web view itself, not on the child it moved to, and the page
        // is not told that it lost it.
        if (ScriptObject* stage = glimt_display_DisplayObject_get_stage(receiver, env))
            glimt_display_Stage_set_focus(stage, receiver, env);
        return undefinedAtom;
    }
    return glimt_media_StageWebViewImpl_private_onNativeFocusOut(receiver, env);
}

Atom glimt_media_StageWebViewImpl_private_onKeyFocusChange(ScriptObject*, ScriptObject* event, MethodEnv* env)
{
    throwIfNoEvent(event, env);
    // Preventing the default keeps a key such as Tab from moving the focus off the web view.
    glimt_events_Event_preventDefault(event, env);
    return undefinedAtom;
}

} // namespace pondrak::playerlib

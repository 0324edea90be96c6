// The compiled methods of glimt.text.StageText, its companion StageTextImpl and its init
// options. Each StageText keeps the number of its native state in a private field; the state
// holds the platform's view (FieldStageText) and turns its reports into script events. A stage
// text's script object stays alive until it is disposed.

#include "abc/corelib.h"
#include "abc/playerlib.h"
#include "api/display/BitmapDataObject.h"
#include "bitmap/Canvas.h"
#include "bitmap/SBitmapCore.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerResources.h"
#include "player/library/GeomSupport.h"
#include "player/library/LibrarySupport.h"
#include "player/library/app/AppSupport.h"
#include "player/library/text/StageTextField.h"
#include "player/library/text/StageTextInput.h"
#include "player/library/text/TextSupport.h"
#include "shared/messages/PlayerErrors.h"
#include "player/view/PlayerInput.h"
#include "player/view/View.h"
#include "vm/core/ErrorCodes.h"
#include "vm/core/String.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace pondrak::playerlib {

using api::display::ApiClass;
using player::FieldStageText;

namespace {

constexpr double kUnset = player::kStageTextUnset;
// The first content API level whose scripts may choose the clear button, and the first that
// knows the "phone" and "decimalpad" keyboards.
constexpr int32_t kClearButtonApiLevel = 56;
constexpr int32_t kPhoneKeyboardApiLevel = 68;
// The largest side, in device pixels, of a stage text drawn over the stage.
constexpr int64_t kMaxOverlaySide = 16384;

player::PlayerInput* inputOf(player::PlayerAvmCore* core)
{
    return core->input();
}

player::View* viewOf(player::PlayerAvmCore* core)
{
    player::PlayerInput* input = core->input();
    return input ? &input->view() : nullptr;
}

// Calls the object's public method with argc arguments after the receiver, whose slot argv[0] is.
Atom callMethod(player::PlayerAvmCore* core, ScriptObject* object, const char* name, int32_t argc, Atom* argv)
{
    Toplevel* toplevel = core->toplevel();
    argv[0] = object->toAtom();
    return toplevel->callFunction(toplevel->getPublicProperty(object->toAtom(), core->internStringLatin1(name)), argc, argv);
}

ScriptObject* stageOfObject(player::PlayerAvmCore* core, ScriptObject* displayObject)
{
    if (!displayObject)
        return nullptr;
    return objectOf(core->toplevel()->getPublicProperty(displayObject->toAtom(), core->internStringLatin1("stage")));
}

// The native state of one StageText: the platform's view and the events it reports.
class StageTextState final : public player::StageTextCallback {
public:
    StageTextState(player::PlayerAvmCore* core, ScriptObject* object, bool multiline)
        : m_core(core)
        , m_coreSerial(core->serial())
        , m_object(object)
        , m_view(std::make_unique<FieldStageText>(this, multiline))
    {
        m_object->incrementRef();
    }
    ~StageTextState() override { m_object->decrementRef(); }

    FieldStageText& view() { return *m_view; }
    player::PlayerAvmCore* core() const { return m_core; }
    // Whether the stage text was made by this core. The table keeps the stage texts of every
    // core of the process, also of cores gone without disposing of theirs, whose pointers must
    // never be followed.
    bool belongsTo(const player::PlayerAvmCore& core) const { return m_coreSerial == core.serial(); }
    ScriptObject* object() const { return m_object; }
    ScriptObject* companion() const { return objectOf(privateField(m_object, "_companion")); }

    void focusChanged(bool gained) override
    {
        if (!gained)
            return;
        ScriptObject* companion = this->companion();
        player::PlayerInput* input = inputOf(m_core);
        if (companion && input && stageOfObject(m_core, companion)
            && input->focus().focusNode() != input->inputNodeOf(companion))
            input->assignFocus(companion);
        dispatch([&] { return m_core->events().newEvent(m_core->internStringLatin1("focusIn"), false, false, ApiClass::FocusEvent); });
    }
    void textChanged() override { dispatchPlain("change"); }
    bool keyEvent(const player::input::GlimtKey& key, bool down) override
    {
        player::input::GlimtKey record = key;
        int32_t charCode = key.special && key.keyId != 13 ? 0 : key.keyId;
        int32_t keyCode = record.keyCode();
        return dispatch([&] {
            Atom arguments[] = { AvmCore::uintToAtom(uint32_t(charCode)), AvmCore::uintToAtom(uint32_t(keyCode)),
                AvmCore::uintToAtom(uint32_t(key.keyLocation)), falseAtom, falseAtom, falseAtom };
            return m_core->events().newEvent(m_core->internStringLatin1(down ? "keyDown" : "keyUp"), false, down,
                ApiClass::KeyboardEvent, arguments, 6);
        });
    }
    void viewPortApplied() override { dispatchPlain("complete"); }

    // The view port in device pixels when the text shows on the view's stage; false when it
    // does not show.
    bool deviceRect(player::View& view, const foundation::MATRIX& twipsToDevice, foundation::SRECT& device) const
    {
        const foundation::SRECT& port = m_view->viewPort();
        const player::PlayerInput* input = view.input();
        if (!input || !belongsTo(input->core()) || viewOf(m_core) != &view || !m_view->isOnStage() || !m_view->visible() || port.xmin == player::kStageTextUnset)
            return false;
        constexpr int32_t kTwips = 20;
        // The view port stays within -8192..8191, so its twips fit.
        device = twipsToDevice.transformRect({ port.xmin * kTwips, port.xmax * kTwips, port.ymin * kTwips, port.ymax * kTwips });
        int64_t width = int64_t(device.xmax) - device.xmin;
        int64_t height = int64_t(device.ymax) - device.ymin;
        return !device.isEmpty() && width > 0 && height > 0 && width <= kMaxOverlaySide && height <= kMaxOverlaySide
            && port.xmax > port.xmin;
    }

    // Draws the text, when it shows on the view's stage, into a bitmap of its view port in
    // device pixels; false when it does not show.
    bool drawOverlay(player::View& view, const foundation::MATRIX& twipsToDevice, glimt::render::RenderOverlay::Frame& frame)
    {
        foundation::SRECT device;
        if (!deviceRect(view, twipsToDevice, device))
            return false;
        int64_t width = int64_t(device.xmax) - device.xmin;
        int64_t height = int64_t(device.ymax) - device.ymin;
        if (!m_overlay)
            m_overlay = std::make_unique<glimt::bitmap::SBitmapCore>();
        if (m_overlay->getWidth() != width || m_overlay->getHeight() != height) {
            m_overlay->freeBits(true);
            m_overlay->reset(true);
            if (!m_overlay->allocBits(glimt::bitmap::kBitmapFormat32, int32_t(width), int32_t(height), nullptr, false, true))
                return false;
        }
        m_overlay->hasAlpha = true;
        m_overlay->lockBits(true);
        uint8_t* bits = m_overlay->getBits();
        int32_t rowBytes = m_overlay->rowBytes();
        if (bits) {
            std::memset(bits, 0, size_t(rowBytes) * size_t(height));
            const foundation::SRECT& port = m_view->viewPort();
            double scale = double(width) / double(port.xmax - port.xmin);
            m_view->drawViewPort(reinterpret_cast<uint32_t*>(bits), int32_t(width), int32_t(height), rowBytes / 4, scale);
        }
        m_overlay->unlockBits();
        frame = { m_overlay.get(), device };
        return bits != nullptr;
    }

    // "focusOut" when the player's focus left the companion.
    void focusLeft()
    {
        m_view->endEditing();
        dispatch([&] { return m_core->events().newEvent(m_core->internStringLatin1("focusOut"), false, false, ApiClass::FocusEvent); });
    }

private:
    void dispatchPlain(const char* type)
    {
        if (!m_core->events().hasListener(m_object, m_core->internStringLatin1(type)))
            return;
        dispatch([&] { return m_core->events().newEvent(m_core->internStringLatin1(type), false, false); });
    }

    // Makes the event and dispatches it as a script entry of its own; answers whether a
    // listener prevented its default.
    template <typename Make> bool dispatch(Make make)
    {
        bool prevented = false;
        m_core->runNative([&] {
            if (ScriptObject* event = make())
                prevented = !m_core->events().dispatchEvent(m_object, event);
        });
        return prevented;
    }

    player::PlayerAvmCore* m_core;
    uint64_t m_coreSerial;
    ScriptObject* m_object;
    std::unique_ptr<FieldStageText> m_view;
    // What the renderer draws above the stage, kept until it asks again.
    std::unique_ptr<glimt::bitmap::SBitmapCore> m_overlay;
};

NativeStateTable<StageTextState>& stageTexts()
{
    static auto* table = new NativeStateTable<StageTextState>("_text");
    return *table;
}

StageTextState* stageTextStateOf(ScriptObject* receiver)
{
    return stageTexts().find(receiver);
}

// The state of a stage text not disposed, else Error 3694.
StageTextState& live(ScriptObject* receiver, MethodEnv* env)
{
    StageTextState* state = stageTextStateOf(receiver);
    if (!state)
        env->toplevel()->throwError(player::kContext3DDisposedError);
    return *state;
}

FieldStageText& liveView(ScriptObject* receiver, MethodEnv* env)
{
    return live(receiver, env).view();
}

// The code of a name in the table, else ArgumentError 2008 naming the property.
template <size_t N> int32_t codeOrThrow(String* value, const char* const (&names)[N], const char* property, MethodEnv* env)
{
    int32_t code = value ? nameIndex(value, names) : -1;
    if (code < 0)
        env->toplevel()->throwArgumentError(kInvalidEnumValueError, property);
    return code;
}

// The name of a code, the first name for a code outside the table.
template <size_t N> String* nameOfCode(int32_t code, const char* const (&names)[N], size_t fallback, MethodEnv* env)
{
    size_t index = code >= 0 && size_t(code) < N ? size_t(code) : fallback;
    return env->toplevel()->core()->internStringLatin1(names[index]);
}

int32_t contentApiLevel(MethodEnv* env)
{
    return playerCore(env)->corePlayer().apiLevel();
}

double viewPortEdge(ScriptObject* receiver, const char* name, MethodEnv* env)
{
    return env->toplevel()->core()->atomToNumber(privateField(receiver, name));
}

void setViewPortEdge(ScriptObject* receiver, const char* name, double value, MethodEnv* env)
{
    setPrivateField(receiver, name, env->toplevel()->core()->doubleToAtom(value));
}

struct ViewPortEdges {
    double left, top, right, bottom;
    bool isSet() const { return left != kUnset && top != kUnset && right != kUnset && bottom != kUnset; }
};

ViewPortEdges storedViewPort(ScriptObject* receiver, MethodEnv* env)
{
    return { viewPortEdge(receiver, "_left", env), viewPortEdge(receiver, "_top", env),
        viewPortEdge(receiver, "_right", env), viewPortEdge(receiver, "_bottom", env) };
}

// Moves the companion from its stage to another (null: off every stage), with the platform
// view and the full-screen listeners.
void moveToStage(StageTextState& state, ScriptObject* stage, player::PlayerAvmCore* core)
{
    ScriptObject* companion = state.companion();
    ScriptObject* old = stageOfObject(core, companion);
    if (old == stage)
        return;
    if (old) {
        core->runNative([&] {
            Atom argv[1];
            callMethod(core, companion, "removeFullScreenListeners", 0, argv);
        });
        state.view().removeFromStage();
        Atom argv[2] = { nullObjectAtom, companion->toAtom() };
        callMethod(core, old, "removeChild", 1, argv);
    }
    if (!stage) {
        setPrivateField(companion, "_owner", nullObjectAtom);
        return;
    }
    setPrivateField(companion, "_owner", state.object()->toAtom());
    Atom argv[2] = { nullObjectAtom, companion->toAtom() };
    callMethod(core, stage, "addChild", 1, argv);
    state.view().addToStage();
    core->runNative([&] {
        Atom none[1];
        callMethod(core, companion, "addFullScreenListeners", 0, none);
    });
}

// Leaves the stage and lets the view go; the companion forgets its stage text.
void disposeState(ScriptObject* receiver, player::PlayerAvmCore* core)
{
    StageTextState* state = stageTexts().find(receiver);
    if (!state)
        return;
    moveToStage(*state, nullptr, core);
    if (ScriptObject* companion = state->companion())
        setPrivateField(companion, "_owner", nullObjectAtom);
    setPrivateField(receiver, "_companion", nullObjectAtom);
    stageTexts().take(receiver);
}

// The stage text whose companion this is, while it is on a stage.
StageTextState* stateOfCompanion(ScriptObject* companion)
{
    ScriptObject* owner = companion ? objectOf(privateField(companion, "_owner")) : nullptr;
    StageTextState* state = owner ? stageTextStateOf(owner) : nullptr;
    // Only the stage text's own companion: any object may have fields of these names.
    return state && state->companion() == companion ? state : nullptr;
}

} // namespace

void makeStageTextClasses(ClassMaker& maker)
{
    ClassClosure* object = builtinClassOf(maker.env(), BuiltinClassId::Object);
    maker.make(classIndex_glimt_text_SoftKeyboardType, object);
    maker.make(classIndex_glimt_text_StageTextClearButtonMode, object);
    maker.make(classIndex_glimt_text_StageTextInitOptions, object);
    maker.make(classIndex_glimt_text_StageTextImpl, maker.made(classIndex_glimt_display_Sprite), ApiClass::StageTextImpl);
    maker.make(classIndex_glimt_text_StageText, maker.made(classIndex_glimt_events_EventDispatcher));
}

// --- glimt.text.SoftKeyboardType, StageTextClearButtonMode

// --- glimt.text.StageTextInitOptions

Atom glimt_text_StageTextInitOptions_iinit(ScriptObject* receiver, bool multiline, MethodEnv*)
{
    setPrivateField(receiver, "_multiline", booleanAtom(multiline));
    return undefinedAtom;
}

// --- glimt.text.StageTextImpl

Atom glimt_text_StageTextImpl_iinit(ScriptObject* receiver, MethodEnv* env)
{
    return glimt_display_Sprite_iinit(receiver, env);
}

Atom glimt_text_StageTextImpl_onNativeFocusOut(ScriptObject* receiver, MethodEnv*)
{
    if (StageTextState* state = stateOfCompanion(receiver))
        state->focusLeft();
    return undefinedAtom;
}

// Editing is refused while the view shows the stage in full screen without keyboard input.
Atom glimt_text_StageTextImpl_onNativeDisplayStateChangeForStage(ScriptObject* receiver, MethodEnv* env)
{
    StageTextState* state = stateOfCompanion(receiver);
    player::View* view = viewOf(playerCore(env));
    if (state && view)
        state->view().setInteractionDisabled(view->client().isFullScreen() && !view->client().isFullScreenInteractive());
    return undefinedAtom;
}

// --- glimt.text.StageText

Atom glimt_text_StageText_iinit(ScriptObject* receiver, ScriptObject* initOptions, MethodEnv* env)
{
    player::throwIfWorker(*playerCore(env));
    glimt_events_EventDispatcher_iinit(receiver, nullptr, env);
    for (const char* edge : { "_left", "_top", "_right", "_bottom" })
        setViewPortEdge(receiver, edge, kUnset, env);
    bool multiline = initOptions && booleanField(initOptions, "_multiline");
    setPrivateField(receiver, "_multiline", booleanAtom(multiline));
    Atom argv[] = { nullObjectAtom };
    ScriptObject* companion = objectOf(eventsOf(env).apiClass(ApiClass::StageTextImpl)->construct(0, argv));
    setPrivateField(receiver, "_companion", companion ? companion->toAtom() : nullObjectAtom);
    if (companion)
        setPrivateField(companion, "_owner", receiver->toAtom());
    auto state = std::make_unique<StageTextState>(playerCore(env), receiver, multiline);
    state->view().setLocale("en");
    state->view().setFontSize(12);
    state->view().setEditable(true);
    stageTexts().add(receiver, std::move(state));
    return undefinedAtom;
}

String* glimt_text_StageText_get_text(ScriptObject* receiver, MethodEnv* env)
{
    return unitsString(env, liveView(receiver, env).text());
}

Atom glimt_text_StageText_set_text(ScriptObject* receiver, String* value, MethodEnv* env)
{
    FieldStageText& view = liveView(receiver, env);
    view.setText(value ? unitsOf(value) : std::u16string());
    return undefinedAtom;
}

Atom glimt_text_StageText_set_clearButtonMode(ScriptObject* receiver, String* value, MethodEnv* env)
{
    if (contentApiLevel(env) < kClearButtonApiLevel)
        return undefinedAtom;
    FieldStageText& view = liveView(receiver, env);
    view.setClearButtonMode(value ? utf8Of(value) : std::string());
    return undefinedAtom;
}

String* glimt_text_StageText_get_fontFamily(ScriptObject* receiver, MethodEnv* env)
{
    const std::optional<std::string>& family = liveView(receiver, env).fontFamily();
    return family ? utf8String(env, *family) : nullptr;
}

Atom glimt_text_StageText_set_fontFamily(ScriptObject* receiver, String* value, MethodEnv* env)
{
    FieldStageText& view = liveView(receiver, env);
    view.setFontFamily(value ? std::optional<std::string>(utf8Of(value)) : std::nullopt);
    return undefinedAtom;
}

int32_t glimt_text_StageText_get_fontSize(ScriptObject* receiver, MethodEnv* env)
{
    return liveView(receiver, env).fontSize();
}

Atom glimt_text_StageText_set_fontSize(ScriptObject* receiver, int32_t value, MethodEnv* env)
{
    liveView(receiver, env).setFontSize(value);
    return undefinedAtom;
}

uint32_t glimt_text_StageText_get_color(ScriptObject* receiver, MethodEnv* env)
{
    return liveView(receiver, env).color() & 0xFFFFFF;
}

Atom glimt_text_StageText_set_color(ScriptObject* receiver, uint32_t value, MethodEnv* env)
{
    liveView(receiver, env).setColor(value | 0xFF000000u);
    return undefinedAtom;
}

namespace {

const char* const kWeights[] = { "normal", "bold" };
const char* const kPostures[] = { "normal", "italic" };

} // namespace

String* glimt_text_StageText_get_fontWeight(ScriptObject* receiver, MethodEnv* env)
{
    return nameOfCode(liveView(receiver, env).bold() ? 1 : 0, kWeights, 0, env);
}

Atom glimt_text_StageText_set_fontWeight(ScriptObject* receiver, String* value, MethodEnv* env)
{
    FieldStageText& view = liveView(receiver, env);
    view.setBold(codeOrThrow(value, kWeights, "fontWeight", env) == 1);
    return undefinedAtom;
}

String* glimt_text_StageText_get_fontPosture(ScriptObject* receiver, MethodEnv* env)
{
    return nameOfCode(liveView(receiver, env).italic() ? 1 : 0, kPostures, 0, env);
}

Atom glimt_text_StageText_set_fontPosture(ScriptObject* receiver, String* value, MethodEnv* env)
{
    FieldStageText& view = liveView(receiver, env);
    view.setItalic(codeOrThrow(value, kPostures, "fontPosture", env) == 1);
    return undefinedAtom;
}

bool glimt_text_StageText_get_editable(ScriptObject* receiver, MethodEnv* env)
{
    return liveView(receiver, env).editable();
}

Atom glimt_text_StageText_set_editable(ScriptObject* receiver, bool value, MethodEnv* env)
{
    liveView(receiver, env).setEditable(value);
    return undefinedAtom;
}

bool glimt_text_StageText_get_displayAsPassword(ScriptObject* receiver, MethodEnv* env)
{
    return liveView(receiver, env).displayAsPassword();
}

Atom glimt_text_StageText_set_displayAsPassword(ScriptObject* receiver, bool value, MethodEnv* env)
{
    liveView(receiver, env).setDisplayAsPassword(value);
    return undefinedAtom;
}

int32_t glimt_text_StageText_get_maxChars(ScriptObject* receiver, MethodEnv* env)
{
    return liveView(receiver, env).maxChars();
}

Atom glimt_text_StageText_set_maxChars(ScriptObject* receiver, int32_t value, MethodEnv* env)
{
    liveView(receiver, env).setMaxChars(value);
    return undefinedAtom;
}

String* glimt_text_StageText_get_restrict(ScriptObject* receiver, MethodEnv* env)
{
    const std::optional<std::string>& restrict = liveView(receiver, env).restrict();
    return restrict ? utf8String(env, *restrict) : nullptr;
}

Atom glimt_text_StageText_set_restrict(ScriptObject* receiver, String* value, MethodEnv* env)
{
    FieldStageText& view = liveView(receiver, env);
    view.setRestrict(value ? std::optional<std::string>(utf8Of(value)) : std::nullopt);
    return undefinedAtom;
}

String* glimt_text_StageText_get_returnKeyLabel(ScriptObject* receiver, MethodEnv* env)
{
    return nameOfCode(liveView(receiver, env).returnKeyLabel(), player::StageTextNames::returnKeyLabels, 0, env);
}

Atom glimt_text_StageText_set_returnKeyLabel(ScriptObject* receiver, String* value, MethodEnv* env)
{
    FieldStageText& view = liveView(receiver, env);
    view.setReturnKeyLabel(codeOrThrow(value, player::StageTextNames::returnKeyLabels, "returnKeyLabel", env));
    return undefinedAtom;
}

String* glimt_text_StageText_get_textAlign(ScriptObject* receiver, MethodEnv* env)
{
    constexpr size_t kStart = size_t(player::StageTextAlign::Start);
    return nameOfCode(liveView(receiver, env).textAlign(), player::StageTextNames::textAligns, kStart, env);
}

Atom glimt_text_StageText_set_textAlign(ScriptObject* receiver, String* value, MethodEnv* env)
{
    FieldStageText& view = liveView(receiver, env);
    view.setTextAlign(codeOrThrow(value, player::StageTextNames::textAligns, "textAlign", env));
    return undefinedAtom;
}

int32_t softKeyboardCodeOrThrow(String* value, MethodEnv* env)
{
    int32_t code = codeOrThrow(value, player::StageTextNames::softKeyboardTypes, "softKeyboardType", env);
    bool newerKind = code == int32_t(player::SoftKeyboardKind::Phone) || code == int32_t(player::SoftKeyboardKind::DecimalPad);
    if (newerKind && contentApiLevel(env) < kPhoneKeyboardApiLevel)
        env->toplevel()->throwArgumentError(kInvalidEnumValueError, "softKeyboardType");
    return code;
}

String* softKeyboardName(int32_t code, MethodEnv* env)
{
    return nameOfCode(code, player::StageTextNames::softKeyboardTypes, 0, env);
}

String* glimt_text_StageText_get_softKeyboardType(ScriptObject* receiver, MethodEnv* env)
{
    return softKeyboardName(liveView(receiver, env).softKeyboardType(), env);
}

Atom glimt_text_StageText_set_softKeyboardType(ScriptObject* receiver, String* value, MethodEnv* env)
{
    FieldStageText& view = liveView(receiver, env);
    view.setSoftKeyboardType(softKeyboardCodeOrThrow(value, env));
    return undefinedAtom;
}

String* glimt_text_StageText_get_autoCapitalize(ScriptObject* receiver, MethodEnv* env)
{
    return nameOfCode(liveView(receiver, env).autoCapitalize(), player::StageTextNames::autoCapitalizations, 0, env);
}

Atom glimt_text_StageText_set_autoCapitalize(ScriptObject* receiver, String* value, MethodEnv* env)
{
    FieldStageText& view = liveView(receiver, env);
    view.setAutoCapitalize(codeOrThrow(value, player::StageTextNames::autoCapitalizations, "autoCapitalize", env));
    return undefinedAtom;
}

bool glimt_text_StageText_get_autoCorrect(ScriptObject* receiver, MethodEnv* env)
{
    return liveView(receiver, env).autoCorrect();
}

Atom glimt_text_StageText_set_autoCorrect(ScriptObject* receiver, bool value, MethodEnv* env)
{
    liveView(receiver, env).setAutoCorrect(value);
    return undefinedAtom;
}

String* glimt_text_StageText_get_locale(ScriptObject* receiver, MethodEnv* env)
{
    return utf8String(env, liveView(receiver, env).locale());
}

Atom glimt_text_StageText_set_locale(ScriptObject* receiver, String* value, MethodEnv* env)
{
    FieldStageText& view = liveView(receiver, env);
    view.setLocale(value ? utf8Of(value) : std::string());
    return undefinedAtom;
}

ScriptObject* glimt_text_StageText_get_stage(ScriptObject* receiver, MethodEnv* env)
{
    StageTextState* state = stageTextStateOf(receiver);
    return state ? stageOfObject(playerCore(env), state->companion()) : nullptr;
}

Atom glimt_text_StageText_set_stage(ScriptObject* receiver, ScriptObject* value, MethodEnv* env)
{
    moveToStage(live(receiver, env), value, playerCore(env));
    return undefinedAtom;
}

ScriptObject* glimt_text_StageText_get_viewPort(ScriptObject* receiver, MethodEnv* env)
{
    ViewPortEdges edges = storedViewPort(receiver, env);
    if (!edges.isSet())
        edges = { 0, 0, 0, 0 };
    AvmCore* core = env->toplevel()->core();
    Atom argv[] = { nullObjectAtom, core->doubleToAtom(edges.left), core->doubleToAtom(edges.top),
        core->doubleToAtom(edges.right - edges.left), core->doubleToAtom(edges.bottom - edges.top) };
    return objectOf(eventsOf(env).apiClass(ApiClass::Rectangle)->construct(4, argv));
}

Atom glimt_text_StageText_set_viewPort(ScriptObject* receiver, ScriptObject* rect, MethodEnv* env)
{
    FieldStageText& view = liveView(receiver, env);
    if (!rect)
        env->toplevel()->throwNullArgumentError("rect");
    double x = numberProperty(rect, "x", env);
    double y = numberProperty(rect, "y", env);
    double width = numberProperty(rect, "width", env);
    double height = numberProperty(rect, "height", env);
    if (int32_t error = player::checkStageTextViewPort(x, y, width, height))
        env->toplevel()->throwArgumentError(error);
    ViewPortEdges edges { x, y, x + width, y + height };
    ViewPortEdges stored = storedViewPort(receiver, env);
    if (edges.left == stored.left && edges.top == stored.top && edges.right == stored.right && edges.bottom == stored.bottom)
        return undefinedAtom;
    setViewPortEdge(receiver, "_left", edges.left, env);
    setViewPortEdge(receiver, "_top", edges.top, env);
    setViewPortEdge(receiver, "_right", edges.right, env);
    setViewPortEdge(receiver, "_bottom", edges.bottom, env);
    // Truncated toward zero.
    foundation::SRECT truncated { int32_t(edges.left), int32_t(edges.right), int32_t(edges.top), int32_t(edges.bottom) };
    bool onStage = stageOfObject(playerCore(env), live(receiver, env).companion()) != nullptr;
    view.updateViewPort(onStage, truncated);
    return undefinedAtom;
}

bool glimt_text_StageText_get_visible(ScriptObject* receiver, MethodEnv* env)
{
    return liveView(receiver, env).visible();
}

Atom glimt_text_StageText_set_visible(ScriptObject* receiver, bool value, MethodEnv* env)
{
    liveView(receiver, env).setVisible(value);
    return undefinedAtom;
}

int32_t glimt_text_StageText_get_selectionAnchorIndex(ScriptObject* receiver, MethodEnv* env)
{
    return liveView(receiver, env).selectionStart();
}

int32_t glimt_text_StageText_get_selectionActiveIndex(ScriptObject* receiver, MethodEnv* env)
{
    return liveView(receiver, env).selectionEnd();
}

namespace {

// Editing begins in an editable stage text whose companion is on a stage: the player's focus
// moves to the companion, then the view edits (as the script's assignFocus or a press on the
// view begins it). Listeners of the focus change may dispose of the stage text meanwhile.
void beginEditing(ScriptObject* object)
{
    StageTextState* state = stageTextStateOf(object);
    ScriptObject* companion = state ? state->companion() : nullptr;
    if (!state || !state->view().editable() || !stageOfObject(state->core(), companion))
        return;
    object->incrementRef();
    if (player::PlayerInput* input = inputOf(state->core()))
        input->assignFocus(companion);
    if (StageTextState* still = stageTextStateOf(object))
        still->view().beginEditing();
    object->decrementRef();
}

} // namespace

Atom glimt_text_StageText_assignFocus(ScriptObject* receiver, MethodEnv* env)
{
    live(receiver, env);
    beginEditing(receiver);
    return undefinedAtom;
}

Atom glimt_text_StageText_selectRange(ScriptObject* receiver, int32_t anchorIndex, int32_t activeIndex, MethodEnv* env)
{
    liveView(receiver, env).selectRange(anchorIndex, activeIndex);
    return undefinedAtom;
}

// The view's text into a bitmap of the view port's size, or of that size times the stage's
// content scale.
Atom glimt_text_StageText_drawViewPortToBitmapData(
    ScriptObject* receiver, api::display::BitmapDataObject* bitmap, MethodEnv* env)
{
    if (!bitmap)
        env->toplevel()->throwNullArgumentError("bitmap");
    StageTextState& state = live(receiver, env);
    if (!bitmap->valid())
        env->toplevel()->throwArgumentError(kInvalidBitmapDataError);
    double bw = bitmap->width();
    double bh = bitmap->height();
    ViewPortEdges edges = storedViewPort(receiver, env);
    double vw = edges.isSet() ? edges.right - edges.left : 0;
    double vh = edges.isSet() ? edges.bottom - edges.top : 0;
    // FIXME: the stage's content scale factor once the display list keeps one; one meanwhile.
    double scale = 1;
    bool exact = vw == bw && vh == bh;
    bool scaled = stageOfObject(playerCore(env), state.companion()) && vw * scale == bw && vh * scale == bh;
    if (!exact && !scaled)
        env->toplevel()->throwArgumentError(kInvalidParameterError);
    glimt::bitmap::MemoryCanvas* canvas = bitmap->canvas();
    int32_t stride = int32_t(canvas->getRowBytes() / 4);
    if (state.view().drawViewPort(bitmap->pixelAt(0, 0), bitmap->width(), bitmap->height(), stride, exact ? 1 : scale))
        bitmap->changed();
    return undefinedAtom;
}

Atom glimt_text_StageText_dispose(ScriptObject* receiver, MethodEnv* env)
{
    live(receiver, env);
    disposeState(receiver, playerCore(env));
    return undefinedAtom;
}

} // namespace pondrak::playerlib

namespace player {

using pondrak::playerlib::StageTextState;

namespace {

StageTextState* editingStageText(pondrak::ScriptObject* focus)
{
    StageTextState* state = pondrak::playerlib::stateOfCompanion(focus);
    return state && state->view().isEditing() ? state : nullptr;
}

} // namespace

bool stageTextKeyPress(pondrak::ScriptObject* focus, const textfields::EditKey& key)
{
    StageTextState* state = editingStageText(focus);
    return state && state->view().keyPress(key);
}

bool stageTextComposition(pondrak::ScriptObject* focus, const std::u16string& text, int32_t start, int32_t end)
{
    StageTextState* state = editingStageText(focus);
    return state && state->view().composition(text, start, end);
}

bool stageTextCommit(pondrak::ScriptObject* focus, const std::u16string& text)
{
    StageTextState* state = editingStageText(focus);
    return state && state->view().commit(text);
}

textfields::RichEdit* stageTextInputMethodField(pondrak::ScriptObject* focus)
{
    StageTextState* state = editingStageText(focus);
    return state ? state->view().inputMethodField() : nullptr;
}

void stageTextOverlayFrames(View& view, const foundation::MATRIX& twipsToDevice,
    std::vector<glimt::render::RenderOverlay::Frame>& frames)
{
    // The order they were made in: a later stage text lies above an earlier one.
    for (auto& [id, state] : pondrak::playerlib::stageTexts().inOrder()) {
        glimt::render::RenderOverlay::Frame frame {};
        if (state->drawOverlay(view, twipsToDevice, frame))
            frames.push_back(frame);
    }
}

bool stageTextTakesPress(View& view, const foundation::MATRIX& twipsToDevice, foundation::SPOINT point)
{
    // The topmost: a later stage text lies above an earlier one.
    auto states = pondrak::playerlib::stageTexts().inOrder();
    for (auto it = states.rbegin(); it != states.rend(); ++it) {
        foundation::SRECT device;
        if (!it->second->deviceRect(view, twipsToDevice, device) || point.x < device.xmin || point.x >= device.xmax
            || point.y < device.ymin || point.y >= device.ymax)
            continue;
        pondrak::playerlib::beginEditing(it->second->object());
        return true;
    }
    return false;
}

void stageTextsDisplayStateChanged(PlayerAvmCore& core, bool nonInteractiveFullScreen)
{
    for (auto& [id, state] : pondrak::playerlib::stageTexts().inOrder()) {
        if (state->belongsTo(core))
            state->view().setInteractionDisabled(nonInteractiveFullScreen);
    }
}

void stageTextFocusLeft(pondrak::ScriptObject* companion)
{
    if (StageTextState* state = pondrak::playerlib::stateOfCompanion(companion))
        state->focusLeft();
}

} // namespace player

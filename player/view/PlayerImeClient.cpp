// The input method's bridge to an interactive object that is neither a text field nor a stage
// text: a script component that edits text of its own takes compositions through an IIMEClient
// that its "imeStartComposition" listener hands over in the event. Also what the input method
// reads of the text it composes in, from a field's text or through that client.

#include "player/view/PlayerInput.h"

#include "api/display/EventSystem.h"
#include "player/core/CorePlayer.h"
#include "player/library/text/StageTextInput.h"
#include "player/script/NativeEvents.h"
#include "player/script/PlayerAvmCore.h"
#include "player/view/View.h"
#include "text/fields/RichEdit.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace player {

using pondrak::Atom;
using pondrak::ScriptObject;

namespace {

// A script member of the client read, or called with the arguments; undefined when the client
// has no such member. Runs inside a script entry.
Atom imeClientMember(PlayerAvmCore& core, ScriptObject* client, const char* name)
{
    pondrak::Toplevel* toplevel = core.toplevelOfObject(client);
    return toplevel->getPublicProperty(client->toAtom(), core.internStringLatin1(name));
}

void callImeClient(PlayerAvmCore& core, ScriptObject* client, const char* name, int argc, Atom* argv)
{
    Atom member = imeClientMember(core, client, name);
    if (pondrak::isNullOrUndefined(member))
        return;
    argv[0] = client->toAtom();
    core.toplevelOfObject(client)->callFunction(member, argc, argv);
}

// An index of the text as the input method reads it.
int32_t saturatedIndex(int64_t index)
{
    return static_cast<int32_t>(std::clamp<int64_t>(index, 0, std::numeric_limits<int32_t>::max()));
}

// A script string's units, copied where the script entry's frame cannot reach them.
void copyUnits(const pondrak::String* string, std::u16string& units)
{
    if (!string)
        return;
    size_t length = static_cast<size_t>(string->length());
    if (string->is8Bit())
        units.assign(string->latin1Chars(), string->latin1Chars() + length);
    else
        units.assign(string->utf16Chars(), length);
}

} // namespace

ScriptObject* PlayerInput::imeClient() const
{
    return m_imeClient ? *m_imeClient : nullptr;
}

void PlayerInput::setImeClient(ScriptObject* client)
{
    holdRooted(m_imeClient, client);
}

bool PlayerInput::startImeComposition(ScriptObject* object)
{
    pondrak::ClassClosure* eventClass = m_core.events().apiClass(api::display::ApiClass::IMEEvent);
    if (!eventClass || !m_core.canDispatchEvents())
        return false;
    ScriptObject* client = nullptr;
    // The listener stores its client in the event; what it throws leaves no client.
    m_core.runNative([&] {
        pondrak::AvmCore* core = &m_core;
        Atom argv[] = { eventClass->toAtom(), core->internStringLatin1("imeStartComposition")->toAtom(), pondrak::falseAtom,
            pondrak::falseAtom, core->internStringLatin1("")->toAtom() };
        ScriptObject* event = pondrak::atomToScriptObject(eventClass->construct(4, argv));
        m_core.events().dispatchEvent(object, event);
        Atom handed = imeClientMember(m_core, event, "imeClient");
        if (pondrak::atomKind(handed) == pondrak::kObjectType && !pondrak::isNullOrUndefined(handed))
            client = pondrak::atomToScriptObject(handed);
    });
    setImeClient(client);
    return client != nullptr;
}

bool PlayerInput::imeClientComposition(ScriptObject* object, const std::u16string& text, int32_t start, int32_t end)
{
    input::InputNodePtr node = inputNodeOf(object);
    if (!object || !node || !node->isOnDisplayList())
        return false;
    // No client yet: the object is asked for one, and without one the input method's
    // composition is dropped.
    if (!imeClient() && !startImeComposition(object)) {
        if (platform::window::TextInput* textInput = m_view.textInput())
            textInput->clearComposition();
        return false;
    }
    ScriptObject* client = imeClient();
    const char16_t* units = text.data();
    int32_t length = static_cast<int32_t>(text.size());
    // The input method sends no attribute ranges: the client gets null for them.
    m_core.runNative([&] {
        Atom argv[] = { pondrak::nullObjectAtom, m_core.newStringUTF16WithOrder(true, units, length)->toAtom(),
            pondrak::nullObjectAtom, m_core.intToAtom(start), m_core.intToAtom(end) };
        callImeClient(m_core, client, "updateComposition", 4, argv);
    });
    placeCandidatesAtImeClient(client, start, end);
    return true;
}

bool PlayerInput::imeClientCommit(ScriptObject* object, const std::u16string& text)
{
    input::InputNodePtr node = inputNodeOf(object);
    if (!object || !node || !node->isOnDisplayList())
        return false;
    // Only a composition the client took is committed to it: other text is typed as keys. A
    // commit a listener causes while the last one is told goes no further.
    ScriptObject* client = imeClient();
    if (!client || m_confirmingComposition)
        return false;
    const char16_t* units = text.data();
    int32_t length = static_cast<int32_t>(text.size());
    m_confirmingComposition = true;
    m_core.runNative([&] {
        Atom argv[] = { pondrak::nullObjectAtom, m_core.newStringUTF16WithOrder(true, units, length)->toAtom(),
            pondrak::falseAtom };
        callImeClient(m_core, client, "confirmComposition", 2, argv);
    });
    // The committed text is typed text: "textInput" on the object, which listeners may cancel.
    if (m_core.canDispatchEvents()) {
        m_core.runNative([&] {
            Atom values[] = { m_core.newStringUTF16WithOrder(true, units, length)->toAtom() };
            ScriptObject* event = constructNativeEvent(
                m_core, NativeEventKind::Text, m_core.internStringLatin1("textInput"), true, true, values, object);
            m_core.events().dispatchEvent(object, event);
        });
    }
    m_confirmingComposition = false;
    // The composition is over: the next one asks for a client again.
    setImeClient(nullptr);
    dispatchImeComposition(text);
    return true;
}

void PlayerInput::placeCandidatesAtImeClient(ScriptObject* client, int32_t start, int32_t end)
{
    platform::window::TextInput* textInput = m_view.textInput();
    platform::window::TextInputRect rect;
    // No rectangle leaves the candidates where they were.
    if (!textInput || !imeClientTextBounds(client, start, end, rect))
        return;
    m_candidateRect = rect;
    textInput->setCandidateRect(rect);
}

bool PlayerInput::imeClientTextBounds(
    ScriptObject* client, int32_t start, int32_t end, platform::window::TextInputRect& rect)
{
    // The client's bounds of the text, in stage pixels.
    double edges[4] = { NAN, NAN, NAN, NAN };
    m_core.runNative([&] {
        Atom bounds = imeClientMember(m_core, client, "getTextBounds");
        if (pondrak::isNullOrUndefined(bounds))
            return;
        Atom argv[] = { client->toAtom(), m_core.intToAtom(start), m_core.intToAtom(end) };
        Atom rect = m_core.toplevelOfObject(client)->callFunction(bounds, 2, argv);
        if (pondrak::atomKind(rect) != pondrak::kObjectType || pondrak::isNullOrUndefined(rect))
            return;
        const char* names[] = { "x", "y", "width", "height" };
        for (int i = 0; i < 4; ++i)
            edges[i] = m_core.atomToNumber(imeClientMember(m_core, pondrak::atomToScriptObject(rect), names[i]));
    });
    for (double edge : edges) {
        if (!std::isfinite(edge) || std::abs(edge) > 1e7)
            return false;
    }
    foundation::SRECT twips { int32_t(std::lround(edges[0] * 20)), int32_t(std::lround((edges[0] + edges[2]) * 20)),
        int32_t(std::lround(edges[1] * 20)), int32_t(std::lround((edges[1] + edges[3]) * 20)) };
    foundation::SRECT device = m_scene->deviceMatrix().transformRect(twips);
    rect = { device.xmin, device.ymin, device.xmax - device.xmin, device.ymax - device.ymin };
    return true;
}

bool PlayerInput::readImeClientPair(const char* first, const char* second, int32_t& a, int32_t& b)
{
    a = b = -1;
    ScriptObject* client = imeClientForReading();
    if (!client)
        return false;
    bool read = false;
    int32_t values[2] = { -1, -1 };
    m_core.runNative([&] {
        values[0] = pondrak::AvmCore::doubleToInt32(m_core.atomToNumber(imeClientMember(m_core, client, first)));
        values[1] = pondrak::AvmCore::doubleToInt32(m_core.atomToNumber(imeClientMember(m_core, client, second)));
        read = true;
    });
    if (read) {
        a = values[0];
        b = values[1];
    }
    return read;
}

bool PlayerInput::imeSelectionRange(int32_t& start, int32_t& end)
{
    start = end = -1;
    if (textfields::RichEdit* field = imeTextModel()) {
        start = saturatedIndex(field->selectionStart());
        end = saturatedIndex(field->selectionEnd());
        return true;
    }
    int32_t anchor = -1;
    int32_t active = -1;
    if (!readImeClientPair("selectionAnchorIndex", "selectionActiveIndex", anchor, active))
        return false;
    start = std::min(anchor, active);
    end = std::max(anchor, active);
    return start >= 0;
}

bool PlayerInput::imeCompositionRange(int32_t& start, int32_t& end)
{
    start = end = -1;
    if (textfields::RichEdit* field = imeTextModel()) {
        if (!field->hasComposition())
            return false;
        int64_t from = 0;
        int64_t to = 0;
        field->getCompositionRange(from, to);
        start = saturatedIndex(from);
        end = saturatedIndex(to);
        return true;
    }
    if (!readImeClientPair("compositionStartIndex", "compositionEndIndex", start, end))
        return false;
    if (start >= 0 && start < end)
        return true;
    start = end = -1;
    return false;
}

bool PlayerInput::imeTextInRange(int32_t start, int32_t end, std::u16string& text)
{
    text.clear();
    if (textfields::RichEdit* field = imeTextModel())
        return field->inputMethodText(start, end, text);
    ScriptObject* client = imeClientForReading();
    if (!client)
        return false;
    std::u16string units;
    m_core.runNative([&] {
        Atom argv[] = { pondrak::nullObjectAtom, m_core.intToAtom(start), m_core.intToAtom(end) };
        Atom member = imeClientMember(m_core, client, "getTextInRange");
        if (pondrak::isNullOrUndefined(member))
            return;
        argv[0] = client->toAtom();
        Atom result = m_core.toplevelOfObject(client)->callFunction(member, 2, argv);
        if (pondrak::isNullOrUndefined(result))
            return;
        copyUnits(m_core.atomToString(result), units);
    });
    // Nothing to read: the input method has lost its client.
    if (units.empty()) {
        setImeClient(nullptr);
        return false;
    }
    text = std::move(units);
    return true;
}

bool PlayerInput::imeSelectRange(int32_t anchor, int32_t active)
{
    if (textfields::RichEdit* field = imeTextModel()) {
        if (!field->inputMethodSelect(anchor, active))
            return false;
        markTextFocusDirty();
        return true;
    }
    ScriptObject* client = imeClientForReading();
    if (!client)
        return false;
    bool called = false;
    m_core.runNative([&] {
        Atom argv[] = { pondrak::nullObjectAtom, m_core.intToAtom(anchor), m_core.intToAtom(active) };
        callImeClient(m_core, client, "selectRange", 2, argv);
        called = true;
    });
    return called;
}

bool PlayerInput::imeTextBounds(int32_t start, int32_t end, platform::window::TextInputRect& rect)
{
    bool stageText = false;
    if (textfields::RichEdit* field = imeTextModel(&stageText)) {
        foundation::SRECT device;
        if (stageText)
            return false;
        field->updateDeviceMatrix();
        if (!field->inputMethodBounds(start, end, device))
            return false;
        rect = { device.xmin, device.ymin, device.xmax - device.xmin, device.ymax - device.ymin };
        return true;
    }
    ScriptObject* client = imeClientForReading();
    return client && imeClientTextBounds(client, start, end, rect);
}

bool PlayerInput::imeVerticalTextLayout()
{
    // Fields and stage texts lay their lines out across.
    if (imeTextModel())
        return false;
    ScriptObject* client = imeClientForReading();
    if (!client)
        return false;
    bool vertical = false;
    m_core.runNative([&] { vertical = imeClientMember(m_core, client, "verticalTextLayout") != pondrak::falseAtom; });
    return vertical;
}

} // namespace player

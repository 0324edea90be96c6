// The input method's bridge to an interactive object that is neither a text field nor a stage
// text: a script component that edits text of its own takes compositions through an IIMEClient
// that its "imeStartComposition" listener hands over in the event.

#include "player/view/PlayerInput.h"

#include "api/display/EventSystem.h"
#include "player/core/CorePlayer.h"
#include "player/script/NativeEvents.h"
#include "player/script/PlayerAvmCore.h"
#include "player/view/View.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"

#include <cmath>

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
    if (!textInput)
        return;
    // The client's bounds of the composed text, in stage pixels; none (or not a rectangle)
    // leaves the candidates where they were.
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
            return;
    }
    foundation::SRECT twips { int32_t(std::lround(edges[0] * 20)), int32_t(std::lround((edges[0] + edges[2]) * 20)),
        int32_t(std::lround(edges[1] * 20)), int32_t(std::lround((edges[1] + edges[3]) * 20)) };
    foundation::SRECT device = m_scene->deviceMatrix().transformRect(twips);
    platform::window::TextInputRect rect { device.xmin, device.ymin, device.xmax - device.xmin, device.ymax - device.ymin };
    m_candidateRect = rect;
    textInput->setCandidateRect(rect);
}

} // namespace player

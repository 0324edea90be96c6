// The mirror of the legacy engine's values: announcements, variable changes, the focus clip's
// properties, variable and frame requests, setting values and watchpoints.
#include "debug/debugger/PlayerDebugger.h"

#include "debug/debugger/DebuggerWire.h"

namespace debugger {

namespace {

// The clip properties by index, as the debugger names them.
const char* const kPropertyNames[22] = { "_x", "_y", "_xscale", "_yscale", "_currentframe", "_totalframes", "_alpha",
    "_visible", "_width", "_height", "_rotation", "_target", "_framesloaded", "_name", "_droptarget", "_url",
    "_highquality", "_focusrect", "_soundbuftime", "_quality", "_xmouse", "_ymouse" };

} // namespace

// Makes an object known to the debugger: getVariable, setVariable and setWatch do nothing for a
// legacy identifier absent from m_objects. Without a connection or while squelched the message is
// skipped but the registration still happens; in the host's debug mode neither does.
void PlayerDebugger::objectCreated(uint64_t id, bool registerObject)
{
    if (!m_host.inDebugMode())
        return;
    if (isConnected() && !m_squelch) {
        DataRecorder body;
        body.putU64(id);
        send(outbound::ObjectCreated, body);
    }
    if (registerObject)
        m_objects.insert(id);
}

void PlayerDebugger::objectDeleted(uint64_t id)
{
    if (isConnected() && !m_squelch && !m_host.hasScriptVM()) {
        DataRecorder body;
        body.putU64(id);
        send(outbound::ObjectDeleted, body);
    }
    // The entry goes even when no message was sent; otherwise a later object given the same
    // identifier would be reachable without having been registered.
    m_objects.erase(id);
    // Identifier 0 stands for no focus, so sendFocusProperties stops querying the deleted clip.
    if (m_focusObject == id)
        m_focusObject = 0;
}

void PlayerDebugger::announceClip(uint64_t id, const std::string& targetPath)
{
    if (m_host.hasScriptVM() || !isConnected())
        return;
    DataRecorder body;
    body.putU64(id);
    body.putString(targetPath);
    // The clip's message precedes its variables, so the debugger knows the owner before records
    // refer to it.
    send(outbound::ClipRegistered, body);
    announceVariables(id);
    m_objects.insert(id);
}

void PlayerDebugger::announceVariables(uint64_t id)
{
    if (!isConnected() || !m_host.objectExists(id))
        return;
    // Members are read with getters off, so announcing an object does not run its getters.
    for (const DebugMember& member : m_host.members(id, false))
        reportVariable(id, member.name, member.value, member.flags);
}

void PlayerDebugger::reportVariable(uint64_t owner, const std::string& name, const DebugValue& value, uint32_t flags)
{
    if (isConnected())
        sendVariableChange(owner, name, value, flags);
}

void PlayerDebugger::sendVariableChange(uint64_t owner, const std::string& name, const DebugValue& value, uint32_t flags)
{
    // While squelched, a change to $version is the only one that still goes out.
    if (!isConnected() || (m_squelch && name != "$version"))
        return;
    if ((flags & variableflag::DontEnumerate) && !m_options.enumerateOverride)
        return;
    DataRecorder body;
    body.putU64(owner);
    body.putString(name);
    body.putU16(uint16_t(value.type));
    body.putU32(flags);
    // Owner, name, type and flags are already written, and the type tells the reader which payload
    // follows: undefined and null add none, and an object that did not resolve adds identifier 0.
    switch (value.type) {
    case ValueTypeCode::Number:
        body.putDouble(value.number);
        break;
    case ValueTypeCode::Undefined:
    case ValueTypeCode::Null:
        break;
    case ValueTypeCode::Object:
    case ValueTypeCode::Clip:
        body.putU64(value.resolved ? value.objectId : 0);
        break;
    case ValueTypeCode::Boolean:
        body.putU8(value.boolean ? 1 : 0);
        break;
    // Text travels in its own message, with the same four leading fields rebuilt in a second
    // recorder; returning here keeps the half-filled body from going out as VariableValue.
    case ValueTypeCode::String: {
        DataRecorder text;
        text.putU64(owner);
        text.putString(name);
        text.putU16(uint16_t(value.type));
        text.putU32(flags);
        text.putString(value.text);
        send(outbound::VariableText, text);
        return;
    }
    }
    send(outbound::VariableValue, body);
}

void PlayerDebugger::variableDeleted(uint64_t owner, const std::string& name)
{
    if (!isConnected() || m_squelch)
        return;
    DataRecorder body;
    body.putU64(owner);
    body.putString(name);
    send(outbound::VariableDeleted, body);
}

// Applies the same DontEnumerate filter as sendVariableChange, so a requested listing hides the
// members that the change messages hide.
void PlayerDebugger::appendMembers(DataRecorder& out, uint64_t id, bool runGetters)
{
    for (const DebugMember& member : m_host.members(id, runGetters)) {
        if ((member.flags & variableflag::DontEnumerate) && !m_options.enumerateOverride)
            continue;
        appendVariableRecord(out, id, member.name, member.value, member.flags);
    }
}

// Answers with one Variables message, which on the legacy path is empty when nothing was found.
// Flag bit 0 lets getters run and bit 1 adds the members of an object value: flags 3 does both,
// flags 2 lists members without running getters. Identifier 0 asks the host for a name of the
// frame. When the VM bridge fills the body, value stays empty and the record building below is
// skipped.
void PlayerDebugger::getVariable(uint64_t id, const std::string& name, uint32_t flags)
{
    // The earlier state is saved rather than taken to be false, so a request handled during
    // another evaluation does not end that one.
    bool wasEvaluating = m_evaluating;
    m_evaluating = true;
    DataRecorder body;
    std::optional<DebugValue> value;
    uint64_t owner = id;
    if (usesVM()) {
        m_vmBridge->getVariable(body, id, name, flags);
    } else if (id) {
        // Only objects the debugger was told of can be reached.
        if (m_objects.count(id) && m_host.objectExists(id)) {
            if (name.empty()) {
                value = m_host.objectValue(id);
            } else {
                // A lookup with getters that finds nothing is tried again without them before the
                // member counts as missing.
                std::optional<DebugMember> member = m_host.member(id, name, flags & 1);
                if (!member && (flags & 1))
                    member = m_host.member(id, name, false);
                if (member)
                    value = member->value;
            }
        }
    } else {
        value = m_host.frameName(name);
    }
    if (value) {
        appendVariableRecord(body, owner, name, *value, 0);
        if ((flags & 2) && value->isObjectLike() && value->resolved && m_host.objectExists(value->objectId)) {
            uint64_t object = value->objectId;
            // The debugger may ask for the members' members in turn.
            m_objects.insert(object);
            appendMembers(body, object, flags & 1);
            if (value->type == ValueTypeCode::Clip || m_host.isClip(object)) {
                // A property the host does not supply is left out, so the debugger cannot count on
                // 22 records here.
                for (uint32_t index = 0; index < 22; ++index) {
                    if (std::optional<DebugValue> property = m_host.clipProperty(object, index))
                        appendVariableRecord(body, object, std::string("_") + kPropertyNames[index], *property, 0);
                }
            }
        }
    }
    send(outbound::Variables, body);
    m_evaluating = wasEvaluating;
}

void PlayerDebugger::getFrame(uint32_t depth)
{
    DataRecorder body;
    if (usesVM()) {
        m_vmBridge->getFrame(body, depth);
        send(outbound::FrameVariables, body);
        return;
    }
    uint64_t activation = 0;
    std::optional<std::vector<DebugMember>> variables = m_host.frameVariables(depth, activation);
    if (!variables) {
        // A depth without a frame is answered by 0xFFFFFFFF alone, with no second word and no
        // records.
        body.putU32(uint32_t(-1));
        send(outbound::FrameVariables, body);
        return;
    }
    body.putU32(depth);
    body.putU32(0);
    // Registering the activation lets later getVariable and setVariable requests reach the frame's
    // variables through this identifier.
    m_objects.insert(activation);
    for (const DebugMember& member : *variables)
        appendVariableRecord(body, activation, member.name, member.value, member.flags);
    send(outbound::FrameVariables, body);
}

void PlayerDebugger::setVariable(uint64_t id, const std::string& name, const std::string& typeName, const std::string& text)
{
    DebugValue value = parseValue(text, typeName);
    bool wasEvaluating = m_evaluating;
    // The flag is raised only with the invokeSetters option on; the last line puts back the
    // earlier state in both cases.
    if (m_options.invokeSetters)
        m_evaluating = true;
    if (usesVM()) {
        // The bridge takes the type name and text as they came; the parsed value serves only the
        // two legacy branches.
        m_vmBridge->setVariable(id, name, { typeName, text });
    } else if (id) {
        if (m_objects.count(id) && m_host.objectExists(id))
            m_host.setMember(id, name, value);
    } else {
        m_host.setFrameName(name, value);
    }
    m_evaluating = wasEvaluating;
}

void PlayerDebugger::setFocus(uint64_t id)
{
    m_focusObject = id;
    // Forgetting the cached values makes the call below send each property the new clip has, even
    // one equal to the previous clip's.
    for (std::optional<DebugValue>& value : m_focusValues)
        value.reset();
    sendFocusProperties();
}

void PlayerDebugger::setFocusProperty(uint32_t index, const std::string& typeName, const std::string& text)
{
    if (index >= 22 || !m_focusObject || !m_objects.count(m_focusObject) || !m_host.isClip(m_focusObject))
        return;
    m_host.setClipProperty(m_focusObject, index, parseValue(text, typeName));
    // Comparing the whole set again also reports side effects: if writing index 2 altered index 8
    // as well, both go out.
    sendFocusProperties();
}

void PlayerDebugger::sendFocusProperties()
{
    if (!m_focusObject || !isConnected() || !m_objects.count(m_focusObject) || !m_host.isClip(m_focusObject))
        return;
    for (uint32_t index = 0; index < 22; ++index) {
        std::optional<DebugValue> value = m_host.clipProperty(m_focusObject, index);
        // A cached 10 that is still 10 sends nothing, while a change to 12 is stored and sent. A
        // property the host no longer supplies keeps its cached value.
        if (!value || m_focusValues[index] == value)
            continue;
        m_focusValues[index] = value;
        DataRecorder body;
        body.putU64(m_focusObject);
        body.putU16(uint16_t(index));
        body.putString(value->valueText().value_or(std::string()));
        send(outbound::FocusProperty, body);
    }
}

// Sets or removes a watch and answers in either case: a success word, the previous pair, the new
// pair, the identifier and the name. Setting (3, 1) over (0, 0) answers 1, 0, 0, 3, 1; removing it
// then answers 1, 3, 1, 0, 0. On failure the success word and the new pair are 0.
void PlayerDebugger::setWatch(uint64_t id, const std::string& name, uint16_t first, uint16_t second, bool narrow, bool remove)
{
    WatchWords previous;
    bool done = false;
    if (usesVM()) {
        if (std::optional<WatchWords> words = m_vmBridge->setWatch(id, name, { first, second }, remove)) {
            previous = *words;
            done = true;
        }
    } else if (m_objects.count(id) && m_host.objectExists(id)) {
        if (std::optional<WatchWords> words = m_host.watchWords(id, name)) {
            previous = *words;
            WatchWords next { remove ? uint16_t(0) : first, remove ? uint16_t(0) : second };
            m_host.setWatchWords(id, name, next);
            if (next.first)
                m_watches.insert(name);
            else
                m_watches.erase(name);
            done = true;
        }
    }
    DataRecorder body;
    body.putU16(done ? 1 : 0);
    body.putU16(previous.first);
    body.putU16(previous.second);
    body.putU16(done && !remove ? first : 0);
    body.putU16(done && !remove ? second : 0);
    // An identifier above 65535 survives only in the wide answer.
    if (narrow)
        body.putU16(uint16_t(id));
    else
        body.putU64(id);
    body.putString(name);
    send(narrow ? outbound::Watch : outbound::WideWatch, body);
}

} // namespace debugger

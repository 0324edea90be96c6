// The compiled methods of glimt.external.ExtensionContext and glimt.events.StatusEvent, and the
// script world that native extension code reaches through them. Each ExtensionContext keeps the
// number of its native state in a private field; the state is the extension interface's view of
// this script core (ExtensionValues) and holds the native context. Handles native code holds sit
// in the object's "_handles" Array, so that the collector keeps them while the call runs.

#include "abc/corelib.h"
#include "abc/playerlib.h"
#include "api/display/BitmapDataObject.h"
#include "bitmap/Canvas.h"
#include "foundation/net/NetworkASync.h"
#include "player/extensions/NativeExtensions.h"
#include "player/globals/CTGlobals.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerResources.h"
#include "player/core/TaskMessage.h"
#include "player/library/LibrarySupport.h"
#include "player/library/app/AppSupport.h"
#include "player/library/extensions/ExtensionHost.h"
#include "player/library/filesystem/FileObjects.h"
#include "shared/messages/PlayerErrors.h"
#include "vm/core/ErrorCodes.h"
#include "vm/core/Exception.h"
#include "vm/core/Multiname.h"
#include "vm/core/Namespace.h"
#include "vm/core/StackString.h"
#include "vm/core/String.h"
#include "vm/exec/execution/MethodEnvOperations.h"
#include "vm/library/Array/ArrayNatives.h"
#include "vm/library/ByteArray/ByteArrayNatives.h"
#include "vm/library/CoreClasses.h"

#include <csetjmp>
#include <functional>
#include <memory>
#include <unordered_map>

namespace player::extensions {

namespace {

player::extensions::ExtensionRegistry* s_registry = nullptr;

} // namespace

void setExtensionRegistry(player::extensions::ExtensionRegistry* registry)
{
    s_registry = registry;
}

} // namespace player::extensions

namespace pondrak::playerlib {

using api::display::ApiClass;
using player::extensions::ScriptOutcome;
using player::extensions::ScriptValue;
using player::extensions::ValueKind;

namespace {

// The message target of one context: an asynchronous operation of the core's player, owned by
// the process registry of operations once made. Disposing cancels it, which drops what waits.
class StatusTarget final : public foundation::NetworkASync {
public:
    StatusTarget(player::CorePlayer& player, StatusTarget** owner)
        : foundation::NetworkASync(player.asyncHandle())
        , m_owner(owner)
    {
    }
    void onCancel() override { *m_owner = nullptr; }

private:
    StatusTarget** m_owner;
};

// The native state of one ExtensionContext: this core as the extension interface sees it, and
// the native context. The script object is kept alive (counted) until disposed.
class ExtensionState final : public player::extensions::ExtensionValues {
public:
    ExtensionState(player::PlayerAvmCore* core, ScriptObject* object)
        : m_core(core)
        , m_object(object)
    {
        m_object->incrementRef();
        m_target = new StatusTarget(core->corePlayer(), &m_target);
        m_targetId = m_target->id();
    }
    ~ExtensionState() override
    {
        m_context.reset();
        if (m_target)
            m_target->cancel();
        m_object->decrementRef();
    }

    // Posts a task for the main thread; called from any thread.
    player::extensions::ExtensionRegistry::Post poster()
    {
        foundation::ASyncManager* manager = m_core->corePlayer().globals().asyncManager();
        int64_t targetId = m_targetId;
        return [manager, targetId](std::function<void()> task) {
            foundation::NetworkASync* target = manager ? manager->findById(targetId) : nullptr;
            if (target)
                target->postMessage(new player::TaskMessage(std::move(task)));
        };
    }

    std::unique_ptr<player::extensions::ExtensionContext>& context() { return m_context; }
    // Calls in progress: a context disposed by script code that its own call ran goes when the
    // outermost call returns.
    int32_t callsInProgress { 0 };
    // The method environment of the call in progress: class lookups start from it.
    void setEnvironment(MethodEnv* env) { m_env = env; }

    // --- ExtensionValues

    ValueKind kindOf(ScriptValue v) const override
    {
        Atom atom = Atom(v);
        switch (atomKind(atom)) {
        case kObjectType:
            return atom == nullObjectAtom ? ValueKind::Null : ValueKind::Object;
        case kStringType:
            return atom == nullStringAtom ? ValueKind::Null : ValueKind::String;
        case kNamespaceType:
            return atom == kNamespaceType ? ValueKind::Null : ValueKind::Other;
        case kSpecialType:
            return ValueKind::Undefined;
        case kBooleanType:
            return ValueKind::Boolean;
        case kIntptrType: {
            int64_t value = atomGetIntptr(atom);
            return value >= INT32_MIN && value <= INT32_MAX ? ValueKind::Integer : ValueKind::Number;
        }
        case kDoubleType:
            return ValueKind::Number;
        default:
            return ValueKind::Other;
        }
    }
    ScriptValue nullValue() const override { return nullObjectAtom; }
    ScriptValue undefinedValue() const override { return undefinedAtom; }
    int32_t integerOf(ScriptValue v) const override { return int32_t(atomGetIntptr(Atom(v))); }
    double numberOf(ScriptValue v) const override
    {
        Atom atom = Atom(v);
        return atomKind(atom) == kIntptrType ? double(atomGetIntptr(atom)) : AvmCore::atomToDouble(atom);
    }
    bool booleanOf(ScriptValue v) const override { return Atom(v) == trueAtom; }
    std::string stringOf(ScriptValue v) const override
    {
        StackUTF8String bytes(static_cast<String*>(atomPointer(Atom(v))));
        return std::string(bytes.c_str(), bytes.length());
    }
    ScriptValue newInteger(int32_t value) override { return AvmCore::intToAtom(value); }
    ScriptValue newNumber(double value) override { return m_core->doubleToAtom(value); }
    ScriptValue newBoolean(bool value) override { return booleanAtom(value); }
    ScriptOutcome newString(const std::string& text) override
    {
        const std::string* bytes = &text;
        return guarded([&] { return utf8(m_core, *bytes)->toAtom(); });
    }

    ScriptOutcome construct(const std::string& className, const std::vector<ScriptValue>& args) override
    {
        size_t split = className.rfind("::");
        size_t nameAt = split == std::string::npos ? className.rfind('.') : split;
        String* package = utf8(m_core, nameAt == std::string::npos ? std::string() : className.substr(0, nameAt));
        String* name = utf8(m_core,
            nameAt == std::string::npos ? className : className.substr(nameAt + (split == std::string::npos ? 1 : 2)));
        std::vector<Atom> argv(args.size() + 1, nullObjectAtom);
        for (size_t i = 0; i < args.size(); ++i)
            argv[i + 1] = Atom(args[i]);
        Atom* arguments = argv.data();
        int32_t argc = int32_t(args.size());
        MethodEnv* env = m_env;
        return guarded([&] {
            Namespace* ns = m_core->internNamespace(m_core->newNamespaceFromURI(package, Namespace::Public));
            Multiname multiname(ns, m_core->internString(name), true);
            ScriptObject* global = findDefinition(env, &multiname);
            Atom cls = env->toplevel()->getProperty(global->toAtom(), multiname, env->toplevel()->vtableOf(global->toAtom()));
            ScriptObject* made = objectOf(cls);
            if (!made)
                env->toplevel()->throwTypeError(kConstructOfNonFunctionError);
            return made->construct(argc, arguments);
        });
    }
    ScriptOutcome getProperty(ScriptValue object, const std::string& name) override
    {
        String* key = utf8(m_core, name);
        return guarded([&] { return m_core->toplevel()->getPublicProperty(Atom(object), m_core->internString(key)); });
    }
    ScriptOutcome setProperty(ScriptValue object, const std::string& name, ScriptValue value) override
    {
        String* key = utf8(m_core, name);
        return guarded([&] {
            m_core->toplevel()->setPublicProperty(Atom(object), m_core->internString(key), Atom(value));
            return undefinedAtom;
        });
    }

    bool isArrayLike(ScriptValue v) const override
    {
        const BuiltinTraits& traits = m_core->builtinTraits();
        for (Traits* type : { traits.arrayTraits, traits.vectorIntTraits, traits.vectorUintTraits,
                 traits.vectorDoubleTraits, traits.vectorObjectTraits })
            if (type && m_core->isOfType(Atom(v), type))
                return true;
        return false;
    }
    ScriptOutcome arrayLength(ScriptValue v) override
    {
        return guarded([&] {
            Atom length = m_core->toplevel()->getPublicProperty(Atom(v), m_core->internConstantStringLatin1("length"));
            return m_core->doubleToAtom(m_core->atomToNumber(length));
        });
    }
    ScriptOutcome setArrayLength(ScriptValue v, uint32_t length) override
    {
        return guarded([&] {
            m_core->toplevel()->setPublicProperty(
                Atom(v), m_core->internConstantStringLatin1("length"), AvmCore::uintToAtom(length));
            return undefinedAtom;
        });
    }
    ScriptOutcome elementAt(ScriptValue v, uint32_t index) override
    {
        return guarded([&] { return objectOf(Atom(v))->getUintProperty(index); });
    }
    ScriptOutcome setElementAt(ScriptValue v, uint32_t index, ScriptValue value) override
    {
        return guarded([&] {
            objectOf(Atom(v))->setUintProperty(index, Atom(value));
            return undefinedAtom;
        });
    }

    bool isBitmapData(ScriptValue v) const override { return isInstance(v, m_core->events().apiClass(ApiClass::BitmapData)); }
    bool lockBitmap(ScriptValue v, player::extensions::BitmapPixels& pixels) override
    {
        auto* bitmap = static_cast<api::display::BitmapDataObject*>(objectOf(Atom(v)));
        glimt::bitmap::MemoryCanvas* canvas = bitmap->canvas();
        if (!canvas || !canvas->lock(nullptr))
            return false;
        pixels.width = uint32_t(canvas->width());
        pixels.height = uint32_t(canvas->height());
        pixels.transparent = bitmap->transparent();
        pixels.pixels = reinterpret_cast<uint32_t*>(canvas->getBits());
        pixels.stride32 = canvas->getRowBytes() / 4;
        return pixels.pixels != nullptr;
    }
    void unlockBitmap(ScriptValue v) override
    {
        auto* bitmap = static_cast<api::display::BitmapDataObject*>(objectOf(Atom(v)));
        if (glimt::bitmap::MemoryCanvas* canvas = bitmap->canvas())
            canvas->unlock(0);
    }
    bool isByteArray(ScriptValue v) const override
    {
        return isInstance(v, m_core->toplevel()->builtinClass(BuiltinClassId::ByteArray));
    }
    uint8_t* byteArrayBytes(ScriptValue v, uint32_t& length) override
    {
        auto* bytes = static_cast<ByteArrayObject*>(objectOf(Atom(v)));
        // Acquired bytes may outlive the call: the context keeps the array from now on.
        if (ArrayObject* acquired = arrayField("_acquired"))
            acquired->insertAt(int32_t(acquired->get_length()), Atom(v));
        length = bytes->store().length();
        return length ? bytes->store().data() : nullptr;
    }

    void keepHandle(ScriptValue v) override
    {
        if (ArrayObject* handles = arrayField("_handles"))
            handles->insertAt(int32_t(handles->get_length()), Atom(v));
    }
    void dropHandles() override
    {
        if (ArrayObject* handles = arrayField("_handles"))
            handles->set_length(0);
    }

    void dispatchStatusEvent(void*, const std::string& code, const std::string& level) override
    {
        player::PlayerAvmCore* core = m_core;
        ScriptObject* object = m_object;
        const std::string* codeText = &code;
        const std::string* levelText = &level;
        core->runNative([&] {
            ClassClosure* cls = core->events().apiClass(ApiClass::StatusEvent);
            if (!cls)
                return;
            Atom argv[] = { nullObjectAtom, core->internStringLatin1("status")->toAtom(), falseAtom, falseAtom,
                utf8(core, *codeText)->toAtom(), utf8(core, *levelText)->toAtom() };
            if (ScriptObject* event = objectOf(cls->construct(5, argv)))
                core->events().dispatchEvent(object, event);
        });
    }

private:
    ArrayObject* arrayField(const char* name) const { return pondrak::arrayField(m_object, name); }

    bool isInstance(ScriptValue v, ClassClosure* cls) const
    {
        Atom atom = Atom(v);
        if (!cls || atomKind(atom) != kObjectType || atom == nullObjectAtom)
            return false;
        Traits* traits = cls->instanceTraits();
        return traits && m_core->isOfType(atom, traits);
    }

    // Runs script code that may throw; what it throws becomes the outcome. Nothing with a
    // destructor lives inside the work: a throw jumps over it.
    template <typename Work> ScriptOutcome guarded(Work work)
    {
        ScriptOutcome outcome;
        Exception* failed = nullptr;
        Atom value = undefinedAtom;
        ExceptionFrame frame;
        frame.beginTry(m_core, ExceptionFrame::CatchAll);
        if (setjmp(frame.jumpBuffer) == 0) {
            value = work();
            frame.endTry();
        } else {
            frame.beginCatch();
            failed = m_core->pendingException();
        }
        if (!failed) {
            outcome.value = value;
            return outcome;
        }
        outcome.kind = ScriptOutcome::Kind::Thrown;
        outcome.exception = failed->atom;
        Toplevel* toplevel = m_core->toplevel();
        outcome.referenceError = isInstance(failed->atom, toplevel->builtinClass(BuiltinClassId::ReferenceError));
        outcome.rangeError = isInstance(failed->atom, toplevel->builtinClass(BuiltinClassId::RangeError));
        if (isInstance(failed->atom, toplevel->builtinClass(BuiltinClassId::Error))) {
            Atom thrown = failed->atom;
            ScriptOutcome id = guardedErrorID(thrown);
            outcome.errorID = id.kind == ScriptOutcome::Kind::Done ? int32_t(atomGetIntptr(Atom(id.value))) : -1;
        }
        return outcome;
    }

    ScriptOutcome guardedErrorID(Atom error)
    {
        ScriptOutcome outcome;
        ExceptionFrame frame;
        frame.beginTry(m_core, ExceptionFrame::CatchAll);
        if (setjmp(frame.jumpBuffer) == 0) {
            Atom id = m_core->toplevel()->getPublicProperty(error, m_core->internConstantStringLatin1("errorID"));
            outcome.value = AvmCore::intToAtom(m_core->atomToInt32(id));
            frame.endTry();
        } else {
            frame.beginCatch();
            outcome.kind = ScriptOutcome::Kind::Thrown;
        }
        return outcome;
    }

    player::PlayerAvmCore* m_core;
    ScriptObject* m_object;
    MethodEnv* m_env { nullptr };
    StatusTarget* m_target { nullptr };
    int64_t m_targetId { -1 };
    std::unique_ptr<player::extensions::ExtensionContext> m_context;
};

std::unordered_map<int32_t, std::unique_ptr<ExtensionState>>& states()
{
    static auto* table = new std::unordered_map<int32_t, std::unique_ptr<ExtensionState>>();
    return *table;
}

int32_t s_nextState = 1;

// The state of a context, or null once disposed (or for one made by script construction).
ExtensionState* stateOf(ScriptObject* receiver)
{
    Atom id = privateField(receiver, "_context");
    if (atomKind(id) != kIntptrType)
        return nullptr;
    auto found = states().find(int32_t(atomGetIntptr(id)));
    return found == states().end() ? nullptr : found->second.get();
}

std::string textOf(String* text)
{
    StackUTF8String bytes(text);
    return std::string(bytes.c_str(), bytes.length());
}

// The context's native half, or IllegalOperationError 3501 once disposed.
ExtensionState& liveState(ScriptObject* receiver, MethodEnv* env)
{
    ExtensionState* state = stateOf(receiver);
    if (!state || !state->context() || state->context()->isDisposed())
        env->toplevel()->throwIllegalOperationError(player::kExtensionContextDisposedError);
    return *state;
}

// Makes the state and its native context; false when the extension is not registered.
bool createContext(ScriptObject* made, String* extensionID, String* contextType, MethodEnv* env)
{
    int32_t id = s_nextState++;
    auto state = std::make_unique<ExtensionState>(playerCore(env), made);
    state->setEnvironment(env);
    std::unique_ptr<player::extensions::ExtensionContext> context = player::extensions::ExtensionContext::create(
        *player::extensions::s_registry, *state, textOf(extensionID), contextType ? textOf(contextType) : std::string(),
        made, state->poster());
    if (!context)
        return false;
    state->context() = std::move(context);
    setPrivateField(made, "_context", AvmCore::intToAtom(id));
    states().emplace(id, std::move(state));
    return true;
}

} // namespace

// --- glimt.events.StatusEvent

Atom glimt_events_StatusEvent_iinit(
    ScriptObject* receiver, String* type, bool bubbles, bool cancelable, String* code, String* level, MethodEnv* env)
{
    glimt_events_Event_iinit(receiver, type, bubbles, cancelable, env);
    setFieldValue(receiver, "_code", code, env);
    setFieldValue(receiver, "_level", level, env);
    return undefinedAtom;
}

ScriptObject* glimt_events_StatusEvent_clone(ScriptObject* receiver, MethodEnv* env)
{
    api::display::EventSystem& events = eventsOf(env);
    Atom argv[] = { nullObjectAtom, events.eventType(receiver)->toAtom(), booleanAtom(events.eventBubbles(receiver)),
        booleanAtom(events.eventCancelable(receiver)), privateField(receiver, "_code"), privateField(receiver, "_level") };
    return objectOf(events.apiClass(ApiClass::StatusEvent)->construct(5, argv));
}

// --- glimt.external.ExtensionContext

Atom glimt_external_ExtensionContext_iinit(ScriptObject* receiver, MethodEnv* env)
{
    glimt_events_EventDispatcher_iinit(receiver, nullptr, env);
    setPrivateField(receiver, "_scriptData", nullObjectAtom);
    setPrivateField(receiver, "_handles", ArrayObject::create(builtinClassOf(env, BuiltinClassId::Array), 0)->toAtom());
    setPrivateField(receiver, "_acquired", ArrayObject::create(builtinClassOf(env, BuiltinClassId::Array), 0)->toAtom());
    return undefinedAtom;
}

// Null when no extension of the id is registered. Extensions are the main player's: a worker's
// player is refused.
ScriptObject* glimt_external_ExtensionContext_static_createExtensionContext(
    ClassClosure* cls, String* extensionID, String* contextType, MethodEnv* env)
{
    player::throwIfWorker(*playerCore(env));
    if (!extensionID)
        env->toplevel()->throwArgumentError(kInvalidParameterError, "extensionID");
    if (!player::extensions::s_registry)
        return nullptr;
    Atom argv[] = { nullObjectAtom };
    ScriptObject* made = objectOf(cls->construct(0, argv));
    if (!made || !createContext(made, extensionID, contextType, env))
        return nullptr;
    return made;
}

// The folder of the extension's package in the application's bundle, as a new File.
player::FileObject* glimt_external_ExtensionContext_static_getExtensionDirectory(
    ClassClosure*, String* extensionID, MethodEnv* env)
{
    player::throwIfWorker(*playerCore(env));
    if (!extensionID)
        env->toplevel()->throwNullArgumentError("extensionID");
    player::extensions::ExtensionRecord* record
        = player::extensions::s_registry ? player::extensions::s_registry->find(textOf(extensionID)) : nullptr;
    if (!record)
        env->toplevel()->throwArgumentError(kInvalidArgumentError, "extensionID");
    String* path = utf8(env->toplevel()->core(), record->directory());
    auto* files = static_cast<player::FileClass*>(eventsOf(env).apiClass(ApiClass::File));
    return files->constructFile(path);
}

Atom glimt_external_ExtensionContext_call(
    ScriptObject* receiver, String* functionName, Atom* args, uint32_t count, MethodEnv* env)
{
    ExtensionState& state = liveState(receiver, env);
    int32_t error = 0;
    String* errorArgument = nullptr;
    Atom value = nullObjectAtom;
    {
        std::vector<ScriptValue> arguments(args, args + count);
        state.setEnvironment(env);
        ++state.callsInProgress;
        player::extensions::ExtensionContext::CallResult result
            = state.context()->call(functionName ? textOf(functionName) : std::string("null"), arguments);
        --state.callsInProgress;
        error = result.errorNumber;
        if (!result.errorArgument.empty())
            errorArgument = utf8(env->toplevel()->core(), result.errorArgument);
        value = Atom(result.value);
    }
    if (state.callsInProgress == 0 && state.context()->isDisposed())
        states().erase(int32_t(atomGetIntptr(privateField(receiver, "_context"))));
    if (error == player::kExtensionFunctionNotFoundError)
        env->toplevel()->throwArgumentError(error, errorArgument);
    if (error)
        env->toplevel()->throwIllegalOperationError(error);
    return value;
}

Atom glimt_external_ExtensionContext_get_glimtScriptData(ScriptObject* receiver, MethodEnv* env)
{
    liveState(receiver, env);
    return privateField(receiver, "_scriptData");
}

Atom glimt_external_ExtensionContext_set_glimtScriptData(ScriptObject* receiver, Atom value, MethodEnv* env)
{
    liveState(receiver, env);
    setPrivateField(receiver, "_scriptData", value);
    return undefinedAtom;
}

// Runs the context finalizer once; status events posted later never reach scripts.
Atom glimt_external_ExtensionContext_dispose(ScriptObject* receiver, MethodEnv* env)
{
    ExtensionState* state = stateOf(receiver);
    if (!state)
        return undefinedAtom;
    state->setEnvironment(env);
    if (state->context())
        state->context()->dispose();
    if (state->callsInProgress == 0)
        states().erase(int32_t(atomGetIntptr(privateField(receiver, "_context"))));
    return undefinedAtom;
}

// --- The area's classes

void makeExtensionClasses(ClassMaker& maker)
{
    maker.make(classIndex_glimt_events_StatusEvent, maker.made(classIndex_glimt_events_Event), ApiClass::StatusEvent);
    maker.make(classIndex_glimt_external_ExtensionContext, maker.made(classIndex_glimt_events_EventDispatcher));
}

} // namespace pondrak::playerlib

// Class 101: the methods every legacy object and function shares, and the Object constructor.
#include "foundation/text/GlimtString16.h"
#include "gc/SystemAlloc.h"
#include "legacy/core/ScriptObject.h"
#include "legacy/natives/NativeTable.h"

#include <vector>

namespace legacy {

namespace {

// Runs a method by its number: objectNatives resolves the this value, lets prepareArguments reduce
// the arguments in place, then runs the method on the reduced values, so these steps keep their
// order. Calls and broadcasts push their arguments on the player's operand stack before invoking
// script. broadcastMessageByName brings native events through the same dispatcher. An early return
// may leave call.result as it came in.
enum ObjectMethod : int64_t {
    kWatch = 0,
    kUnwatch = 1,
    kAddProperty = 2,
    kValueOf = 3,
    kToString = 4,
    kHasOwnProperty = 5,
    kIsPrototypeOf = 6,
    kPropertyIsEnumerable = 7,
    kRegisterClass = 8,
    kConstructor = 9,
    kCall = 10,
    kApply = 11,
    kBroadcastMessage = 12,
};

// Converts in place, so objectNatives later reads the converted values from the same call.args.
// With too few arguments it leaves them alone, and the method's own count check decides the
// result.
void prepareArguments(NativeCallInfo& call, bool thisIsFunction)
{
    CorePlayer* player = call.player;
    ScriptAtom* argv = call.args;
    switch (call.methodId) {
    case kWatch:
    case kAddProperty:
        if (call.argc < (call.methodId == kWatch ? 2 : 3))
            return;
        if (argv[0].getType() == kTypeObject)
            argv[0] = player->toName(argv[0]);
        player->toObjectInPlace(argv[1]);
        if (call.methodId == kAddProperty)
            player->toObjectInPlace(argv[2]);
        return;
    case kUnwatch:
    case kBroadcastMessage:
        if (call.argc >= 1)
            player->nameIfObject(argv[0]);
        return;
    case kHasOwnProperty:
    case kPropertyIsEnumerable:
        if (call.argc >= 1)
            player->toStringIfObject(argv[0]);
        return;
    case kIsPrototypeOf:
    case kConstructor:
        if (call.argc >= 1)
            player->toObjectInPlace(argv[0]);
        return;
    case kRegisterClass: {
        if (call.argc < 2)
            return;
        // An object that is not a function ends the preparation with both arguments unconverted.
        // Only the preparation stops here: objectNatives still goes on to registerClass.
        ScriptObject* classObject = argv[1].getObject();
        if (classObject && !classObject->isFunction())
            return;
        player->toStringIfObject(argv[0]);
        player->toObjectInPlace(argv[1]);
        return;
    }
    case kCall:
    case kApply:
        if (!thisIsFunction || call.argc < 1)
            return;
        player->toObjectInPlace(argv[0]);
        if (call.methodId == kApply && call.argc >= 2)
            player->toObjectInPlace(argv[1]);
        return;
    default:
        return;
    }
}

// The own variable of the object named by the text of value, or null.
ScriptVariable* ownVariable(CorePlayer* player, ScriptObject* object, const ScriptAtom& value)
{
    ScriptAtom name = player->toName(value);
    if (name.tag() != kTagName || !name.getStringRep()->length())
        return nullptr;
    return object->lookupVariable(name.getStringRep());
}

// Climbs from the object's prototype, not from the object itself. A chain that loops back would
// never end, so at kMaxPrototypeDepth the walk notifies the debugger, aborts the script and
// answers false.
bool isPrototypeOf(CorePlayer* player, ScriptObject* prototype, ScriptObject* object)
{
    ScriptObject* link = object->getPrototype();
    for (int depth = 0; link; ++depth, link = link->getPrototype()) {
        if (depth >= kMaxPrototypeDepth) {
            player->sendDebuggerEvent(kDebuggerEventPrototypeChain);
            player->setScriptAborted(true);
            return false;
        }
        if (link == prototype)
            return true;
    }
    return false;
}

// Called without new, it returns the given value itself, or a new object when the value is
// missing, undefined or null. With new, a given value replaces the this value, provided that
// object can take native data.
void construct(NativeCallInfo& call, ScriptObject* self)
{
    CorePlayer* player = call.player;
    bool given = call.argc >= 1 && !call.args[0].isUndefinedOrNull();
    if (!call.construct) {
        if (given)
            call.result = call.args[0];
        else
            call.result.initNewObject(player);
        return;
    }
    if (given && self && self->canAttachNativeData())
        call.thisValue = call.args[0];
}

// Arguments are pushed last first, leaving the first on top. f.call(o, 1, 2) has argc 3: it pushes
// 2, then 1, and passes a count of 2. f.apply(o, [1, 2]) builds the same stack from the list's
// elements.
void callFunction(NativeCallInfo& call, ScriptObject* function)
{
    CorePlayer* player = call.player;
    ScriptObject* receiver = call.argc >= 1 ? player->toScriptObject(call.args[0]) : nullptr;
    if (!receiver)
        receiver = player->getGlobalObject(true);
    // This check comes before any push, so a refused call leaves nothing behind on the stack.
    if (!receiver || !player->canAccessObject(receiver, false))
        return;
    GlimtScriptStack& stack = player->operandStack();
    int32_t count = 0;
    if (call.methodId == kCall) {
        for (int32_t i = call.argc - 1; i >= 1; --i)
            stack.push(call.args[i]);
        count = call.argc > 1 ? call.argc - 1 : 0;
    } else if (ScriptObject* list = call.argc >= 2 ? call.args[1].getObject() : nullptr) {
        // The elements present bound the arguments, not a length the script may have set far beyond.
        int32_t length = list->presentLength();
        for (int32_t i = length - 1; i >= 0; --i) {
            ScriptAtom element;
            list->getElement(i, &element);
            stack.push(element);
        }
        count = length > 0 ? length : 0;
    }
    call.result = player->callMethodForResult(receiver, ScriptAtom(), count, false, function);
}

void broadcastMessage(NativeCallInfo& call, ScriptObject* self)
{
    CorePlayer* player = call.player;
    ScriptAtom listenersValue;
    if (!player->getMember(self, player->intern("_listeners").getStringRep(), &listenersValue))
        return;
    ScriptObject* listeners = listenersValue.getObject();
    if (!listeners || call.argc < 1)
        return;
    ScriptAtom method = player->toName(call.args[0]);
    if (method.tag() != kTagName)
        return;
    // Below version 7 the walk reads the live array, so a handler that adds or removes listeners
    // changes who is called next. From 7 on it uses copies made before the first call, and such
    // changes wait for the next broadcast.
    bool live = player->calcContentVersion() < 7;
    // The elements present bound the walk, not a length the script may have set far beyond.
    int32_t length = listeners->presentLength();
    std::vector<ScriptAtom> copies;
    if (!live) {
        for (int32_t i = 0; i < length; ++i) {
            ScriptAtom element;
            listeners->getElement(i, &element);
            copies.push_back(element);
        }
    }
    // From here the result is false until a listener is called. It then turns true whether or not
    // that listener has the method, since the outcome of the call is not looked at.
    call.result.initBoolean(false);
    for (int32_t i = 0; live ? i < listeners->getLength() : i < length; ++i) {
        ScriptAtom element;
        if (live) {
            listeners->getElement(i, &element);
            // Undefined ends the live walk only past the present elements; among them it may be a
            // mere gap. Without this stop, a length set to a million would be walked index by
            // index.
            if (element.getType() == kTypeUndefined && i >= listeners->presentLength())
                break;
        } else
            element = copies[static_cast<size_t>(i)];
        ScriptObject* listener = player->toScriptObject(element);
        if (!listener)
            continue;
        // The arguments are pushed afresh for each listener; the count passed below leaves out the
        // method name.
        for (int32_t a = call.argc - 1; a >= 1; --a)
            player->operandStack().push(call.args[a]);
        player->callMethodForResult(listener, method, call.argc - 1);
        call.result.initBoolean(true);
    }
}

} // namespace

void objectNatives(NativeCallInfo& call)
{
    CorePlayer* player = call.player;
    ScriptObject* self = player->toScriptObject(call.thisValue);
    // The last enumerator is the upper bound, so a method numbered above kBroadcastMessage is
    // ignored until this check is raised too.
    if (call.methodId > kBroadcastMessage || call.methodId < 0)
        return;
    if (!self && call.methodId != kConstructor)
        return;
    prepareArguments(call, self && self->isFunction());
    ScriptAtom* argv = call.args;
    switch (call.methodId) {
    case kWatch: {
        call.result.initBoolean(false);
        if (call.argc < 2)
            return;
        ScriptAtom userData = call.argc >= 3 ? argv[2] : ScriptAtom();
        ScriptAtom name = player->toName(argv[0]);
        call.result.initBoolean(self->watch(name.getStringRep(), argv[1], userData, player->rootCaseRule()));
        return;
    }
    case kUnwatch:
        call.result.initBoolean(call.argc >= 1 && self->unwatch(player->toName(argv[0]).getStringRep()));
        return;
    case kAddProperty: {
        call.result.initBoolean(false);
        if (call.argc < 3)
            return;
        ScriptAtom name = player->toName(argv[0]);
        if (name.tag() == kTagName)
            call.result.initBoolean(self->addProperty(name.getStringRep(), argv[1], argv[2], 0));
        return;
    }
    case kValueOf:
        call.result = call.thisValue;
        return;
    case kToString:
        call.result.initString(player, self->isFunction() ? "[type Function]" : "[object Object]",
            player->calcContentVersion());
        return;
    case kHasOwnProperty:
    case kPropertyIsEnumerable: {
        ScriptVariable* entry = call.argc >= 1 ? ownVariable(player, self, argv[0]) : nullptr;
        // A variable carrying the chosen flag is answered as false: hasOwnProperty hides those
        // marked kVarVersion5Only, propertyIsEnumerable those marked kVarDontEnum.
        uint32_t mask = call.methodId == kHasOwnProperty ? kVarVersion5Only : kVarDontEnum;
        call.result.initBoolean(entry && !(entry->getFlags() & mask));
        return;
    }
    case kIsPrototypeOf: {
        ScriptObject* object = call.argc >= 1 ? argv[0].getObject() : nullptr;
        call.result.initBoolean(object && isPrototypeOf(player, self, object));
        return;
    }
    case kRegisterClass: {
        if (call.argc < 2)
            return;
        char* name = player->toCString(argv[0]);
        call.result.initBoolean(player->registerClass(name, player->toScriptObject(argv[1])));
        grumel::systemFree(name);
        return;
    }
    case kConstructor:
        construct(call, self);
        return;
    case kCall:
    case kApply:
        if (self->isFunction())
            callFunction(call, self);
        return;
    case kBroadcastMessage:
        broadcastMessage(call, self);
        return;
    default:
        return;
    }
}

// Builds the call a script would make with broadcastMessage(event, ...args); two args give an argc
// of 3. The values are copied behind the event name, so the conversions in place touch only
// callArgs. The result stays in the local call and is dropped.
void broadcastMessageByName(CorePlayer* player, const ScriptAtom& broadcaster, const char* event,
    const std::vector<ScriptAtom>& args)
{
    std::vector<ScriptAtom> callArgs(1);
    callArgs[0].initString(player, event, player->calcContentVersion());
    callArgs.insert(callArgs.end(), args.begin(), args.end());
    NativeCallInfo call { player, nullptr, static_cast<int32_t>(callArgs.size()), callArgs.data(), false, ScriptAtom(),
        broadcaster, kBroadcastMessage, 0, nullptr };
    objectNatives(call);
}

} // namespace legacy

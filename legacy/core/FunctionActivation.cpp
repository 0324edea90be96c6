// The activation of a function written in the legacy language: its context is built as a running
// body would see it, then the body is queued (the engine runs no legacy code) and the context given up.
#include "legacy/core/ActionContext.h"
#include "legacy/core/ClipObjects.h"
#include "legacy/core/CorePlayer.h"
#include "legacy/core/ScriptObject.h"

#include <algorithm>
#include <string>

namespace legacy {

namespace {

// Reads the function's code front to back; a read past the end gives zeros, as a truncated header does.
class CodeReader {
public:
    // Keeps a reference to the code, not a copy, so the vector must outlive the reader.
    explicit CodeReader(const std::vector<uint8_t>& code)
        : m_code(code)
    {
    }
    uint8_t byte() { return m_position < m_code.size() ? m_code[m_position++] : 0; }
    uint16_t word()
    {
        // The low byte is read in its own statement because the operands of | have no fixed order
        // of evaluation; bytes 34 12 (hex) must give 0x1234.
        uint16_t low = byte();
        return static_cast<uint16_t>(low | (byte() << 8));
    }
    std::string text()
    {
        std::string result;
        while (m_position < m_code.size() && m_code[m_position])
            result += static_cast<char>(m_code[m_position++]);
        // Steps over the terminating zero. When the code ends before one, the position lands one
        // past the size, which byte() and block() both tolerate.
        ++m_position;
        return result;
    }
    // Copies up to size bytes without moving the position, so it suits a last read. Both ends are
    // clamped: asked for 10 bytes with 4 left, it gives 4.
    std::vector<uint8_t> block(size_t size)
    {
        size_t begin = std::min(m_position, m_code.size());
        size_t end = std::min(begin + size, m_code.size());
        return std::vector<uint8_t>(m_code.begin() + static_cast<long>(begin), m_code.begin() + static_cast<long>(end));
    }

private:
    const std::vector<uint8_t>& m_code;
    size_t m_position { 0 };
};

// The innermost object of a chain of super references, or the object itself.
ScriptObject* innermostOfLinks(ScriptObject* object)
{
    // The count bounds the walk, so links that form a ring cannot hang it.
    for (int links = 0; object && links < kMaxPrototypeDepth; ++links) {
        ScriptObject* linked = object->link.getObject();
        if (!linked)
            break;
        object = linked;
    }
    return object;
}

} // namespace

// Expects argc arguments on the operand stack with the first on top, and takes them off. The
// context stays pushed while scopes, variables and registers are filled in, then it is popped and
// handed to the queue together with the body's bytes.
void CorePlayer::activateUserFunction(ScriptObject* function, ScriptObject* thisObject, const ScriptAtom& thisAtom,
    ScriptThread* target, uint32_t argc, bool construct, int prototypeSteps)
{
    // A function without a definition gets this default one and still runs through to a queued
    // entry; being static, it stays valid for the reference below.
    static const ScriptFunctionDefinition kEmptyDefinition;
    const ScriptFunctionDefinition* found = functionDefinition(function);
    const ScriptFunctionDefinition& definition = found ? *found : kEmptyDefinition;
    GlimtScriptStack& stack = operandStack();
    auto context = std::make_shared<ActionContext>(this, argc);
    context->version = definition.definedIn ? definition.definedIn->movieVersion() : calcContentVersion();
    const ScriptScopeNode* captured = definition.scope.get();
    ScriptThread* thisTimeline = thisAtom.getType() == kTypeClip ? thisAtom.toScriptThread() : nullptr;
    // From version 6 on, the timeline where the function was defined wins over the caller's
    // target. Older content prefers the clip it is called on, then the caller's target, and looks
    // at the captured scopes last.
    if (context->version >= 6) {
        ScriptThread* scopeTarget = ScriptScopeNode::findTargetTimeline(captured);
        context->target = scopeTarget ? scopeTarget : target;
    } else {
        context->target = thisTimeline ? thisTimeline : (target ? target : ScriptScopeNode::findTargetTimeline(captured));
    }
    ScriptThread* actionTarget = context->target;

    // Scopes, innermost first: the activation before the captured chain, or for older content the
    // activation, the target's clip and _global.
    if (definition.makesActivation) {
        ScriptObject* activation = newScriptObject(0);
        activation->isActivation = 1;
        context->setActivation(activation);
    }
    if (context->version >= 6) {
        // The captured chain runs from innermost outwards while scopes are pushed outermost first,
        // hence the reversal: a chain A, B, C is pushed as C, B, A. An object that no longer
        // resolves is replaced by a placeholder, so the scopes around it keep their places.
        std::vector<ScriptObject*> outer;
        for (const ScriptScopeNode* node = captured; node; node = node->next().get()) {
            ScriptObject* object = node->handle()->resolve(ScriptObjectHandle::Check::Skip);
            outer.push_back(object ? object : scopePlaceholder());
        }
        for (auto it = outer.rbegin(); it != outer.rend(); ++it)
            context->pushScope(*it);
    } else {
        context->pushScope(globalObject());
        context->pushScope(timelineObject(actionTarget));
    }
    // Pushed last, as the innermost scope, whether or not the definition asked for an activation.
    context->pushScope(context->activation());
    // Paired with popActionContext() below; an early return added in between would leave a
    // finished context current.
    pushActionContext(context.get());

    CodeReader reader(definition.code);
    uint16_t parameterCount = reader.word();
    uint32_t registerCount = 0;
    uint16_t flags = 0;
    // The register count and flags are present only in definitions with registers. Otherwise flags
    // stays 0, so this, arguments and super all become named variables when there is an activation
    // to hold them.
    if (definition.hasRegisters) {
        registerCount = reader.byte();
        flags = reader.word();
        context->reserveRegisters(registerCount);
    }
    ScriptObject* activation = context->activation();
    ScriptAtom thisValue = thisAtom;
    // The body sees the real object when it is called through a super reference; the queued entry
    // further down keeps thisAtom as it was passed.
    if (ScriptObject* object = thisAtom.getObject())
        thisValue.initObject(innermostOfLinks(object));
    // Preloading moves this from a named variable to a register, while the context's own thisValue
    // is set in both cases.
    if (!(flags & kSuppressThis)) {
        context->thisValue.set(thisValue);
        if (activation && !(flags & kPreloadThis))
            activation->setVariableByName("this", thisValue, kVarDontEnum | kVarDontDelete);
    }
    context->setCallee(function);

    // The first value popped is argument 0, so for f(1, 2) the caller pushed 2 and then 1. A stack
    // that runs short yields undefined.
    for (uint32_t i = 0; i < argc; ++i)
        context->setArgument(i, stack.pop());
    // The array is skipped only when arguments are suppressed and not preloaded; with both flags
    // set, preloading wins. The named variable is set only when neither flag is.
    if (!(flags & (kPreloadArguments | kSuppressArguments)) || (flags & kPreloadArguments)) {
        ScriptObject* arguments = newScriptArray(argc);
        std::vector<ScriptAtom> values;
        for (uint32_t i = 0; i < argc; ++i)
            values.push_back(context->argument(i));
        fillArgumentsObject(arguments, function, nullptr, static_cast<int32_t>(argc), values.data());
        context->setArgumentsObject(arguments);
        if (activation && !(flags & (kPreloadArguments | kSuppressArguments))) {
            ScriptAtom value;
            value.initObject(arguments);
            activation->setVariableByName("arguments", value, kVarDontEnum | kVarDontDelete);
        }
    }
    for (uint32_t i = 0; i < parameterCount; ++i) {
        // Parameters beyond the passed arguments become undefined: with argc 1 and three
        // parameters, the second and third do.
        ScriptAtom value = i < argc ? static_cast<ScriptAtom>(context->argument(i)) : ScriptAtom();
        uint8_t registerNumber = definition.hasRegisters ? reader.byte() : 0;
        if (registerNumber) {
            if (registerNumber < registerCount)
                context->setRegister(registerNumber, value);
            continue;
        }
        std::string name = reader.text();
        if (activation && !name.empty())
            activation->setVariableByName(name.c_str(), value, 0);
    }

    // The super object: one link to this, and one more for each prototype step above this at which the
    // method was found, so that a lookup through it starts above the method's own class.
    if (context->version >= 6 && thisObject && !(flags & kSuppressSuper)) {
        ScriptObject* superObject = nullptr;
        // With prototypeSteps 2 this makes three objects: the first links to this, the second to
        // the first, the third to the second, and the third becomes super. getMember() counts
        // these links to decide how far up to start.
        for (int k = 0; k <= prototypeSteps; ++k) {
            ScriptObject* next = newScriptObject(0);
            ScriptAtom linked;
            if (superObject)
                linked.initObject(superObject);
            else
                linked.initObject(thisObject);
            next->link.set(linked);
            superObject = next;
        }
        context->setSuperObject(superObject);
        if (activation && !(flags & kPreloadSuper)) {
            ScriptAtom value;
            value.initObject(superObject);
            activation->setVariableByName("super", value, kVarDontEnum | kVarDontDelete);
        }
    }

    if (registerCount) {
        // Preloaded values fill registers from 1 upwards in a fixed order: this, arguments, super,
        // _root, _parent, _global. A clear flag takes no register, so with just this and _global
        // set they land in 1 and 2. Running after the parameters, a preload replaces a parameter
        // in the same register.
        uint32_t next = 1;
        if ((flags & kPreloadThis) && registerCount > 1)
            context->setRegister(next++, thisValue);
        auto preload = [&](uint16_t flag, const ScriptAtom& value) {
            if ((flags & flag) && next < registerCount)
                context->setRegister(next++, value);
        };
        auto objectValue = [](ScriptObject* object) {
            // Stays undefined for a missing object, which still uses up its register; a target
            // without a parent therefore does not shift _global down.
            ScriptAtom value;
            if (object)
                value.initObject(object);
            return value;
        };
        ScriptThread* root = actionTarget ? rootOf(actionTarget) : nullptr;
        ScriptThread* parent = actionTarget ? actionTarget->parentThread() : nullptr;
        preload(kPreloadArguments, objectValue(context->argumentsObject()));
        preload(kPreloadSuper, objectValue(context->superObject()));
        preload(kPreloadRoot, objectValue(root ? timelineObject(root) : nullptr));
        preload(kPreloadParent, objectValue(parent ? timelineObject(parent) : nullptr));
        preload(kPreloadGlobal, objectValue(globalObject()));
    }

    uint16_t bodySize = reader.word();
    context->actions.push(ActionBlock { function, actionTarget, definition.securityDomain, reader.block(bodySize) });
    context->callKind = construct ? 2 : 1;
    popActionContext();
    // The queue entry shares ownership of the context, which keeps it alive after this method
    // returns.
    m_actionQueue.push_back(QueuedActionBlock { function, thisAtom, static_cast<int32_t>(argc), construct, context });
    // A construct leaves the new object as its result; a plain call pushes nothing here.
    if (construct)
        stack.push(thisAtom);
}

} // namespace legacy

/*
 * Holds what a script call works with: its scopes, arguments, registers and a few counted objects.
 * Scopes take two forms, a linked chain whose nodes can be shared and a flat list inside the
 * context; both stop growing at kMaxScopes and keep a counted reference beside each handle. Every
 * addRef here is matched by a release in a destructor or on replacement.
 */
#include "legacy/core/ActionContext.h"

#include "legacy/core/ClipObjects.h"
#include "legacy/core/CorePlayer.h"
#include "legacy/core/ScriptObject.h"

namespace legacy {

namespace {

void replaceCounted(ScriptObject*& field, ScriptObject* object)
{
    // The new object is counted before the old one is released because both may be the same. An
    // object with count 1 set again goes to 2 and back to 1; releasing first would take it to 0.
    if (object)
        object->addRef();
    if (field)
        field->release();
    field = object;
}

} // namespace

ScriptScopeNode::ScriptScopeNode(CorePlayer* player, ScriptObject* object, std::shared_ptr<ScriptScopeNode> next)
    : m_object(object)
    , m_handle(player->newHandle(object))
    , m_next(std::move(next))
{
    m_object->addRef();
}

ScriptScopeNode::~ScriptScopeNode()
{
    m_object->release();
}

std::shared_ptr<ScriptScopeNode> ScriptScopeNode::push(CorePlayer* player, ScriptObject* object,
    std::shared_ptr<ScriptScopeNode> chain)
{
    // A null object or a full chain returns the chain unchanged, so callers cannot assume that a
    // node was added. The null check also protects the constructor, which calls addRef
    // unconditionally.
    if (!object || length(chain.get()) >= kMaxScopes)
        return chain;
    return std::make_shared<ScriptScopeNode>(player, object, std::move(chain));
}

int ScriptScopeNode::length(const ScriptScopeNode* chain)
{
    int count = 0;
    for (; chain; chain = chain->m_next.get())
        ++count;
    return count;
}

ScriptThread* ScriptScopeNode::findTargetTimeline(const ScriptScopeNode* chain)
{
    for (; chain; chain = chain->m_next.get()) {
        ScriptObject* object = chain->m_handle->resolve(ScriptObjectHandle::Check::Skip);
        ScriptThread* timeline = object ? object->getTimeline() : nullptr;
        // The walk runs from the newest scope outwards, passing over timelines on the global host
        // level, and the first other timeline wins. No reference is added for the caller.
        if (timeline && timeline->levelNumber() != CorePlayer::kGlobalHostLevel)
            return timeline;
    }
    return nullptr;
}

ActionContext::ActionContext(CorePlayer* player, uint32_t argumentCount)
    : m_player(player)
    , m_argumentCount(argumentCount)
    , m_arguments(std::make_unique<RCScriptAtom[]>(argumentCount))
{
}

ActionContext::~ActionContext()
{
    thisValue.set(ScriptAtom());
    m_registers.reset();
    m_arguments.reset();
    for (ScriptObject* object : m_scopeReferences)
        object->release();
    for (ScriptObject** field : { &m_activation, &m_callee, &m_superObject, &m_argumentsObject })
        replaceCounted(*field, nullptr);
}

void ActionContext::pushScope(ScriptObject* object)
{
    if (!object || static_cast<int>(m_scopes.size()) >= ScriptScopeNode::kMaxScopes)
        return;
    object->addRef();
    m_scopeReferences.push_back(object);
    // The newest scope goes to the front, while m_scopeReferences keeps push order: pushing A,
    // then B gives B, A here and A, B there.
    m_scopes.insert(m_scopes.begin(), m_player->newHandle(object));
}

void ActionContext::setActivation(ScriptObject* activation)
{
    replaceCounted(m_activation, activation);
}

void ActionContext::setCallee(ScriptObject* callee)
{
    replaceCounted(m_callee, callee);
}

void ActionContext::setSuperObject(ScriptObject* superObject)
{
    replaceCounted(m_superObject, superObject);
}

void ActionContext::setArgumentsObject(ScriptObject* arguments)
{
    replaceCounted(m_argumentsObject, arguments);
}

void ActionContext::reserveRegisters(uint32_t count)
{
    m_registerCount = count;
    // Any earlier registers are destroyed with their values; nothing is carried over to the new
    // array.
    m_registers = std::make_unique<RCScriptAtom[]>(count);
}

} // namespace legacy

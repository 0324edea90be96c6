/*
 * Checks how a player finds a member: which variables a content version may see, how getters nest,
 * what clips add to the lookup, and how prototype chains, super references and __resolve are
 * walked. Each test builds its own player and small object graph, then reads through getMember,
 * whose return value says whether the member was found and whose out parameter carries the value.
 * The two are checked apart, since a member can be found and still be undefined.
 */
#include "legacy/natives/NativeTable.h"

#include "LegacyTestPlayer.h"

#include <gtest/gtest.h>

using namespace legacytest;

namespace {

// Shared by every run of the getter, so a test must reset it before it counts.
int s_getterCalls = 0;

// A getter that reads its own property again: nesting stops at the engine's limit.
void selfReadingGetter(NativeCallInfo& call)
{
    // Counted before anything can return, so the total includes the innermost call.
    ++s_getterCalls;
    ScriptObject* self = call.player->toScriptObject(call.thisValue);
    if (!self)
        return;
    ScriptAtom inner;
    call.player->getMember(self, call.player->intern("p").getStringRep(), &inner);
    // Passes the inner value outwards, so what the deepest read finds becomes the result of the
    // whole nest.
    call.result = inner;
}

// Answers with the requested name behind a prefix, which proves that the handler ran and which
// name it was given. Without an argument the result is left alone.
void resolveByName(NativeCallInfo& call)
{
    if (call.argc < 1)
        return;
    char* name = call.player->toCString(call.args[0]);
    call.result.initString(call.player, ("resolved:" + std::string(name)).c_str(), 8);
    // The text from toCString belongs to the caller; it is released only after the result has been
    // built from it.
    grumel::systemFree(name);
}

} // namespace

TEST(LegacyMemberLookup, VersionFlagsHideVariables)
{
    struct Case {
        uint32_t flags;
        int version;
        bool visible;
    };
    // Version 5 only means visible at 5 and hidden at 6. The other flags name the first version
    // that sees the variable: with kVarVersion7 it is hidden at 6 and visible at 7.
    const Case cases[] = {
        { kVarVersion6, 5, false }, { kVarVersion6, 6, true }, { kVarVersion5Only, 5, true }, { kVarVersion5Only, 6, false },
        { kVarVersion7, 6, false }, { kVarVersion7, 7, true }, { kVarVersion8, 7, false }, { kVarVersion9, 9, true },
        { kVarVersion10, 9, false }, { kVarVersion10, 10, true },
    };
    for (const Case& c : cases) {
        TestPlayer player(c.version);
        ScriptObject* object = player.newScriptObject(0);
        object->setVariableByName("v", player.number(1), c.flags | kStoreForce);
        if (ScriptVariable* entry = object->findVariableByName("v"))
            entry->addFlags(c.flags); // stores of older content drop newer flags; put them back
        ScriptAtom value;
        EXPECT_EQ(player.getMember(object, player.rep("v"), &value), c.visible) << c.flags << " v" << c.version;
    }
}

TEST(LegacyMemberLookup, GettersNestUpToTheLimit)
{
    for (int version : { 6, 7 }) {
        TestPlayer player(version);
        ScriptObject* object = player.newScriptObject(0);
        ScriptAtom getter;
        getter.initObject(player.newNativeFunction(selfReadingGetter, 0));
        ScriptAtom nullSetter;
        nullSetter.setNull();
        ASSERT_TRUE(object->addProperty(player.rep("p"), getter, nullSetter, 0));
        // Puts a value in the variable behind the getter. It is what a read gives once the getter
        // may not run again, so 42 shows that the nest ended there.
        object->findVariableByName("p")->value.set(player.number(42));
        s_getterCalls = 0;
        ScriptAtom value;
        ASSERT_TRUE(player.getMember(object, player.rep("p"), &value));
        EXPECT_EQ(value.getNumber(), 42) << version;
        // Version 6 runs the getter once and its inner read already gets the stored value. From
        // version 7 on the getter re-enters itself until the limit, which makes kMaxPropertyDepth
        // nested calls besides the first.
        EXPECT_EQ(s_getterCalls, version >= 7 ? kMaxPropertyDepth + 1 : 1) << version;
    }
}

TEST(LegacyMemberLookup, ClipSpecialsChildrenAndResolve)
{
    TestPlayer player(8);
    TestClip* root = player.addLevel(0);
    TestClip* a = root->addChild("a");
    a->addChild("x");
    ScriptObject* rootObject = player.timelineObject(root);
    ScriptObject* aObject = player.timelineObject(a);
    ScriptAtom value;
    ASSERT_TRUE(player.getMember(aObject, player.rep("_parent"), &value));
    EXPECT_EQ(value.toScriptThread(), root);
    // The root has no parent, yet the member counts as found, with undefined as its value.
    EXPECT_TRUE(player.getMember(rootObject, player.rep("_parent"), &value));
    EXPECT_EQ(value.getType(), kTypeUndefined);
    ASSERT_TRUE(player.getMember(aObject, player.rep("_root"), &value));
    EXPECT_EQ(value.toScriptThread(), root);
    ASSERT_TRUE(player.getMember(aObject, player.rep("_global"), &value));
    EXPECT_EQ(value.getObject(), player.global());
    // A child clip is found by name, but a variable of the same name wins.
    ASSERT_TRUE(player.getMember(aObject, player.rep("x"), &value));
    EXPECT_EQ(value.getType(), kTypeClip);
    // Adds a variable beside the child clip x, so the same read now gives 3 instead of the clip.
    aObject->setVariableByName("x", player.number(3), 0);
    ASSERT_TRUE(player.getMember(aObject, player.rep("x"), &value));
    EXPECT_EQ(value.getNumber(), 3);

    ScriptObject* base = player.newScriptObject(0);
    ScriptAtom resolver;
    resolver.initObject(player.newNativeFunction(resolveByName, 0));
    base->setVariableByName("__resolve", resolver, 0);
    ScriptObject* object = player.newScriptObject(0);
    object->setVariableByName("__proto__", player.object(base), 0);
    // The handler sits on the prototype and is asked only when the caller passes kMemberResolve; a
    // plain read of the same name fails.
    EXPECT_FALSE(player.getMember(object, player.rep("missing"), &value));
    ASSERT_TRUE(player.getMember(object, player.rep("missing"), &value, CorePlayer::kMemberResolve));
    EXPECT_EQ(player.text(value), "resolved:missing");
    ScriptObject* holder = nullptr;
    base->setVariableByName("shared", player.number(1), 0);
    // With kMemberOwner the lookup also reports the object that holds the member, here the
    // prototype and not the object the search began at.
    ASSERT_TRUE(player.getMember(object, player.rep("shared"), &value, CorePlayer::kMemberOwner, &holder));
    EXPECT_EQ(holder, base);
}

TEST(LegacyMemberLookup, SuperReferenceStartsAboveTheOverride)
{
    TestPlayer player(8);
    ScriptObject* superPrototype = player.newScriptObject(0);
    superPrototype->setVariableByName("m", player.string("super"), 0);
    ScriptObject* subPrototype = player.newScriptObject(0);
    subPrototype->setVariableByName("__proto__", player.object(superPrototype), 0);
    subPrototype->setVariableByName("m", player.string("sub"), 0);
    ScriptObject* instance = player.newScriptObject(0);
    instance->setVariableByName("__proto__", player.object(subPrototype), 0);
    ScriptObject* superReference = player.newScriptObject(0);
    // The link ties the reference to the instance. The chain is instance, subPrototype,
    // superPrototype, so a read through the reference must pass over the "sub" of subPrototype and
    // give "super".
    superReference->link.set(player.object(instance));
    ScriptAtom value;
    ASSERT_TRUE(player.getMember(instance, player.rep("m"), &value));
    EXPECT_EQ(player.text(value), "sub");
    ASSERT_TRUE(player.getMember(superReference, player.rep("m"), &value));
    EXPECT_EQ(player.text(value), "super");
}

TEST(LegacyMemberLookup, SystemPrivateBytesIsAGetter)
{
    TestPlayer player(8);
    ScriptObject* system = player.member(player.global(), "System").getObject();
    ASSERT_NE(system, nullptr);
    EXPECT_GT(player.member(system, "privateBytes").getNumber(), 0);
}

TEST(LegacyMemberLookup, CyclicPrototypeChainsEndAsNotFound)
{
    TestPlayer player(8);
    ScriptObject* first = player.newScriptObject(0);
    ScriptObject* second = player.newScriptObject(0);
    // Two objects that are each other's prototype: a walk for a missing name would go round for
    // ever without a limit.
    first->setVariableByName("__proto__", player.object(second), 0);
    second->setVariableByName("__proto__", player.object(first), 0);
    ScriptAtom value;
    EXPECT_FALSE(player.getMember(first, player.rep("missing"), &value, CorePlayer::kMemberResolve));
    ASSERT_FALSE(player.debuggerEvents().empty());
    // Running into the limit is more than a failed lookup: the debugger is told and the script is
    // aborted.
    EXPECT_EQ(player.debuggerEvents().back(), kDebuggerEventPrototypeChain);
    EXPECT_TRUE(player.scriptAborted());
    // Object natives walking the same chain stop as well.
    player.setScriptAborted(false);
    // The fresh object is not part of the loop, so the walk cannot end by finding it. Comparing
    // the word demands a real false, not merely something that converts to it.
    ScriptAtom result = player.invoke(objectNatives, 6, player.object(player.newScriptObject(0)), { player.object(first) });
    EXPECT_EQ(result.word, kFalseWord);
}

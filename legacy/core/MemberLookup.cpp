// Reading a member of a legacy object: prototype chains, getters, clip specials and __resolve.
#include "foundation/text/GlimtString16.h"
#include "legacy/core/ClipObjects.h"
#include "legacy/core/CorePlayer.h"
#include "legacy/core/ScriptObject.h"

namespace legacy {

namespace {

// Super references chain through link; more than this many is a runaway.
constexpr int kMaxSuperLinks = 256;

// Interning the text first lets namesMatch() compare representations by pointer instead of by
// characters.
bool nameIs(CorePlayer* player, foundation::StringRep16* name, const char* text, CaseRule rule)
{
    return namesMatch(name, player->intern(text).getStringRep(), rule);
}

} // namespace

// A variable is hidden as soon as one of its flags excludes the version. One marked kVarVersion8
// is hidden in version 7 and visible from 8 on, while kVarVersion5Only works the other way and
// hides it above 5.
bool CorePlayer::hiddenFromVersion(uint32_t variableFlags, int version)
{
    return ((variableFlags & kVarVersion5Only) && version > 5) || ((variableFlags & kVarVersion6) && version <= 5)
        || ((variableFlags & kVarVersion7) && version <= 6) || ((variableFlags & kVarVersion8) && version <= 7)
        || ((variableFlags & kVarVersion9) && version <= 8) || ((variableFlags & kVarVersion10) && version <= 9);
}

// Tries, on each object along the prototype chain, the stored variable first, then the clip's
// special names, children and numbered properties. A variable thus shadows a child clip of the
// same name. The result says whether the member was found; out may be set to undefined even when
// it is false.
bool CorePlayer::getMember(ScriptObject* object, foundation::StringRep16* name, ScriptAtom* out, uint32_t flags, ScriptObject** owner)
{
    if (!object || object->isCleared() || !name)
        return false;
    int version = calcContentVersion();
    CaseRule rule = rootCaseRule();

    // A super reference links to the object it stands for; the search starts above the classes it
    // skips.
    ScriptObject* self = object;
    int links = 0;
    while (ScriptObject* linked = toScriptObject(self->link)) {
        // Also ends the walk when links form a ring.
        if (++links > kMaxSuperLinks)
            return false;
        self = linked;
    }
    ScriptObject* current = self;
    // Climbs one prototype more than there are links: one link starts the search two prototypes
    // above self, past the object's own class. Without links nothing is skipped. self stays
    // unchanged, so getters and __resolve still run on the real object.
    for (int i = 0; links && i <= links; ++i) {
        current = current->getPrototype();
        if (!current)
            return false;
    }

    ScriptObject* resolveHolder = nullptr;
    for (int depth = 0; current; ++depth) {
        // A prototype chain this long is treated as endless, and the whole script is aborted
        // rather than just this read.
        if (depth > kMaxPrototypeDepth) {
            sendDebuggerEvent(kDebuggerEventPrototypeChain);
            setScriptAborted(true);
            return false;
        }
        bool access = canAccessObject(current, false);
        if (access) {
            ScriptVariable* entry = rule == CaseRule::Sensitive ? current->findVariableCaseSensitive(name)
                                                                : current->findVariable(name, CaseRule::Insensitive);
            // A variable hidden from this version counts as absent, and the search goes on to the
            // clip names and prototypes.
            if (entry && !hiddenFromVersion(entry->getFlags(), version)) {
                if (owner && (flags & kMemberOwner))
                    *owner = current;
                if (!(entry->getFlags() & kVarHasProperty)) {
                    out->word = entry->value.word;
                    return true;
                }
                ScriptPropertyRecord* record = current->findPropertyRecord(name);
                ScriptObject* getter = record ? record->getter.getObject() : nullptr;
                bool counted = version >= 7;
                // Guards against a getter that reads its own property. From version 7 on nested
                // calls are counted, and the stored value is returned once the depth exceeds the
                // limit; older content gets the stored value on the first re-entry.
                if (!getter || (counted ? record->depth > kMaxPropertyDepth : record->busy != 0)) {
                    out->word = entry->value.word;
                    return true;
                }
                if (counted)
                    ++record->depth;
                else
                    record->busy = 1;
                *out = callMethodForResult(self, ScriptAtom(), 0, false, getter);
                if (counted)
                    --record->depth;
                else
                    record->busy = 0;
                return true;
            }
        }
        if (ScriptThread* timeline = current->getTimeline()) {
            const uint16_t* units = name->getBuffer();
            if (!slashSyntax() && name->length() && units[0] == '_') {
                if (version >= 6 && nameIs(this, name, "_global", rule)) {
                    out->initObject(getGlobalObject(true));
                    return true;
                }
                if (nameIs(this, name, "_parent", rule)) {
                    // The context's root has no visible parent. The name then still counts as
                    // found, with an undefined value, provided access is allowed.
                    ScriptThread* parent = timeline == contextRoot() ? nullptr : timeline->parentThread();
                    out->word = kUndefinedWord;
                    if (parent)
                        out->initObject(timelineObject(parent));
                    return access;
                }
                if (nameIs(this, name, "_root", rule)) {
                    out->initObject(timelineObject(rootOf(timeline)));
                    return true;
                }
                // Only names of the level prefixes (_levelN, _glimtN) are worth reading as text.
                uint16_t second = name->length() > 6 ? uint16_t(units[1] | 0x20) : 0;
                // Setting bit 0x20 makes the test ignore case: 'L' (0x4C) becomes 'l' (0x6C). The
                // length test above leaves out a bare "_level", which has six units and no number.
                if (second == 'l' || second == 'g') {
                    ScriptAtom levelName;
                    levelName.initName(name);
                    int level = getLevelMember(levelName, out);
                    // An answer of 2 lets the search continue with children and properties; other
                    // answers settle it here.
                    if (level != 2)
                        return level == 1;
                }
            }
            if (access) {
                if (ScriptThread* child = timeline->findChild(name, rule)) {
                    out->initObject(timelineObject(child));
                    return true;
                }
                int32_t property = propertyIndex(name);
                if (property >= 0 && timeline->displayNode())
                    return getPropertyByIndex(timeline, property, out);
            }
        }
        // With slash syntax just the starting object is searched, never its prototypes.
        if (slashSyntax())
            return false;
        if (!access) {
            out->word = kUndefinedWord;
            return false;
        }
        // The nearest object carrying this bit is remembered, but the walk continues, because a
        // real member further up takes precedence over __resolve.
        if ((flags & kMemberResolve) && !resolveHolder && (current->flags & 4))
            resolveHolder = current;
        current = current->getPrototype();
    }

    if (!resolveHolder)
        return false;
    ScriptVariable* resolve = resolveHolder->findVariableByName("__resolve");
    ScriptObject* function = resolve ? resolve->value.getObject() : nullptr;
    if (!function)
        return false;
    ScriptAtom nameValue;
    nameValue.initName(name);
    // The missing name is the single argument, matching the count of 1 in the call below.
    operandStack().push(nameValue);
    *out = callMethodForResult(self, ScriptAtom(), 1, false, function);
    // The handler may have cleared the object; the read then counts as failed although out was
    // written.
    return !self->isCleared();
}

} // namespace legacy

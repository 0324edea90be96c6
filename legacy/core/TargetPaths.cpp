// Target paths, levels and variables by path.
#include "legacy/core/ActionContext.h"
#include "legacy/core/ClipObjects.h"
#include "legacy/core/CorePlayer.h"
#include "shared/numbertext/NumberText.h"
#include "legacy/core/ScriptObject.h"

#include "gc/SystemAlloc.h"

#include <cstring>
#include <string>

namespace legacy {

namespace {

// Turns path text into timelines, objects and variables, and timelines back into path text.
// resolveTarget is the central walk: it steps through child clips while it stands on a clip and
// through object members otherwise. Variable reads and writes split the name at its last
// separator, build a scope chain, and resolve the path part from one chain entry after another
// until an entry takes the request. Two settings of the running content steer the parsing:
// slashSyntax() decides which characters separate names, and calcContentVersion() makes names
// case-sensitive from version 7 on.
constexpr int32_t kGlobalTargetLevel = 15999;
// The highest level or depth open to ordinary content: getLevelMember and resolveTarget refuse
// higher levels outside the system context, and duplicateClip refuses a higher depth.
constexpr int32_t kLastOrdinaryLevel = 2130706428;
// resolveTarget's buffer holds one character more than this, for the closing zero.
constexpr size_t kPathNameLimit = 127;

// Changes A to Z and nothing else, so the bytes of non-ASCII UTF-8 characters must match exactly
// even under the insensitive rule.
char lowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

bool textEquals(const char* a, const char* b, CaseRule rule)
{
    for (; *a && *b; ++a, ++b) {
        if (rule == CaseRule::Sensitive ? *a != *b : lowerAscii(*a) != lowerAscii(*b))
            return false;
    }
    // The loop stops at the shorter text, so both must have ended here: "_root" does not equal
    // "_rootx".
    return !*a && !*b;
}

// The rest of name after prefix, or null.
const char* afterPrefix(const char* name, const char* prefix, CaseRule rule)
{
    for (; *prefix; ++prefix, ++name) {
        if (!*name || (rule == CaseRule::Sensitive ? *name != *prefix : lowerAscii(*name) != lowerAscii(*prefix)))
            return nullptr;
    }
    return name;
}

// Reads up to the first character that is not a digit, and gives 0 when there is none.
int32_t saturatedDecimal(const char* digits)
{
    int64_t value = 0;
    for (; *digits >= '0' && *digits <= '9'; ++digits) {
        value = value * 10 + (*digits - '0');
        // Clamping at each step keeps the next product within 64 bits however long the text is:
        // "99999999999" gives INT32_MAX. The result can also be negated without overflow.
        if (value > INT32_MAX)
            value = INT32_MAX;
    }
    return static_cast<int32_t>(value);
}

} // namespace

// The "_global" form is one-way: parseLevelName does not read it back and answers -1 for it.
std::string CorePlayer::levelName(int32_t level)
{
    if (level == kGlobalTargetLevel)
        return "_global";
    return "_level" + std::to_string(level);
}

// Answers -1 for text that is no level name. "_level-3" gives -3, which callers also take as no
// level since they test for a negative number. The bare "_level" gives 0.
int32_t CorePlayer::parseLevelName(const char* name, int mode) const
{
    CaseRule rule = calcContentVersion() >= 7 ? CaseRule::Sensitive : CaseRule::Insensitive;
    const char* rest = afterPrefix(name, "_glimt", rule);
    if (!rest)
        rest = afterPrefix(name, "_level", rule);
    if (!rest)
        return -1;
    bool negative = *rest == '-';
    if (negative)
        ++rest;
    // Mode 0 demands that the whole text be a level name, with one dot and a closing slash
    // allowed: "_level5/" and "_level5.2" give 5, "_level5/a" gives -1. Other modes ignore what
    // follows the digits, so "_level5/a" gives 5.
    if (mode == 0) {
        bool dotSeen = false;
        const char* p = rest;
        for (; *p; ++p) {
            if (*p == '.' && !dotSeen) {
                dotSeen = true;
                continue;
            }
            if (*p == '/' && !p[1])
                break;
            if (*p < '0' || *p > '9')
                return -1;
        }
    }
    int32_t value = saturatedDecimal(rest);
    return negative ? -value : value;
}

// Climbs from the clip to its level's root and puts each instance name in front. The root's own
// name is left out, as the level stands for it.
std::string CorePlayer::getTargetPath(ScriptThread* timeline, char separator) const
{
    std::string names;
    ScriptThread* node = timeline;
    // A display list deeper than any path a script can name would still end: the walk is bounded.
    for (int depth = 0; node && node->parentThread() && depth < 100000; ++depth) {
        names = std::string(1, separator) + node->instanceName() + names;
        node = node->parentThread();
    }
    int32_t level = node ? node->levelNumber() : 0;
    // Level 0 goes unnamed in slash form alone: clip b in a on level 0 is "/a/b" with a slash and
    // "_level0.a.b" with a dot. The level 0 root itself is "/".
    if (separator == '/' && level == 0)
        return names.empty() ? "/" : names;
    return levelName(level) + names;
}

ScriptThread* CorePlayer::findTargetFromRoot(const std::string& dottedPath)
{
    ScriptThread* root = levelTimeline(0);
    if (!root)
        return nullptr;
    ScriptObject* found = resolveTarget(timelineObject(root), dottedPath.c_str(), 0);
    // A path that ends on an object without a timeline gives null, like a path that leads nowhere.
    return found ? found->getTimeline() : nullptr;
}

ScriptThread* CorePlayer::findClipByPath(ScriptThread* start, const char* path)
{
    if (!path || !*path)
        return nullptr;
    if (!start)
        start = contextRoot();
    ScriptObject* startObject = timelineObject(start);
    if (!startObject)
        return nullptr;
    // A getter the walk runs may take the start clip away: what it found then counts for nothing.
    ScriptObjectHandle* held = startObject->getHandle();
    ScriptObject* found = resolveTarget(startObject, path, slashSyntax() ? kColonIsNameChar : 0);
    // The question goes through the handle taken before the walk, because startObject may point at
    // nothing usable by now.
    if (!held || !held->resolve(ScriptObjectHandle::Check::Skip))
        return nullptr;
    return found ? found->getTimeline() : nullptr;
}

// Adds an access check to the clip lookup. The flags reach resolveTarget just when
// kColonIsNameChar is among them. Otherwise findClipByPath picks its own from the syntax, and a
// kClipsOnly passed alone has no effect.
ScriptThread* CorePlayer::findClipByPathChecked(ScriptThread* start, const char* path, int flags)
{
    ScriptThread* found = nullptr;
    if (flags & kColonIsNameChar) {
        ScriptObject* object = path && *path ? resolveTarget(timelineObject(start ? start : contextRoot()), path, flags) : nullptr;
        found = object ? object->getTimeline() : nullptr;
    } else {
        found = findClipByPath(start, path);
    }
    if (!found || !canAccessObject(timelineObject(found), false))
        return nullptr;
    return found;
}

// Answers 2 when the name is no level name, 0 when the level is refused or has no object, and 1
// when out has been filled. out is untouched in the first two cases.
int CorePlayer::getLevelMember(const ScriptAtom& name, ScriptAtom* out)
{
    char* text = name.copyText();
    int32_t level = text ? parseLevelName(text, 1) : -1;
    grumel::systemFree(text);
    if (level < 0)
        return 2;
    if ((level > kLastOrdinaryLevel && !isSystemContext()) || levelAccessBarred())
        return 0;
    ScriptThread* timeline = levelTimeline(level);
    ScriptObject* object = timelineObject(timeline);
    if (!object)
        return 0;
    out->initObject(object);
    return 1;
}

// Both out pointers may be null. top is the parent of the context root, so it is null when that
// root is itself the root of a level.
ScriptThread* CorePlayer::contextRootAndTop(ScriptThread** root, ScriptThread** top) const
{
    ScriptThread* found = contextRoot();
    if (root)
        *root = found;
    if (top)
        *top = found ? found->parentThread() : nullptr;
    return found;
}

ScriptThread* CorePlayer::duplicateClip(ScriptThread* timeline, const ScriptAtom& name, int32_t depth, ScriptObject* init)
{
    // The copy becomes a sibling of the original, so the root of a level, which has no parent,
    // cannot be duplicated.
    if (!timeline || depth > kLastOrdinaryLevel || !timeline->parentThread())
        return nullptr;
    ClipDisplayNode* parentNode = timeline->parentThread()->displayNode();
    ClipDepthList* siblings = parentNode ? parentNode->depthList() : nullptr;
    if (!siblings || name.getType() != kTypeName)
        return nullptr;
    char* text = name.copyText();
    ScriptThread* made = siblings->duplicateChild(timeline, text, depth);
    grumel::systemFree(text);
    // The variables of init are copied onto the new clip by their stored values, leaving out those
    // flagged kVarDontEnum. Without init the copy is returned as duplicateChild made it.
    ScriptObject* copy = made && init ? timelineObject(made) : nullptr;
    if (copy) {
        ScriptVariableIterator walk(init, ScriptVariableIterator::Direction::Forward);
        while (ScriptVariable* entry = walk.next()) {
            if (!(entry->getFlags() & kVarDontEnum))
                copy->setVariable(entry->getName(), entry->value, 0);
        }
    }
    return made;
}

void CorePlayer::removeClip(ScriptThread* timeline)
{
    if (!timeline)
        return;
    ScriptThread* parent = timeline->parentThread();
    // The root of level 0 stays: just levels above 0 are unloaded.
    if (!parent) {
        // A level's root: the level goes.
        if (timeline->levelNumber() > 0)
            unloadMovie(std::string(), timeline->levelNumber());
        return;
    }
    ClipDisplayNode* parentNode = parent->displayNode();
    if (ClipDepthList* siblings = parentNode ? parentNode->depthList() : nullptr)
        siblings->removeChild(timeline);
}

// Rewrites a load target into a level name or an absolute slash path, so that it no longer depends
// on start. kClipTargetFlag is cleared when the result names a level and kept for a clip. False
// means that the target names no reachable clip. Without requestFlags the target is left as it is.
bool CorePlayer::normalizeLoadTarget(std::string* target, ScriptThread* start, int32_t* requestFlags)
{
    if (!requestFlags)
        return true;
    bool rootLocked = start && start->rootLocked()
        && (start->movieVersion() >= 8 || (start->parentThread() && start->parentThread()->movieVersion() >= 8));
    ScriptThread* clip = target->empty() ? nullptr : findClipByPathChecked(start, target->c_str());
    // A level name passes even if nothing is loaded there, so this test comes before the one for a
    // missing clip.
    if (parseLevelName(target->c_str(), 0) >= 0) {
        *requestFlags &= ~kClipTargetFlag;
        return true;
    }
    // "/" means the root of the level that start is on: from level 3 it becomes "_level3", from
    // level 0 "_level0". With a locked root it falls through and is handled as an ordinary clip.
    if (*target == "/" && !rootLocked) {
        *requestFlags &= ~kClipTargetFlag;
        *target = !clip || clip->levelNumber() <= 0 ? std::string("_level0") : getTargetPath(clip, '/');
        return true;
    }
    if (!clip)
        return false;
    *target = getTargetPath(clip, '/');
    // getTargetPath gives "/" for the root of level 0. It is renamed first so that the level test
    // below recognises it and clears the flag, while a path such as "/a/b" keeps the flag.
    if (*target == "/")
        *target = "_level0";
    if (parseLevelName(target->c_str(), 0) >= 0)
        *requestFlags &= ~kClipTargetFlag;
    return true;
}

namespace {

// Finds the clip that acts as root for node: the last one before top, the level's root, or a clip
// with a locked root when it or its parent is of version 7 or later. A null node gives null.
ScriptThread* climbToTop(ScriptThread* node, ScriptThread* top)
{
    for (int depth = 0; node && depth < 100000; ++depth) {
        ScriptThread* parent = node->parentThread();
        if (!parent || parent == top)
            break;
        if (node->rootLocked() && (node->movieVersion() >= 7 || parent->movieVersion() >= 7))
            break;
        node = parent;
    }
    return node;
}

} // namespace

// The context's root wins whatever node is. Climbing from node is the fallback when there is no
// context root.
ScriptThread* CorePlayer::rootOf(ScriptThread* node)
{
    ScriptThread* root = contextRoot();
    return root ? root : climbToTop(node, nullptr);
}

// Reads one name per round and moves one step. In clip mode node is the position and names are
// tried as level, "_root", parent, "_global" and child clip. In object mode current is the
// position and names are members. "a.b.c" with clips a and b and an object c takes two child
// steps, then fails to find a child c, reads the member c and ends in object mode. Null means that
// some step failed or access was refused.
ScriptObject* CorePlayer::resolveTarget(ScriptObject* start, const char* path, int flags)
{
    if (!path || !*path)
        return nullptr;
    ScriptThread* node = start ? start->getTimeline() : nullptr;
    bool clipMode = node != nullptr;
    ScriptObject* current = clipMode ? nullptr : start;
    ScriptThread* root = contextRoot();
    ScriptThread* top = root ? root->parentThread() : nullptr;
    bool slash = slashSyntax();
    bool dots = !slash;
    bool specials = !slash;
    bool global = calcContentVersion() > 5;
    // A level name counts just as the first name of a path. This is cleared after that name, or at
    // once by a leading slash.
    bool levels = true;
    CaseRule rule = calcContentVersion() >= 7 ? CaseRule::Sensitive : CaseRule::Insensitive;

    const char* p = path;
    // A leading slash restarts at the top clip and makes dots part of names: "/a.b" looks for a
    // child called "a.b". A lone "/" ends the walk on that top clip.
    if (*p == '/' && clipMode) {
        node = climbToTop(node, top);
        dots = false;
        levels = false;
        ++p;
    }
    char name[kPathNameLimit + 1];
    while (*p) {
        size_t length = 0;
        while (*p && length < kPathNameLimit) {
            char c = *p;
            // Once a slash has been seen, dots no longer separate: "a/b.c" gives "a" and then
            // "b.c".
            if (c == '/') {
                ++p;
                dots = false;
                break;
            }
            // A colon ends the name unless the flag is set or a slash follows it, in which case it
            // becomes part of the name. A colon before any character is skipped, so ":a" reads as
            // "a".
            if (c == ':' && !(flags & kColonIsNameChar) && p[1] != '/') {
                ++p;
                if (!length)
                    continue;
                break;
            }
            // Two dots stay in the name so that "../a" yields "..", which the parent test below
            // matches. A single dot ends the name. The length test keeps both dots within the
            // buffer.
            if (c == '.' && dots) {
                if (p[1] == '.' && length + 2 <= kPathNameLimit) {
                    name[length++] = '.';
                    name[length++] = '.';
                    p += 2;
                    dots = false;
                    continue;
                }
                ++p;
                break;
            }
            name[length++] = c;
            ++p;
        }
        name[length] = 0;

        if (clipMode) {
            int32_t level = levels ? parseLevelName(name, 1) : -1;
            levels = false;
            if (level >= 0) {
                if ((level > kLastOrdinaryLevel && !isSystemContext()) || levelAccessBarred())
                    return nullptr;
                node = levelTimeline(level);
                if (!node)
                    return nullptr;
                continue;
            }
            if (specials && textEquals(name, "_root", rule)) {
                node = root ? root : climbToTop(node, top);
                continue;
            }
            // ".." works under both syntaxes, "_parent" under dot syntax alone. Going above the
            // context's root or a level's root fails the whole walk instead of staying put.
            if (!std::strcmp(name, "..") || (specials && textEquals(name, "_parent", rule))) {
                ScriptThread* parent = node->parentThread();
                if (node == root || !parent)
                    return nullptr;
                node = parent;
                continue;
            }
            // The global object is entered in object mode, so names after "_global" are read as
            // its members. Known from version 6 on.
            if (global && textEquals(name, "_global", rule)) {
                clipMode = false;
                current = globalObject();
                continue;
            }
            foundation::StringRep16* interned = internForVersion(name, calcContentVersion()).getStringRep();
            // A child clip wins over a member of the same name, since members are tried after this
            // fails.
            if (ScriptThread* child = node->findChild(interned, rule)) {
                node = child;
                continue;
            }
            // No child has this name, so the same name is tried below as a member of the clip's
            // object. The code falls through on purpose, without reading a new name.
            current = timelineObject(node);
            clipMode = false;
        }
        levels = false;
        // With kClipsOnly the walk ends before getMember, so no getter runs.
        if (flags & kClipsOnly)
            return nullptr;
        ScriptAtom member;
        if (!getMember(current, internForVersion(name, calcContentVersion()).getStringRep(), &member))
            return nullptr;
        int type = member.getType();
        // Undefined and null end the walk quietly; numbers, strings and other primitives also log
        // the message.
        if (type != kTypeObject && type != kTypeClip) {
            if (type != kTypeUndefined && type != kTypeNull)
                logToStderr("Parameters of primitive types are no longer coerced into the required type - Object.\n");
            return nullptr;
        }
        current = toScriptObject(member);
        if (!current)
            return nullptr;
        // A member that refers to a clip returns the walk to clip mode, so its children and
        // "_parent" can be named next. The global object is excepted and keeps being read by
        // members.
        if (current->getTimeline() && current != getGlobalObject(false)) {
            node = current->getTimeline();
            clipMode = true;
        }
    }
    ScriptObject* result = clipMode ? timelineObject(node) : current;
    if (!result || !canAccessObject(result, false))
        return nullptr;
    return result;
}

namespace {

// The position of the character that separates the path from the variable, or -1.
int64_t findVarSeparator(const std::string& text, bool slash, CaseRule rule)
{
    // Under dot syntax the last dot or colon separates: "a.b:c" gives 3.
    if (!slash) {
        size_t position = text.find_last_of(".:");
        return position == std::string::npos ? -1 : static_cast<int64_t>(position);
    }
    // Under slash syntax a dot is normally part of a name. The two scroll properties are the
    // exception: "/box/text.scroll" gives 9, the place of the dot.
    size_t dot = text.rfind('.');
    if (dot != std::string::npos) {
        const char* tail = text.c_str() + dot;
        if (textEquals(tail, ".scroll", rule) || textEquals(tail, ".maxscroll", rule))
            return static_cast<int64_t>(dot);
    }
    size_t colon = text.rfind(':');
    return colon == std::string::npos ? -1 : static_cast<int64_t>(colon);
}

} // namespace

// A variable name split into its target path and the interned variable. False when the separator
// stands first (":x" or ".x" name nothing).
bool CorePlayer::splitVariablePath(const ScriptAtom& name, std::string* pathText, foundation::StringRep16** variable)
{
    char* raw = name.copyText();
    std::string text(raw);
    grumel::systemFree(raw);
    CaseRule rule = calcContentVersion() >= 7 ? CaseRule::Sensitive : CaseRule::Insensitive;
    // "a.b.c" under dot syntax gives 3, hence the path "a.b" and the variable "c".
    int64_t separator = findVarSeparator(text, slashSyntax(), rule);
    if (separator == 0)
        return false;
    // An empty path tells forEachScopeEntry to use the scope entries themselves, without resolving
    // anything from them.
    if (separator < 0) {
        pathText->clear();
        *variable = toName(name).getStringRep();
        return true;
    }
    *pathText = text.substr(0, static_cast<size_t>(separator));
    *variable = internForVersion(text.c_str() + separator + 1, calcContentVersion()).getStringRep();
    return true;
}

// Made once, on first need, and kept by its own reference. It fills the slot of a dead scope so
// that the positions counted from the chain's end stay right, and forEachScopeEntry recognises it
// by its address.
ScriptObject* CorePlayer::scopePlaceholder()
{
    if (!m_scopePlaceholder) {
        m_scopePlaceholder = newScriptObject(0);
        m_scopePlaceholder->addRef();
    }
    return m_scopePlaceholder;
}

// Fills chain from the innermost scope outwards, closes it with null and returns the number of
// entries. The extra slot is for that null. A null start means the root of level 0.
int CorePlayer::buildScopeChain(ScriptObject* start, ScriptObject* chain[kMaxScopeChain + 1])
{
    if (!start)
        start = timelineObject(levelTimeline(0));
    int count = 0;
    ActionContext* context = currentActionContext();
    // Slash syntax has no nested scopes: just the start is searched, not even the global object.
    if (slashSyntax() || (context && context->slashSyntax)) {
        if (start)
            chain[count++] = start;
    } else if (context && !context->scopes().empty()) {
        for (ScriptObjectHandle* handle : context->scopes()) {
            if (count == kMaxScopeChain)
                break;
            ScriptObject* object = handle->resolve(ScriptObjectHandle::Check::Skip);
            chain[count++] = object ? object : scopePlaceholder();
        }
        // The entry before the last is the action's timeline: a call made on behalf of another clip
        // searches that clip there instead.
        ScriptThread* startTimeline = start ? start->getTimeline() : nullptr;
        // In a chain of local scope, timeline and global object, count is 3 and entry 1 is
        // replaced. A shorter chain is left alone, and so is one whose start is on the global
        // level.
        if (count >= 3 && startTimeline && startTimeline->levelNumber() != kGlobalTargetLevel
            && chain[count - 2]->getTimeline() != startTimeline)
            chain[count - 2] = start;
    } else {
        if (start)
            chain[count++] = start;
        if (ScriptObject* global = globalObject())
            chain[count++] = global;
    }
    chain[count] = nullptr;
    return count;
}

// Visits the entries of the start's scope chain (with the path resolved from each) until the visit
// answers true; the placeholder of a dead scope is skipped. The visit is told whether the entry is one
// of the last two, where a write lands when nothing nearer holds the variable.
template <typename Visit>
bool CorePlayer::forEachScopeEntry(ScriptObject* start, const std::string& pathText, Visit visit)
{
    ScriptObject* chain[kMaxScopeChain + 1];
    int count = buildScopeChain(start, chain);
    for (int i = 0; i < count; ++i) {
        ScriptObject* entry = chain[i];
        if (entry == m_scopePlaceholder)
            continue;
        // The path is resolved anew from each live entry, and an entry from which it leads nowhere
        // is passed over.
        if (!pathText.empty()) {
            entry = resolveTarget(entry, pathText.c_str(), 0);
            if (!entry)
                continue;
        }
        // With four entries the visit is told true for 2 and 3; with one entry, for that one. The
        // position in the chain counts, not the object that the path led to.
        if (visit(entry, i >= count - 2))
            return true;
    }
    return false;
}

bool CorePlayer::getVariableByPath(ScriptObject* start, const ScriptAtom& name, ScriptAtom* out, ScriptObject** owner)
{
    char* raw = name.copyText();
    std::string text(raw);
    grumel::systemFree(raw);
    // Under dot syntax, text such as "a/b" with no dot or colon names a clip rather than a
    // variable. The result is the clip itself, and if there is none the scope chain is not
    // searched.
    if (!slashSyntax() && text.find('/') != std::string::npos && text.find_first_of(".:") == std::string::npos) {
        ScriptThread* clip = nullptr;
        if (ScriptThread* from = start ? start->getTimeline() : nullptr)
            clip = findClipByPathChecked(from, text.c_str());
        else if (ScriptObject* object = resolveTarget(start, text.c_str(), 0))
            clip = object->getTimeline();
        if (!clip)
            return false;
        out->initClip(clip);
        return true;
    }
    std::string pathText;
    foundation::StringRep16* variable = nullptr;
    if (!splitVariablePath(name, &pathText, &variable))
        return false;
    bool found = false;
    forEachScopeEntry(start, pathText, [&](ScriptObject* entry, bool) {
        if (!getMember(entry, variable, out))
            return false;
        if (owner)
            *owner = entry;
        // Reading the member may have cleared the entry or the start. The search still stops here,
        // but the caller is told that nothing was found.
        found = !entry->isCleared() && !(start && start->isCleared());
        return true;
    });
    return found;
}

// One entry's part of a write: a bound text field's scroll, a clip property, the variable itself, or
// a setter inherited through the prototype chain; false leaves the write to the next entry.
bool CorePlayer::setOnScopeEntry(ScriptObject* entry, foundation::StringRep16* variable, const ScriptAtom& value,
    bool last)
{
    if (isBoundTextFieldObject(entry)) {
        char* text = variable->newUTF8();
        bool scroll = text && textEquals(text, "scroll", rootCaseRule());
        grumel::systemFree(text);
        if (scroll) {
            // Lines count from 1 for scripts.
            scrollBoundTextField(entry, toInteger(value) - 1);
            return true;
        }
    }
    // On a clip under dot syntax, a name that propertyIndex knows sets the clip's property and
    // creates no variable.
    if (!slashSyntax() && entry->getTimeline()) {
        int32_t index = propertyIndex(variable);
        if (index >= 0) {
            setPropertyByIndex(entry->getTimeline(), index, value);
            return true;
        }
    }
    // In a chain of local scope, clip and global object, a name that nobody holds is passed on by
    // the local scope and created on the clip, because the clip is the first of the last two
    // entries.
    if (last || entry->lookupVariable(variable)) {
        entry->setVariable(variable, value, 0);
        return true;
    }
    ScriptObject* object = entry->getPrototype();
    for (int steps = 0; object; ++steps, object = object->getPrototype()) {
        // Ends a chain that is too long or circular: the debugger is told and the script is
        // aborted.
        if (steps == kMaxPrototypeDepth - 1) {
            sendDebuggerEvent(kDebuggerEventPrototypeChain);
            setScriptAborted(true);
            return false;
        }
        ScriptPropertyRecord* record = object->findPropertyRecord(variable);
        // The store is made on the entry, not on the prototype that holds the property.
        if (record && record->setter.getType() != kTypeUndefined && object->lookupVariable(variable)) {
            entry->setVariable(variable, value, 0);
            return true;
        }
    }
    return false;
}

bool CorePlayer::setVariableByPath(ScriptObject* start, const ScriptAtom& name, const ScriptAtom& value)
{
    std::string pathText;
    foundation::StringRep16* variable = nullptr;
    if (!splitVariablePath(name, &pathText, &variable))
        return false;
    return forEachScopeEntry(start, pathText, [&](ScriptObject* entry, bool last) {
        // An entry that may not be accessed is passed over, and the write goes on to the next one.
        if (!canAccessObject(entry, false))
            return false;
        return setOnScopeEntry(entry, variable, value, last);
    });
}

char* CorePlayer::getVariableAsCString(ScriptObject* start, const char* name)
{
    ScriptAtom value;
    if (!name || !getVariableByPath(start, internForVersion(name, calcContentVersion()), &value))
        return nullptr;
    return toCString(value);
}

char* CorePlayer::getVariableAsString(ScriptObject* start, const ScriptAtom& name)
{
    ScriptAtom value;
    if (!getVariableByPath(start, name, &value))
        return nullptr;
    return toStringArg(value);
}

// The value is stored as a string even if it looks like a number. The string is made for the
// version of start's movie, while the name is interned for the running content's version.
bool CorePlayer::setVariableFromCStrings(ScriptThread* start, const char* name, const char* value)
{
    if (!name || !value)
        return false;
    ScriptAtom text;
    text.initString(this, value, start ? start->movieVersion() : calcContentVersion());
    return setVariableByPath(timelineObject(start), internForVersion(name, calcContentVersion()), text);
}

// The result points into name itself, so it is valid just as long as the caller's text. Null means
// that there is no separator.
const char* CorePlayer::findVarSeparatorChars(const char* name) const
{
    if (!name)
        return nullptr;
    int64_t position = findVarSeparator(name, slashSyntax(), rootCaseRule());
    return position < 0 ? nullptr : name + position;
}

// Accepts a frame number, a label, or either behind a clip path. "box:5" gives the clip box and
// frame index 4. *frame is written on success alone.
ScriptThread* CorePlayer::resolveFrameTarget(const char* label, ScriptThread* start, int32_t* frame)
{
    if (!start)
        start = levelTimeline(0);
    if (!label || !start)
        return nullptr;
    double number = 0;
    ScriptThread* timeline = start;
    std::string frameText = label;
    // Text that is a number as a whole is not split, because the dot in "1.5" would otherwise pass
    // for a separator.
    if (!parseDouble(label, &number, false)) {
        std::string text = label;
        int64_t separator = findVarSeparator(text, slashSyntax(), rootCaseRule());
        if (separator >= 0) {
            std::string path = text.substr(0, static_cast<size_t>(separator));
            frameText = text.substr(static_cast<size_t>(separator) + 1);
            // An empty path, as in ":5", means the start clip. Colons left in the path belong to
            // clip names here.
            timeline = path.empty() ? start : findClipByPathChecked(start, path.c_str(), kColonIsNameChar);
        }
    }
    if (!timeline || !canAccessObject(timelineObject(timeline), false))
        return nullptr;
    int32_t decimal = 0;
    // Scripts count frames from 1 and timelines from 0: "1" becomes 0, and "0" becomes -1, which
    // the test below turns down like an unknown label.
    int32_t found = parseIntRadix(frameText.c_str(), &decimal, 10, true) ? decimal - 1 : timeline->frameOfLabel(frameText.c_str());
    if (found < 0)
        return nullptr;
    *frame = found;
    return timeline;
}

} // namespace legacy

// Records that natives read from ordinary objects, array copies, clips named by values and the keys of
// bound text-field variables.
#include "foundation/text/GlimtString16.h"
#include "gc/SystemAlloc.h"
#include "legacy/core/ClipObjects.h"
#include "legacy/core/CorePlayer.h"
#include "shared/numbertext/NumberText.h"
#include "legacy/core/ScriptObject.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace legacy {

namespace {

constexpr size_t kMaxKeySegments = 256;
// Counted in bytes; what exceeds it is dropped without an error.
constexpr size_t kMaxSegmentLength = 127;
constexpr int32_t kGlobalLevel = 15999;

// The order matters: rectFromMembers() takes the values by position, as toMatrix() does with its
// own list.
const char* const kRectMembers[] = { "x", "y", "width", "height" };
const char* const kPointMembers[] = { "x", "y" };
const char* const kMatrixMembers[] = { "a", "b", "c", "d", "tx", "ty" };

int32_t truncatedInt(double x)
{
    // NaN and the infinities give 0. Other values are clamped before the cast, because converting
    // a double outside the int range is undefined: -3.7 gives -3 and 1e12 gives 2147483647.
    if (std::isnan(x) || std::isinf(x))
        return 0;
    return static_cast<int32_t>(std::fmax(std::fmin(std::trunc(x), 2147483647.0), -2147483648.0));
}

// The rectangle of x, y, width and height: each truncated to an integer, the far edges saturated
// rather than overflowing.
void rectFromMembers(const double fields[4], foundation::SRECT* out)
{
    int64_t x = truncatedInt(fields[0]);
    int64_t y = truncatedInt(fields[1]);
    out->xmin = int32_t(x);
    out->ymin = int32_t(y);
    // The sum is taken in 64 bits and then clamped: x 2147483000 with width 1000 gives 2147483647.
    // A negative width is accepted and puts xmax below xmin.
    out->xmax = truncatedInt(double(x + truncatedInt(fields[2])));
    out->ymax = truncatedInt(double(y + truncatedInt(fields[3])));
}

} // namespace

// Needs all four members and leaves out untouched when one is missing. It takes the values stored
// in the variables instead of going through getMember().
bool CorePlayer::toRect(const ScriptAtom& value, foundation::SRECT* out)
{
    ScriptObject* object = toScriptObject(value);
    if (!object || value.isUndefinedOrNull())
        return false;
    double fields[4];
    for (int i = 0; i < 4; ++i) {
        ScriptVariable* entry = object->findVariableByName(kRectMembers[i]);
        if (!entry)
            return false;
        ScriptAtom member;
        member.word = entry->value.word;
        fields[i] = toNumber(member);
    }
    rectFromMembers(fields, out);
    return true;
}

bool CorePlayer::safeToRect(const ScriptAtom& value, foundation::SRECT* out)
{
    ScriptObject* object = value.getObject();
    if (!object)
        return false;
    // Refuses object members before toRect() converts anything, so no conversion of an object
    // takes place. A missing member passes this loop and is refused by toRect().
    for (const char* name : kRectMembers) {
        ScriptVariable* entry = object->findVariableByName(name);
        if (entry && entry->value.getType() == kTypeObject) {
            logToStderr(("SafeToRect(): '" + std::string(name) + "' must be numeric. Object.valueOf() is not supported.\n").c_str());
            return false;
        }
    }
    return toRect(value, out);
}

// Both coordinates must exist; they are truncated without the scaling that toMatrix() applies to
// its translation.
bool CorePlayer::toPoint(const ScriptAtom& value, foundation::SPOINT* out)
{
    ScriptObject* object = value.getObject();
    if (!object)
        return false;
    ScriptVariable* x = object->findVariableByName("x");
    ScriptVariable* y = object->findVariableByName("y");
    if (!x || !y)
        return false;
    out->x = truncatedInt(toNumber(x->value));
    out->y = truncatedInt(toNumber(y->value));
    return true;
}

bool CorePlayer::toMatrix(const ScriptAtom& value, foundation::MATRIX* out)
{
    ScriptObject* object = value.getObject();
    if (!object)
        return false;
    // Reset before the members are checked, so a failure over a missing member leaves out as the
    // identity, not with its former content.
    out->setIdentity(nullptr);
    if (calcContentVersion() >= 8)
        out->convertToFloat();
    double members[6];
    for (int i = 0; i < 6; ++i) {
        ScriptVariable* entry = object->findVariableByName(kMatrixMembers[i]);
        if (!entry)
            return false;
        members[i] = toNumber(entry->value);
    }
    out->setA(members[0]);
    out->setB(members[1]);
    out->setC(members[2]);
    out->setD(members[3]);
    // The translation is stored in twentieths of the script's unit: tx 1.26 becomes 25.2 and is
    // truncated to 25.
    out->tx = truncatedInt(members[4] * 20);
    out->ty = truncatedInt(members[5] * 20);
    return true;
}

bool CorePlayer::toColorTransformRecord(const ScriptAtom& value, double out[8])
{
    ScriptObject* object = value.getObject();
    // The kind test must come before the copy below, which reads eight doubles from the native
    // data without knowing its size.
    if (!object || object->kind != kKindColorTransform || !object->nativeData())
        return false;
    std::memcpy(out, object->nativeData(), 8 * sizeof(double));
    return true;
}

// Replaces value with a new object holding the named members as numbers. Members the source lacks
// are left out, and a value without an object becomes an empty copy.
void CorePlayer::copyNumericMembers(ScriptAtom& value, const char* const* names, int count)
{
    ScriptObject* source = toScriptObject(value);
    ScriptObject* copy = newScriptArray(0);
    for (int i = 0; source && i < count; ++i) {
        if (ScriptVariable* entry = source->findVariableByName(names[i]))
            copy->setVariableByName(names[i], newNumberAtom(toNumber(entry->value)), 0);
    }
    // Converting a member can clear the source; the partial copy is then discarded and the value
    // becomes undefined.
    if (source && source->isCleared()) {
        value.word = kUndefinedWord;
        return;
    }
    value.initObject(copy);
}

void CorePlayer::copyRectMembers(ScriptAtom& value)
{
    copyNumericMembers(value, kRectMembers, 4);
}

// Unlike toRect(), it goes on converting the remaining members after a missing one, and it also
// fails when the source was cleared on the way. out is written only on success.
bool CorePlayer::readRectMembers(const ScriptAtom& value, foundation::SRECT* out)
{
    ScriptObject* source = toScriptObject(value);
    if (!source)
        return false;
    double fields[4];
    bool complete = true;
    for (int i = 0; i < 4; ++i) {
        if (ScriptVariable* entry = source->findVariableByName(kRectMembers[i]))
            fields[i] = toNumber(entry->value);
        else
            complete = false;
    }
    if (!complete || source->isCleared())
        return false;
    rectFromMembers(fields, out);
    return true;
}

void CorePlayer::copyPointMembers(ScriptAtom& value)
{
    copyNumericMembers(value, kPointMembers, 2);
}

void CorePlayer::copyMatrixMembers(ScriptAtom& value)
{
    copyNumericMembers(value, kMatrixMembers, 6);
}

namespace {

// The element copy behind copyArray and copyArrayAsNumbers; answers the count, or -1 when the source
// died during the copy.
int32_t copyElements(CorePlayer* player, ScriptAtom& value, int32_t count, bool asNumbers)
{
    ScriptObject* source = player->toScriptObject(value);
    ScriptObject* copy = player->newScriptArray(0);
    // A negative count asks for the source's full length. Without a source the count drops to 0
    // and value becomes an empty array.
    if (source && count < 0)
        count = source->getLength();
    if (!source || count < 0)
        count = 0;
    for (int32_t i = 0; i < count; ++i) {
        ScriptAtom element;
        source->getElement(i, &element);
        if (asNumbers)
            player->toNumberIfObject(element);
        // Tested for each element before it is stored, since fetching or converting one may have
        // cleared the source.
        if (source->isCleared()) {
            value.word = kUndefinedWord;
            return -1;
        }
        copy->setElement(i, element);
    }
    value.initObject(copy);
    return count;
}

} // namespace

int32_t CorePlayer::copyArrayAsNumbers(ScriptAtom& value, int32_t count)
{
    // A count of 0 copies nothing here, whereas copyArray() takes 0 to mean the whole array. When
    // the source dies, the caller gets -1.
    return copyElements(this, value, count, true);
}

int32_t CorePlayer::copyArray(ScriptAtom& value, int32_t count)
{
    // 0 is turned into -1 to request the full length. If the source dies, the answer is the count
    // originally passed, so the failure shows in value, which is then undefined.
    int32_t copied = copyElements(this, value, count == 0 ? -1 : count, false);
    return copied < 0 ? count : copied;
}

// Rebuilds each filter object with just the known members, so other members do not reach the copy.
// Elements that are not objects are passed on unchanged.
void CorePlayer::copyFileFilterList(ScriptAtom& value)
{
    ScriptObject* source = toScriptObject(value);
    ScriptObject* copy = newScriptObject(0);
    int32_t length = source ? source->getLength() : 0;
    for (int32_t i = 0; i < length; ++i) {
        ScriptAtom element;
        source->getElement(i, &element);
        if (ScriptObject* filter = element.getObject()) {
            ScriptObject* entry = newScriptObject(0);
            ScriptVariable* description = filter->findVariableByName("description");
            ScriptVariable* extension = filter->findVariableByName("extension");
            // Description and extension are copied as a pair or not at all, while macType is
            // copied independently of them.
            if (description && extension) {
                entry->setVariableByName("description", description->value, 0);
                entry->setVariableByName("extension", extension->value, 0);
            }
            if (ScriptVariable* macType = filter->findVariableByName("macType"))
                entry->setVariableByName("macType", macType->value, 0);
            element.initObject(entry);
        }
        copy->pushElement(element, 0);
    }
    value.initObject(copy);
}

// Resolves a clip value directly, a number as a level, and text as a path from start. Other types
// look up an empty path. An object that is found but has no timeline is answered as null.
ScriptObject* CorePlayer::toClip(ScriptObject* start, const ScriptAtom& value)
{
    if (value.getType() == kTypeClip)
        return toScriptObject(value);
    std::string path;
    if (value.isNumber()) {
        path = levelName(toInteger(value));
    } else if (value.getType() == kTypeString || value.getType() == kTypeName) {
        char* text = value.copyText();
        path = text;
        // The buffer from copyText() belongs to this method and is released once path holds its
        // own copy.
        grumel::systemFree(text);
    }
    ScriptObject* found = start ? resolveTarget(start, path.c_str(), 0) : nullptr;
    return found && found->getTimeline() ? found : nullptr;
}

// Objects, undefined and null pass through as they are; clips and primitive values go through
// toScriptObject().
ScriptAtom CorePlayer::toObjectValue(const ScriptAtom& value)
{
    if (value.getType() == kTypeObject || value.isUndefinedOrNull())
        return value;
    ScriptAtom object;
    object.initObject(toScriptObject(value));
    return object;
}

std::string CorePlayer::boundVariableKey(ScriptThread* timeline, const ScriptAtom& name)
{
    char* text = name.copyText();
    std::string key = boundVariableKeyForText(timeline, text);
    grumel::systemFree(text);
    return key;
}

// Answers a key of the form path:variable. It first tries to resolve the path to an existing clip;
// when that fails, it works the path out from the text alone, so a name gets a key even if its
// clip does not exist.
std::string CorePlayer::boundVariableKeyForText(ScriptThread* timeline, const char* text)
{
    if (!timeline || !text)
        return std::string();
    ScriptAtom nameValue;
    nameValue.initString(this, text, calcContentVersion());
    std::string pathText;
    foundation::StringRep16* variable = nullptr;
    if (splitVariablePath(nameValue, &pathText, &variable) && variable) {
        ScriptObject* clip = pathText.empty() ? timelineObject(timeline) : resolveTarget(timelineObject(timeline), pathText.c_str(), 0);
        if (clip && clip->getTimeline()) {
            std::string path = getTargetPath(clip->getTimeline(), '/');
            // Spells out level 0 in the key: "/" becomes "_level0" and "/menu" becomes
            // "_level0/menu". Paths that do not begin with a slash are kept.
            if (path == "/")
                path = "_level0";
            else if (path[0] == '/')
                path = "_level0" + path;
            char* name = variable->newUTF8();
            std::string key = path + ":" + (name ? name : "");
            grumel::systemFree(name);
            return key;
        }
    }

    // The key built from the text: the level and the clip names below the level's root.
    std::vector<std::string> segments;
    // Climbs from the timeline towards its root, inserting at the front so that the outermost clip
    // comes first. The root's own name is not added; it supplies the level number.
    ScriptThread* node = timeline;
    for (; node && node->parentThread() && segments.size() < kMaxKeySegments; node = node->parentThread())
        segments.insert(segments.begin(), node->instanceName());
    int32_t level = node ? node->levelNumber() : 0;
    bool absolute = text[0] == '/';
    // A leading slash starts from the root of the same level, so the segments go but the level
    // stays.
    if (absolute)
        segments.clear();
    bool dots = !absolute && !slashSyntax();
    std::vector<std::string> parts;
    std::string current;
    for (const char* p = absolute ? text + 1 : text;; ++p) {
        // A dot splits only when no other dot is next to it, which keeps ".." whole: "..:score"
        // gives ".." and "score". With slash syntax "menu.score" stays one variable name;
        // otherwise it splits into "menu" and "score".
        if (!*p || *p == '/' || *p == ':' || (dots && *p == '.' && p[1] != '.' && (p == text || p[-1] != '.'))) {
            parts.push_back(current);
            current.clear();
            if (!*p)
                break;
            continue;
        }
        if (current.size() < kMaxSegmentLength)
            current += *p;
    }
    // The end of the text always adds a last part, so parts is not empty here even for empty text.
    std::string variableName = parts.back();
    parts.pop_back();
    // Applies the parts in order to the timeline's own segments: from a/b, "_parent.score" leaves
    // a, and the key ends in "/a:score". Special names are compared with exact case.
    for (const std::string& part : parts) {
        int32_t levelNumber = 0;
        if (part.empty())
            continue;
        // A part beginning with "_level" whose rest does not parse as a number falls through and
        // is treated as a clip name.
        if (part.compare(0, 6, "_level") == 0 && parseIntRadix(part.c_str() + 6, &levelNumber, 10, true)) {
            level = levelNumber;
            segments.clear();
        } else if (part == "_root") {
            segments.clear();
        } else if (part == "_global" && calcContentVersion() >= 6) {
            level = kGlobalLevel;
            segments.clear();
        } else if (part == ".." || part == "_parent") {
            // Going up from a level's root stays at that root.
            if (!segments.empty())
                segments.pop_back();
        } else if (segments.size() < kMaxKeySegments) {
            segments.push_back(part);
        }
    }
    std::string key = levelName(level);
    for (const std::string& segment : segments)
        key += "/" + segment;
    return key + ":" + variableName;
}

} // namespace legacy

// Class 1067: legacy TextSnapshot objects, each owning a snapshot of the static text of a clip: the
// character count, selection, text of ranges, searching, hit testing, the selection colour and the
// run information of glyphs.
#include "legacy/core/ClipObjects.h"
#include "legacy/core/ScriptObject.h"
#include "legacy/natives/NativeTable.h"
#include "legacy/runtime/TextSnapshot.h"

#include <string>
#include <vector>

namespace legacy {

namespace {

// Each value is the method id the class is called with, and both prepareArguments and
// textSnapshotNatives switch on it, so a new method needs a case in each of them that concerns it.
enum TextSnapshotMethod : int64_t {
    kConstructor = 0,
    kGetCount = 1,
    kSetSelected = 2,
    kGetSelected = 3,
    kGetText = 4,
    kGetSelectedText = 5,
    kHitTestTextNearPos = 6,
    kFindText = 7,
    kSetSelectColor = 8,
    kGetTextRunInfo = 9,
};

// The script names of the operations that need glyphs, for the error a snapshot without them raises.
const char* glyphOperationName(int64_t methodId)
{
    // The constructor, getCount, getText and findText get null here, so they still run on a
    // snapshot that has no glyphs.
    switch (methodId) {
    case kSetSelected:
        return "TextSnapshot.setSelected";
    case kGetSelected:
        return "TextSnapshot.getSelected";
    case kGetSelectedText:
        return "TextSnapshot.getSelectedText";
    case kHitTestTextNearPos:
        return "TextSnapshot.hitTestTextNearPos";
    case kSetSelectColor:
        return "TextSnapshot.setSelectColor";
    case kGetTextRunInfo:
        return "TextSnapshot.getTextRunInfo";
    default:
        return nullptr;
    }
}

// Runs the object-to-primitive conversions before anything else is checked, so they take place
// even when the this value turns out not to be a snapshot. Each case repeats the argument count
// its method accepts; with another count nothing is converted.
void prepareArguments(NativeCallInfo& call)
{
    CorePlayer* player = call.player;
    // The bound check lets a case name an optional argument without testing for it first.
    auto number = [&](int32_t i) {
        if (i < call.argc)
            player->toNumberIfObject(call.args[i]);
    };
    switch (call.methodId) {
    case kSetSelected:
        if (call.argc == 3) {
            number(0);
            number(1);
        }
        return;
    case kGetText:
        if (call.argc == 2 || call.argc == 3) {
            number(0);
            number(1);
        }
        return;
    case kHitTestTextNearPos:
        if (call.argc == 2 || call.argc == 3) {
            number(0);
            number(1);
            // With two arguments this does nothing, since index 2 is then past the end.
            number(2);
        }
        return;
    case kFindText:
        if (call.argc == 3) {
            number(0);
            player->toStringIfObject(call.args[1]);
        }
        return;
    case kSetSelectColor:
        if (call.argc == 1)
            number(0);
        return;
    case kGetTextRunInfo:
        if (call.argc == 2) {
            number(0);
            number(1);
        }
        return;
    default:
        return;
    }
}

// The object owns its snapshot: construct registers this as the finalizer of the native data.
void freeSnapshot(ScriptObject*, void* data)
{
    delete static_cast<TextSnapshot*>(data);
}

// Turns a plain object into a snapshot object. Each early return leaves the kind as kKindObject,
// and textSnapshotNatives then ignores later method calls on that object.
void construct(NativeCallInfo& call)
{
    CorePlayer* player = call.player;
    ScriptObject* self = call.thisValue.getObject();
    if (!call.construct || call.argc != 1 || !self || self->kind != kKindObject || !self->canAttachNativeData())
        return;
    // Both timelines are needed: the argument gives the clip whose text is taken, and the calling
    // timeline is passed on to makeTextSnapshot.
    if (call.args[0].getType() != kTypeClip || !call.target)
        return;
    ScriptThread* clip = call.args[0].toScriptThread();
    ClipDisplayNode* node = clip ? clip->displayNode() : nullptr;
    if (!node)
        return;
    if (!node->hasTextSnapshots()) {
        player->raiseNotImplemented("TextSnapshot");
        return;
    }
    TextSnapshot* snapshot = node->makeTextSnapshot(call.target);
    if (!snapshot)
        return;
    // The kind, the data and the finalizer belong together. The kind is what later permits the
    // cast to TextSnapshot, so no other native data may be stored under it.
    self->kind = kKindTextSnapshot;
    self->setNativeData(snapshot);
    self->setNativeDataFinalizer(freeSnapshot);
}

// The length is passed explicitly, so a zero unit inside the text does not end the result early.
void setUnits(NativeCallInfo& call, const std::u16string& units)
{
    call.result.initStringRep(foundation::GlimtString16::GlimtString16FromUTF16N(call.player,
        reinterpret_cast<const uint16_t*>(units.data()), static_cast<uint32_t>(units.size()),
        call.player->calcContentVersion()));
}

// Copies the units while the local string still holds their buffer, so the returned text does not
// depend on the script value afterwards.
std::u16string unitsOf(CorePlayer* player, const ScriptAtom& value)
{
    foundation::GlimtString16 text = player->toStringRep(value);
    foundation::StringRep16* rep = text.rep();
    const uint16_t* units = rep->getBuffer();
    return std::u16string(reinterpret_cast<const char16_t*>(units), static_cast<size_t>(rep->length()));
}

void setNumber(CorePlayer* player, ScriptObject* object, const char* name, double value)
{
    object->setVariableByName(name, player->newNumberAtom(value), 0);
}

// The run information as an Array of objects, their properties in the order content sees them.
void setRunInfoResult(NativeCallInfo& call, const std::vector<TextRunInfo>& runs)
{
    CorePlayer* player = call.player;
    ScriptObject* array = player->newScriptArray(0);
    static const char* const kCornerNames[8] = { "corner0x", "corner0y", "corner1x", "corner1y", "corner2x",
        "corner2y", "corner3x", "corner3y" };
    for (const TextRunInfo& run : runs) {
        ScriptObject* object = player->newScriptObject(0);
        player->applyGlobalClassByName(object, "Object", false);
        // A run without a font gets no font property at all, rather than an empty one.
        if (run.hasFont) {
            ScriptAtom font;
            font.initString(player, run.font.c_str(), 6);
            object->setVariableByName("font", font, 0);
        }
        setNumber(player, object, "color", run.color);
        setNumber(player, object, "indexInRun", run.indexInRun);
        setNumber(player, object, "height", run.height);
        setNumber(player, object, "matrix_a", run.a);
        setNumber(player, object, "matrix_b", run.b);
        setNumber(player, object, "matrix_c", run.c);
        setNumber(player, object, "matrix_d", run.d);
        setNumber(player, object, "matrix_tx", run.tx);
        setNumber(player, object, "matrix_ty", run.ty);
        ScriptAtom selected;
        selected.initBoolean(run.selected);
        object->setVariableByName("selected", selected, 0);
        // The cell test sits in the loop condition, so a run without a cell gets none of the eight
        // corner properties.
        for (int i = 0; run.hasCell && i < 8; ++i)
            setNumber(player, object, kCornerNames[i], run.corners[i]);
        ScriptAtom element;
        element.initObject(object);
        // Writing at the current length appends, which keeps the objects in the order of the runs.
        // With no runs the script receives an empty array.
        array->setElement(array->getLength(), element);
    }
    call.result.initObject(array);
}

} // namespace

// Arguments are converted first, then the constructor is split off because its this value is still
// a plain object. Other methods need a snapshot object, and some of them glyphs too, before the
// switch checks the argument count and calls the snapshot. A call with an unaccepted count leaves
// the result untouched.
void textSnapshotNatives(NativeCallInfo& call)
{
    prepareArguments(call);
    if (call.methodId == kConstructor) {
        construct(call);
        return;
    }
    ScriptObject* self = call.thisValue.getObject();
    if (!self || self->kind != kKindTextSnapshot || !self->nativeData())
        return;
    auto& snapshot = *static_cast<TextSnapshot*>(self->nativeData());
    CorePlayer* player = call.player;
    // This comes before the argument counts are looked at, so a glyph method called with the wrong
    // number of arguments raises the error as well.
    if (const char* operation = glyphOperationName(call.methodId); operation && !snapshot.hasGlyphs()) {
        player->raiseNotImplemented(operation);
        return;
    }
    // There is no bound check here, so a case must test argc before it uses this.
    auto integer = [&](int32_t i) { return player->toInteger(call.args[i]); };
    switch (call.methodId) {
    case kGetCount:
        if (call.argc == 0)
            call.result.initNumber(player, snapshot.charCount());
        return;
    case kSetSelected:
        // Scripts give the end of a range as one past its last character, and the snapshot takes
        // the last index itself: a script's 2 and 5 are passed on as 2 and 4. getSelected and
        // getText subtract one in the same way.
        if (call.argc == 3)
            snapshot.setSelected(integer(0), integer(1) - 1, player->toBoolean(call.args[2]));
        return;
    case kGetSelected:
        if (call.argc >= 2)
            call.result.initBoolean(snapshot.isSelected(integer(0), integer(1) - 1));
        return;
    case kGetText:
        if (call.argc == 2 || call.argc == 3)
            setUnits(call, snapshot.text(integer(0), integer(1) - 1, call.argc == 3 && player->toBoolean(call.args[2])));
        return;
    case kGetSelectedText:
        if (call.argc <= 1)
            setUnits(call, snapshot.selectedText(call.argc == 1 && player->toBoolean(call.args[0])));
        return;
    case kHitTestTextNearPos:
        if (call.argc == 2 || call.argc == 3) {
            // Without a third argument the distance is 0.
            double maxDistance = call.argc == 3 ? player->toNumber(call.args[2]) : 0;
            call.result.initNumber(player,
                snapshot.hitTestTextNearPos(player->toNumber(call.args[0]), player->toNumber(call.args[1]), maxDistance));
        }
        return;
    case kFindText:
        if (call.argc == 3) {
            call.result.initNumber(player,
                snapshot.findText(integer(0), unitsOf(player, call.args[1]), player->toBoolean(call.args[2])));
        }
        return;
    case kSetSelectColor:
        // Keeps the low 24 bits and forces the top byte to 0xFF, so 0x12345678 is passed on as
        // 0xFF345678.
        if (call.argc == 1)
            snapshot.setSelectColor(0xFF000000u | (static_cast<uint32_t>(integer(0)) & 0xFFFFFF));
        return;
    case kGetTextRunInfo: {
        if (call.argc != 2)
            return;
        std::vector<TextRunInfo> runs;
        // Here both indices go through unchanged, without the subtraction the other range methods
        // make. A failed lookup gives the script null, which it can tell from the empty array of a
        // lookup that found no runs.
        if (!snapshot.textRunInfo(integer(0), integer(1), &runs)) {
            call.result.setNull();
            return;
        }
        setRunInfoResult(call, runs);
        return;
    }
    default:
        return;
    }
}

} // namespace legacy

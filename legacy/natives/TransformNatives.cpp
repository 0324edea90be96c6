// Classes 1105 (ColorTransform values), 1106 (Transform, a live view of a clip's matrix and colour) and
// 700 (Color, the older view of a clip's colour).
#include "gc/SystemAlloc.h"
#include "legacy/core/ClipObjects.h"
#include "legacy/core/ScriptObject.h"
#include "legacy/natives/GeometryObjects.h"
#include "legacy/natives/NativeTable.h"

#include <cstring>

namespace legacy {

namespace {

using glimt::render::ColorTransform;

// Storage order of a ColorTransform object's numbers.
enum ColorSlot { kRedMultiplier = 0, kRedOffset, kGreenMultiplier, kGreenOffset, kBlueMultiplier, kBlueOffset,
    // Multipliers sit on even slots with their offset directly after, so red is 0 and 1, and alpha
    // 6 and 7. The concatenation in colorTransformNatives steps through the pairs and relies on
    // this layout.
    kAlphaMultiplier, kAlphaOffset };

// The getter ids 101, 103 ... 115 in order name these slots; each setter is the getter's id + 1.
const ColorSlot kAccessorSlots[] = { kAlphaMultiplier, kRedMultiplier, kGreenMultiplier, kBlueMultiplier, kAlphaOffset,
    kRedOffset, kGreenOffset, kBlueOffset };

// The numbers come from systemAlloc in constructColorTransform, so they must go back through
// systemFree and not through delete.
void freeNumbers(ScriptObject*, void* data)
{
    grumel::systemFree(data);
}

// Checks the kind before the cast, because other kinds keep different native data. The pointer
// returned is the object's own storage: writing through it changes the object.
double* colorValues(const ScriptAtom& value)
{
    ScriptObject* object = value.getObject();
    if (!object || object->kind != kKindColorTransform)
        return nullptr;
    return static_cast<double*>(object->nativeData());
}

// With the colour multipliers at 0 only the offsets remain, which makes a solid colour; the alpha
// pair is left alone. For example 0x336699 gives the offsets 51, 102 and 153.
void setRgbOffsets(double* values, int64_t rgb)
{
    values[kRedMultiplier] = values[kGreenMultiplier] = values[kBlueMultiplier] = 0;
    values[kRedOffset] = static_cast<double>((rgb >> 16) & 0xFF);
    values[kGreenOffset] = static_cast<double>((rgb >> 8) & 0xFF);
    values[kBlueOffset] = static_cast<double>(rgb & 0xFF);
}

void constructColorTransform(NativeCallInfo& call)
{
    CorePlayer* player = call.player;
    ScriptObject* self = call.thisValue.getObject();
    if (!call.construct || !self || self->kind != kKindObject || !self->canAttachNativeData())
        return;
    // Zeroed memory supplies the offsets, so only the multipliers need setting to reach the
    // identity transform. Calls with no arguments, or with two to seven, keep that identity.
    auto* values = static_cast<double*>(grumel::systemAlloc(8 * sizeof(double), grumel::kSystemAllocZero));
    values[kRedMultiplier] = values[kGreenMultiplier] = values[kBlueMultiplier] = values[kAlphaMultiplier] = 1;
    if (call.argc >= 8) {
        // Arguments: the four multipliers, then the four offsets, red, green, blue, alpha each.
        const ColorSlot order[] = { kRedMultiplier, kGreenMultiplier, kBlueMultiplier, kAlphaMultiplier, kRedOffset,
            kGreenOffset, kBlueOffset, kAlphaOffset };
        // The table maps argument positions to the interleaved slots: argument 4, the red offset,
        // goes to slot 1.
        for (int i = 0; i < 8; ++i)
            values[order[i]] = player->toNumber(call.args[i]);
    } else if (call.argc == 1) {
        // Reading into a separate buffer keeps the identity intact when the argument cannot be
        // read as a transform.
        double read[8];
        if (player->toColorTransformRecord(call.args[0], read))
            std::memcpy(values, read, sizeof(read));
    }
    self->kind = kKindColorTransform;
    self->setNativeData(values);
    self->setNativeDataFinalizer(freeNumbers);
}

// The node of a clip a value names: a Transform's handle, or a Color's target member.
ClipDisplayNode* nodeOfTimeline(ScriptThread* timeline)
{
    return timeline ? timeline->displayNode() : nullptr;
}

// The object holds a handle and not the clip itself, so the clip is looked up again on each call.
// A null result makes transformNatives do nothing.
ScriptThread* transformTimeline(const ScriptAtom& value)
{
    ScriptObject* object = value.getObject();
    if (!object || object->kind != kKindTransform || !object->nativeData())
        return nullptr;
    ScriptObject* clip = static_cast<ScriptObjectHandle*>(object->nativeData())->resolve(ScriptObjectHandle::Check::Apply);
    return clip ? clip->getTimeline() : nullptr;
}

void markChanged(CorePlayer* player, ClipDisplayNode* node)
{
    node->markChangedByScript(player->calcContentVersion() > 8);
}

// The node's matrix; the identity for a node that keeps none.
foundation::MATRIX nodeMatrix(const ClipDisplayNode* node)
{
    foundation::MATRIX matrix;
    if (node->getMatrix(&matrix))
        return matrix;
    matrix.setIdentity(nullptr);
    return matrix;
}

// The child's colour seen through its parent's.
ColorTransform concatenated(const ColorTransform& child, const ColorTransform& parent)
{
    // Multipliers are fixed point with 256 as 1.0. A child multiplier of 128 under a parent's 128
    // gives 64; a child offset of 100 under a parent with multiplier 128 and offset 10 gives 100 *
    // 128 / 256 + 10 = 60. Divisions truncate toward zero, and the results are narrowed to 16
    // bits.
    auto channel = [](int16_t childMultiplier, int16_t childOffset, int16_t parentMultiplier, int16_t parentOffset,
                       int16_t* multiplier, int16_t* offset) {
        *multiplier = static_cast<int16_t>(childMultiplier * parentMultiplier / 256);
        *offset = static_cast<int16_t>(childOffset * parentMultiplier / 256 + parentOffset);
    };
    ColorTransform result {};
    channel(child.alphaMultiplier, child.alphaOffset, parent.alphaMultiplier, parent.alphaOffset, &result.alphaMultiplier,
        &result.alphaOffset);
    channel(child.redMultiplier, child.redOffset, parent.redMultiplier, parent.redOffset, &result.redMultiplier,
        &result.redOffset);
    channel(child.greenMultiplier, child.greenOffset, parent.greenMultiplier, parent.greenOffset,
        &result.greenMultiplier, &result.greenOffset);
    channel(child.blueMultiplier, child.blueOffset, parent.blueMultiplier, parent.blueOffset, &result.blueMultiplier,
        &result.blueOffset);
    // Has to follow the four channels, since until then the result is still partly zero.
    result.calcFlags();
    return result;
}

enum TransformMethod : int64_t {
    kTransformConstructor = 0,
    kGetMatrix = 101,
    kSetMatrix = 102,
    kConcatenatedMatrix = 103,
    kGetColorTransform = 105,
    kSetColorTransform = 106,
    kConcatenatedColorTransform = 107,
    kPixelBounds = 109,
};

// Takes exactly one argument, which must be a clip. If that or the state of the new object is
// wrong, the this value is replaced by a default atom; a clip without a display node instead
// leaves the object as it was, of the plain kind.
void constructTransform(NativeCallInfo& call)
{
    CorePlayer* player = call.player;
    ScriptObject* self = call.thisValue.getObject();
    ScriptThread* timeline = call.argc == 1 && call.args[0].getType() == kTypeClip ? call.args[0].toScriptThread() : nullptr;
    if (!call.construct || !timeline || !self || self->kind != kKindObject || !self->canAttachNativeData()) {
        call.thisValue = ScriptAtom();
        return;
    }
    if (!timeline->displayNode())
        return;
    self->kind = kKindTransform;
    self->setNativeData(player->newHandle(player->timelineObject(timeline)));
}

// The clip a Color object's target member names, from the calling timeline.
ScriptThread* colorTarget(NativeCallInfo& call)
{
    // The target member is read on every call, so a script that assigns it again redirects the
    // same Color object.
    CorePlayer* player = call.player;
    ScriptObject* self = player->toScriptObject(call.thisValue);
    ScriptAtom target;
    if (!self || !player->getMemberByName(self, "target", &target) || target.getType() == kTypeUndefined)
        return nullptr;
    if (target.getType() == kTypeClip)
        return target.toScriptThread();
    // The path belongs to this function and is freed right after the lookup. A relative path
    // starts at the calling timeline, or at level 0 when there is none.
    char* path = player->toCString(target);
    ScriptThread* start = call.target ? call.target : player->levelTimeline(0);
    ScriptObject* clip = player->resolveTarget(player->timelineObject(start), path, 0);
    grumel::systemFree(path);
    return clip ? clip->getTimeline() : nullptr;
}

} // namespace

// Ids 0, 1, 117 and 118 are handled one by one; what is left are the accessors from 101 to 116,
// resolved through kAccessorSlots. Apart from the constructor, each needs a this value that
// already holds numbers.
void colorTransformNatives(NativeCallInfo& call)
{
    CorePlayer* player = call.player;
    if (call.methodId == 0) {
        constructColorTransform(call);
        return;
    }
    double* values = colorValues(call.thisValue);
    if (!values)
        return;
    if (call.methodId == 1) {
        double other[8];
        if (call.argc < 1 || !player->toColorTransformRecord(call.args[0], other))
            return;
        // The offset must be updated before the multiplier, as it needs the old one. With
        // multiplier 0.5 and offset 10, and the other's 0.5 and 20, the offset becomes 10 + 0.5 *
        // 20 = 20 and the multiplier 0.25; the reverse order would give an offset of 15.
        for (int channel = 0; channel < 8; channel += 2) {
            values[channel + 1] += values[channel] * other[channel + 1];
            values[channel] *= other[channel];
        }
        return;
    }
    if (call.methodId == 117) {
        // Wrapping the number in an atom applies the player's own integer conversion. The offsets
        // are not masked, so a blue offset of 256 lands in the lowest green bit.
        auto offset = [&](ColorSlot slot) { return static_cast<int64_t>(player->toInteger(player->newNumberAtom(values[slot]))); };
        call.result.initNumber(player,
            static_cast<double>(static_cast<int32_t>((offset(kRedOffset) << 16) | (offset(kGreenOffset) << 8) | offset(kBlueOffset))));
        return;
    }
    // Even ids are setters. This covers 118 too, so its argument is converted before it is used
    // below.
    bool setter = call.methodId % 2 == 0;
    if (setter && call.argc >= 1)
        player->toNumberIfObject(call.args[0]);
    if (call.methodId == 118) {
        if (call.argc >= 1)
            setRgbOffsets(values, player->toInteger(call.args[0]));
        return;
    }
    // Folds a setter onto its getter, which makes the id odd. Id 110 becomes 109, and (109 - 101)
    // / 2 = 4 selects the alpha offset; the range check keeps the index within 0 to 7.
    int64_t getter = setter ? call.methodId - 1 : call.methodId;
    if (getter < 101 || getter > 115)
        return;
    ColorSlot slot = kAccessorSlots[(getter - 101) / 2];
    if (!setter)
        call.result.initNumber(player, values[slot]);
    else if (call.argc >= 1)
        values[slot] = player->toNumber(call.args[0]);
}

// Works directly on the clip's display node, so a getter sees its present state and a setter takes
// effect on it at once. When the clip or its node can't be found, the call returns without a
// result.
void transformNatives(NativeCallInfo& call)
{
    CorePlayer* player = call.player;
    if (call.methodId == kTransformConstructor) {
        constructTransform(call);
        return;
    }
    ScriptThread* timeline = transformTimeline(call.thisValue);
    ClipDisplayNode* node = nodeOfTimeline(timeline);
    if (!node)
        return;
    switch (call.methodId) {
    case kGetMatrix:
        makeMatrix(call, nodeMatrix(node));
        return;
    case kSetMatrix: {
        if (call.argc < 1)
            return;
        player->copyMatrixMembers(call.args[0]);
        foundation::MATRIX matrix;
        // The node is written only after the whole matrix has been read, so an unusable argument
        // changes nothing.
        if (!player->toMatrix(call.args[0], &matrix))
            return;
        node->setMatrix(matrix);
        markChanged(player, node);
        return;
    }
    case kConcatenatedMatrix: {
        foundation::MATRIX matrix = nodeMatrix(node);
        // Goes from the clip outwards, applying each ancestor's matrix after what has been
        // gathered so far; matrices do not commute, so the order matters. An ancestor without a
        // display node is skipped.
        for (ScriptThread* parent = timeline->parentThread(); parent; parent = parent->parentThread()) {
            if (ClipDisplayNode* parentNode = parent->displayNode()) {
                foundation::MATRIX outer = nodeMatrix(parentNode);
                matrix = matrix.concat(outer);
            }
        }
        makeMatrix(call, matrix);
        return;
    }
    case kGetColorTransform:
        makeColorTransform(call, node->colorTransform());
        return;
    case kSetColorTransform: {
        // An identity transform in ColorSlot order, multiplier before offset.
        double values[8] = { 1, 0, 1, 0, 1, 0, 1, 0 };
        if (call.argc < 1 || !player->toColorTransformRecord(call.args[0], values))
            return;
        node->setColorTransform(colorTransformFromNumbers(values));
        markChanged(player, node);
        return;
    }
    case kConcatenatedColorTransform: {
        ColorTransform color = node->colorTransform();
        // The same outward walk as for the matrix: the colour gathered so far is the child, and
        // the next ancestor is the parent.
        for (ScriptThread* parent = timeline->parentThread(); parent; parent = parent->parentThread()) {
            if (ClipDisplayNode* parentNode = parent->displayNode())
                color = concatenated(color, parentNode->colorTransform());
        }
        makeColorTransform(call, color);
        return;
    }
    case kPixelBounds: {
        foundation::SRECT bounds = timeline->stagePixelBounds();
        // The rectangle takes a position and a size, so edges at 10 and 110 become x 10 and width
        // 100.
        makeRectangle(call, bounds.xmin, bounds.ymin, bounds.xmax - bounds.xmin, bounds.ymax - bounds.ymin);
        return;
    }
    default:
        return;
    }
}

// Ids 0 and 1 edit a local copy of the node's colour and break to the shared write at the end; ids
// 2 and 3 only read it and return. An early return from a setter therefore leaves the node as it
// was.
void colorNatives(NativeCallInfo& call)
{
    CorePlayer* player = call.player;
    // The argument is converted before the target is looked up, so a conversion that changes the
    // target member affects which clip is used.
    if (call.methodId == 1 && call.argc >= 1) {
        player->toObjectInPlace(call.args[0]);
        static const char* const kMembers[] = { "ra", "rb", "ga", "gb", "ba", "bb", "aa", "ab" };
        player->copyNumericMembers(call.args[0], kMembers, 8);
    } else if (call.methodId == 0 && call.argc >= 1) {
        player->toNumberIfObject(call.args[0]);
    }
    ClipDisplayNode* node = nodeOfTimeline(colorTarget(call));
    if (!node)
        return;
    ColorTransform color = node->colorTransform();
    switch (call.methodId) {
    case 0: {
        if (call.argc < 1)
            return;
        uint32_t rgb = static_cast<uint32_t>(player->toInteger(call.args[0]));
        color.redMultiplier = color.greenMultiplier = color.blueMultiplier = 0;
        color.redOffset = static_cast<int16_t>((rgb >> 16) & 0xFF);
        color.greenOffset = static_cast<int16_t>((rgb >> 8) & 0xFF);
        color.blueOffset = static_cast<int16_t>(rgb & 0xFF);
        // The header is set by hand here: 3 when the colour or the alpha offset is nonzero, 1 for
        // black with no alpha offset.
        color.header = ((rgb & 0xFFFFFF) || color.alphaOffset) ? 3 : 1;
        break;
    }
    case 1: {
        ScriptObject* members = call.argc >= 1 ? call.args[0].getObject() : nullptr;
        if (!members)
            return;
        struct Channel {
            const char* multiplierName;
            const char* offsetName;
            // These point into the local colour, so writing through a table row edits the copy
            // that is stored at the end.
            int16_t* multiplier;
            int16_t* offset;
        };
        const Channel channels[] = {
            { "ra", "rb", &color.redMultiplier, &color.redOffset },
            { "ga", "gb", &color.greenMultiplier, &color.greenOffset },
            { "ba", "bb", &color.blueMultiplier, &color.blueOffset },
            { "aa", "ab", &color.alphaMultiplier, &color.alphaOffset },
        };
        for (const Channel& channel : channels) {
            // Scripts give multipliers as percentages: 50 becomes 128, and 33 becomes 84 because
            // 84.48 is truncated. A member that is absent keeps the channel's current value.
            if (ScriptVariable* entry = members->findVariableByName(channel.multiplierName))
                *channel.multiplier = static_cast<int16_t>(static_cast<int32_t>(player->toNumber(entry->value) * 256 / 100));
            if (ScriptVariable* entry = members->findVariableByName(channel.offsetName))
                *channel.offset = static_cast<int16_t>(player->toInteger(entry->value));
        }
        color.calcFlags();
        break;
    }
    case 2:
        call.result.initInt((color.redOffset << 16) | (color.greenOffset << 8) | color.blueOffset, player);
        return;
    case 3: {
        ScriptObject* result = player->newScriptObject(0);
        player->applyGlobalClassByName(result, "Object", false);
        // Converts back to percentages, so 128 reads as 50. The truncation on setting shows here:
        // a multiplier set as 33 is stored as 84 and reads as 32.8125.
        const std::pair<const char*, double> members[] = {
            { "ra", color.redMultiplier * 100.0 / 256 }, { "rb", double(color.redOffset) },
            { "ga", color.greenMultiplier * 100.0 / 256 }, { "gb", double(color.greenOffset) },
            { "ba", color.blueMultiplier * 100.0 / 256 }, { "bb", double(color.blueOffset) },
            { "aa", color.alphaMultiplier * 100.0 / 256 }, { "ab", double(color.alphaOffset) },
        };
        for (const auto& [name, value] : members)
            result->setVariableByName(name, player->newNumberAtom(value), 0);
        call.result.initObject(result);
        return;
    }
    default:
        return;
    }
    node->setColorTransform(color);
    // Passes true whatever the content version, unlike markChanged, which does so only above 8.
    node->markChangedByScript(true);
}

} // namespace legacy

// The compiled methods of TextSnapshot, which hand their calls to the snapshot of static text its
// container made (movie::StaticTextSnapshot), and the textSnapshot getter of display object
// containers that makes one. Indexes are clamped by the snapshot; end indexes are exclusive
// except for getText and getTextRunInfo, which take the end itself.

#include "abc/playerlib.h"
#include "legacy/runtime/TextSnapshot.h"
#include "movie/display/SObject.h"
#include "movie/display/StaticTextSnapshot.h"
#include "player/library/GeomSupport.h"
#include "player/library/LibrarySupport.h"
#include "player/library/text/TextSupport.h"

#include <memory>
#include <vector>

namespace pondrak::playerlib {

using player::TextSnapshotObject;

namespace {

movie::StaticTextSnapshot* snapshotOf(TextSnapshotObject* receiver)
{
    return receiver ? receiver->snapshot() : nullptr;
}

// One glyph's run information as an Object, its properties in the order scripts see them.
ScriptObject* runObject(const legacy::TextRunInfo& run, MethodEnv* env)
{
    static const char* const kCornerNames[8] = { "corner0x", "corner0y", "corner1x", "corner1y", "corner2x", "corner2y",
        "corner3x", "corner3y" };
    Toplevel* toplevel = env->toplevel();
    AvmCore* core = toplevel->core();
    ScriptObject* object = newPlainObject(env);
    if (run.hasFont)
        toplevel->setPublicProperty(object->toAtom(), core->internConstantStringLatin1("font"), utf8String(env, run.font)->toAtom());
    setNumberProperty(object, "color", run.color, env);
    setNumberProperty(object, "indexInRun", run.indexInRun, env);
    setNumberProperty(object, "height", run.height, env);
    setNumberProperty(object, "matrix_a", run.a, env);
    setNumberProperty(object, "matrix_b", run.b, env);
    setNumberProperty(object, "matrix_c", run.c, env);
    setNumberProperty(object, "matrix_d", run.d, env);
    setNumberProperty(object, "matrix_tx", run.tx, env);
    setNumberProperty(object, "matrix_ty", run.ty, env);
    toplevel->setPublicProperty(object->toAtom(), core->internConstantStringLatin1("selected"), booleanAtom(run.selected));
    for (int i = 0; run.hasCell && i < 8; ++i)
        setNumberProperty(object, kCornerNames[i], run.corners[i], env);
    return object;
}

} // namespace

// Null for a container without static text children, or whose text cannot be read. The object
// is made first: nothing with a destructor may be alive while a construction can throw.
TextSnapshotObject* glimt_display_DisplayObjectContainer_get_textSnapshot(ScriptObject* receiver, MethodEnv* env)
{
    movie::SObject* node = nodeOf(receiver, env);
    if (!node || node->isType(movie::CharacterType::TextLine))
        return nullptr;
    Atom argv[] = { nullObjectAtom };
    auto* made = static_cast<TextSnapshotObject*>(
        api::display::objectOfAtom(eventsOf(env).apiClass(api::display::ApiClass::TextSnapshot)->construct(0, argv)));
    made->setSnapshot(movie::StaticTextSnapshot::create(*node, nullptr, movie::SnapshotLookup::ByName));
    if (!made->snapshot() || !made->snapshot()->hasTexts()) {
        made->setSnapshot(nullptr);
        return nullptr;
    }
    return made;
}

int32_t glimt_text_TextSnapshot_get_charCount(TextSnapshotObject* receiver, MethodEnv*)
{
    movie::StaticTextSnapshot* snapshot = snapshotOf(receiver);
    return snapshot ? snapshot->charCount() : 0;
}

int32_t glimt_text_TextSnapshot_findText(
    TextSnapshotObject* receiver, int32_t beginIndex, String* textToFind, bool caseSensitive, MethodEnv* env)
{
    if (!textToFind)
        env->toplevel()->throwNullArgumentError("textToFind");
    movie::StaticTextSnapshot* snapshot = snapshotOf(receiver);
    return snapshot ? snapshot->findText(beginIndex, unitsOf(textToFind), caseSensitive) : -1;
}

bool glimt_text_TextSnapshot_getSelected(TextSnapshotObject* receiver, int32_t beginIndex, int32_t endIndex, MethodEnv*)
{
    movie::StaticTextSnapshot* snapshot = snapshotOf(receiver);
    return snapshot && snapshot->isSelected(beginIndex, endIndex - 1);
}

Atom glimt_text_TextSnapshot_setSelected(TextSnapshotObject* receiver, int32_t beginIndex, int32_t endIndex, bool select, MethodEnv*)
{
    if (movie::StaticTextSnapshot* snapshot = snapshotOf(receiver))
        snapshot->setSelected(beginIndex, endIndex - 1, select);
    return undefinedAtom;
}

String* glimt_text_TextSnapshot_getSelectedText(TextSnapshotObject* receiver, bool includeLineEndings, MethodEnv* env)
{
    movie::StaticTextSnapshot* snapshot = snapshotOf(receiver);
    return unitsString(env, snapshot ? snapshot->selectedText(includeLineEndings) : std::u16string());
}

String* glimt_text_TextSnapshot_getText(
    TextSnapshotObject* receiver, int32_t beginIndex, int32_t endIndex, bool includeLineEndings, MethodEnv* env)
{
    movie::StaticTextSnapshot* snapshot = snapshotOf(receiver);
    return unitsString(env, snapshot ? snapshot->text(beginIndex, endIndex, includeLineEndings) : std::u16string());
}

double glimt_text_TextSnapshot_hitTestTextNearPos(TextSnapshotObject* receiver, double x, double y, double maxDistance, MethodEnv*)
{
    movie::StaticTextSnapshot* snapshot = snapshotOf(receiver);
    return snapshot ? snapshot->hitTestTextNearPos(x, y, maxDistance) : -1;
}

// The colour is 0xRRGGBB; the highlight is always opaque.
Atom glimt_text_TextSnapshot_setSelectColor(TextSnapshotObject* receiver, uint32_t hexColor, MethodEnv*)
{
    if (movie::StaticTextSnapshot* snapshot = snapshotOf(receiver))
        snapshot->setSelectColor(0xFF000000u | (hexColor & 0xFFFFFF));
    return undefinedAtom;
}

// One Object per glyph of the range; null when the glyphs cannot be read.
ArrayObject* glimt_text_TextSnapshot_getTextRunInfo(TextSnapshotObject* receiver, int32_t beginIndex, int32_t endIndex, MethodEnv* env)
{
    std::vector<legacy::TextRunInfo> runs;
    movie::StaticTextSnapshot* snapshot = snapshotOf(receiver);
    if (snapshot && !snapshot->textRunInfo(beginIndex, endIndex, &runs))
        return nullptr;
    ArrayObject* array = newScriptArray(env, uint32_t(runs.size()));
    for (const legacy::TextRunInfo& run : runs)
        array->setUintProperty(array->get_length(), runObject(run, env)->toAtom());
    return array;
}

} // namespace pondrak::playerlib

/*
 * Turns the strings of the text engine's enumerated properties into integer codes and back, raises
 * its script errors, and makes its classes and the vectors typed by them. The name tables are the
 * shared data: a string's place in its table is its code, so lookups in both directions depend on
 * the order. The class setup has to run before natives ask for a class or a typed vector. A line
 * gets its drawing content in its initializer, and lineContentOf finds that same content again
 * through the display node.
 */
#include "player/library/textengine/TextEngineSupport.h"

#include "abc/playerlib.h"
#include "api/display/DisplayTree.h"
#include "movie/display/SObject.h"
#include "player/library/GeomSupport.h"
#include "player/library/textengine/TextLineContent.h"
#include "shared/messages/PlayerErrors.h"
#include "vm/core/ErrorCodes.h"
#include "vm/core/StackString.h"
#include "vm/core/String.h"
#include "vm/library/CoreClasses.h"
#include "vm/library/Vector/VectorNatives.h"

#include <cstring>
#include <memory>
#include <utility>

namespace pondrak::playerlib {

namespace {

// Order matters: TextLine passes an atom's quarter turns (0 to 3) straight to nameOfCode, so one
// turn reads "rotate270" and three turns read "rotate90".
constexpr const char* kRotations[] = { "rotate0", "rotate270", "rotate180", "rotate90", "auto" };
// A code from here also indexes a line's baselines array in getBaselinePosition.
// "useDominantBaseline" names no position, and being last lets that caller shut it out with a
// limit of 6.
constexpr const char* kBaselines[]
    = { "ideographicTop", "ideographicCenter", "ideographicBottom", "roman", "ascent", "descent", "useDominantBaseline" };
// Must keep the order of the validity constants of TextLineObject, because the validity setter
// compares codes from this table with them directly.
constexpr const char* kValidities[] = { "valid", "possiblyInvalid", "invalid", "static" };

} // namespace

// The counts are written by hand and are the only bound the lookups have, so a string added to an
// array needs its count raised too.
const NameTable kRotationNames { kRotations, 5 };
const NameTable kBaselineNames { kBaselines, 7 };
const NameTable kLineValidityNames { kValidities, 4 };

// The match is exact and case-sensitive. With kBaselineNames and a limit of 6, "descent" gives 5
// while "useDominantBaseline" gives -1. Null also gives -1, so a caller that must tell null from
// an unknown string has to test for it first.
int32_t codeOfName(String* value, const NameTable& table, int32_t limit)
{
    if (!value)
        return -1;
    StackUTF8String name(value);
    for (int32_t code = 0; code < limit && code < table.count; ++code) {
        // Entries may be null, and strcmp must not be given one.
        if (table.names[code] && std::strcmp(name.c_str(), table.names[code]) == 0)
            return code;
    }
    return -1;
}

String* nameOfCode(MethodEnv* env, const NameTable& table, int32_t code)
{
    if (code < 0 || code >= table.count || !table.names[code])
        return nullptr;
    return env->toplevel()->core()->internConstantStringLatin1(table.names[code]);
}

int32_t checkedCode(MethodEnv* env, String* value, const NameTable& table, int32_t limit, const char* property)
{
    // Tested before the lookup, which would fold null into the same -1 as an unknown string and so
    // raise the wrong error.
    if (!value)
        env->toplevel()->throwNullArgumentError(property);
    int32_t code = codeOfName(value, table, limit);
    if (code < 0)
        env->toplevel()->throwArgumentError(kInvalidEnumValueError, property);
    return code;
}

void throwInvalidParameter(MethodEnv* env)
{
    env->toplevel()->throwArgumentError(kInvalidParameterError);
}

void throwIndexOutOfBounds(MethodEnv* env)
{
    env->toplevel()->throwRangeError(kIndexOutOfBoundsError);
}

void throwTextEngineError(MethodEnv* env, BuiltinClassId errorClass, int32_t number)
{
    playerCore(env)->throwFormattedError(errorClass, number, {});
}

ClassClosure* textEngineClass(MethodEnv* env, api::display::ApiClass kind)
{
    return eventsOf(env).apiClass(kind);
}

ObjectVectorObject* newVectorOf(MethodEnv* env, api::display::ApiClass kind)
{
    auto* vectors = static_cast<VectorClass*>(builtinClassOf(env, BuiltinClassId::Vector));
    ClassClosure* typed = vectors->typedClass(textEngineClass(env, kind));
    // The one entry is the receiver slot, which the argument count of 0 leaves out; the vector is
    // therefore built with no arguments.
    Atom argv[1] = { typed->toAtom() };
    return static_cast<ObjectVectorObject*>(api::display::objectOfAtom(typed->construct(0, argv)));
}

ObjectVectorObject* newElementVector(MethodEnv* env)
{
    return newVectorOf(env, api::display::ApiClass::ContentElement);
}

// The classes of the text engine, over the display container class for lines.
void makeTextEngineClasses(ClassMaker& maker)
{
    using api::display::ApiClass;
    ClassClosure* object = builtinClassOf(maker.env(), BuiltinClassId::Object);
    maker.make(classIndex_glimt_text_engine_TextBaseline, object);
    maker.make(classIndex_glimt_text_engine_TextRotation, object);
    maker.make(classIndex_glimt_text_engine_TextLineValidity, object);
    maker.make(classIndex_glimt_text_engine_TextLineCreationResult, object);
    maker.make(classIndex_glimt_text_engine_LineJustification, object);
    maker.make(classIndex_glimt_text_engine_TabAlignment, object);
    maker.make(classIndex_glimt_text_engine_FontDescription, object, ApiClass::FontDescription);
    maker.make(classIndex_glimt_text_engine_ElementFormat, object, ApiClass::ElementFormat);
    maker.make(classIndex_glimt_text_engine_FontMetrics, object, ApiClass::FontMetrics);
    // Kept because the three element classes below derive from it; a base has to be made before
    // its subclasses, as with the justifier.
    ClassClosure* element = maker.make(classIndex_glimt_text_engine_ContentElement, object, ApiClass::ContentElement);
    maker.make(classIndex_glimt_text_engine_TextElement, element, ApiClass::TextElement);
    maker.make(classIndex_glimt_text_engine_GraphicElement, element, ApiClass::GraphicElement);
    maker.make(classIndex_glimt_text_engine_GroupElement, element, ApiClass::GroupElement);
    ClassClosure* justifier = maker.make(classIndex_glimt_text_engine_TextJustifier, object, ApiClass::TextJustifier);
    maker.make(classIndex_glimt_text_engine_SpaceJustifier, justifier, ApiClass::SpaceJustifier);
    maker.make(classIndex_glimt_text_engine_EastAsianJustifier, justifier, ApiClass::EastAsianJustifier);
    maker.make(classIndex_glimt_text_engine_TabStop, object, ApiClass::TabStop);
    maker.make(classIndex_glimt_text_engine_TextBlock, object, ApiClass::TextBlock);
    // The base is looked up, not made here, so the display container class must already have been
    // made by this maker.
    maker.make(classIndex_glimt_text_engine_TextLine, maker.made(classIndex_glimt_display_DisplayObjectContainer),
        ApiClass::TextLine);
    maker.make(classIndex_glimt_text_engine_TextLineMirrorRegion, object, ApiClass::TextLineMirrorRegion);
    forwardLineEventsToMirrors(maker.env());
}

// The constant classes and the mirror region have nothing to make.

Atom glimt_text_engine_FontMetrics_iinit(ScriptObject* receiver, ScriptObject* emBox, double strikethroughOffset,
    double strikethroughThickness, double underlineOffset, double underlineThickness, double subscriptOffset,
    double subscriptScale, double superscriptOffset, double superscriptScale, double lineGap, MethodEnv* env)
{
    Toplevel* toplevel = env->toplevel();
    // A missing emBox is stored as an explicit null.
    toplevel->setPublicProperty(receiver->toAtom(), toplevel->core()->internConstantStringLatin1("emBox"),
        emBox ? emBox->toAtom() : nullObjectAtom);
    const std::pair<const char*, double> numbers[] = { { "strikethroughOffset", strikethroughOffset },
        { "strikethroughThickness", strikethroughThickness }, { "underlineOffset", underlineOffset },
        { "underlineThickness", underlineThickness }, { "subscriptOffset", subscriptOffset },
        { "subscriptScale", subscriptScale }, { "superscriptOffset", superscriptOffset },
        { "superscriptScale", superscriptScale }, { "lineGap", lineGap } };
    for (const auto& [name, value] : numbers)
        setNumberProperty(receiver, name, value, env);
    return undefinedAtom;
}

// Lines are made by their blocks only. A line is a container (its inline graphics are its
// children) whose node draws the line's glyphs as content of its own.
Atom glimt_text_engine_TextLine_iinit(player::TextLineObject* receiver, MethodEnv* env)
{
    // Comes before any display setup, so a refused construction leaves no container or node
    // behind.
    if (!player::TextLineObject::madeByBlock())
        env->toplevel()->throwArgumentError(kNotInstantiableError, "TextLine");
    api::display::DisplayTree tree(eventsOf(env));
    tree.initContainer(receiver, builtinClassOf(env, BuiltinClassId::Array));
    movie::SObject* node = tree.nodeOf(receiver);
    // Without a node or display object the line simply stays without content, and lineContentOf
    // then answers null.
    if (node && node->getDisplayObject())
        node->getDisplayObject()->content = std::make_shared<player::TextLineContent>(*node);
    return undefinedAtom;
}

// The pointer is borrowed from the node's display object, which shares ownership of the content;
// it must not be deleted or kept beyond that content's life.
player::TextLineContent* lineContentOf(player::TextLineObject* line, MethodEnv* env)
{
    movie::SObject* node = nodeOf(line, env);
    movie::DisplayObject* binding = node ? node->getDisplayObject() : nullptr;
    return binding ? dynamic_cast<player::TextLineContent*>(binding->content.get()) : nullptr;
}

} // namespace pondrak::playerlib

// The compiled methods of the classic text fields' names and records (TextValues.gs): the
// constructors store their arguments in the public fields the records declare; the name
// classes have nothing to do beyond their constants.

#include "abc/corelib.h"
#include "abc/playerlib.h"
#include "player/library/LibrarySupport.h"
#include "player/library/input/InputEventFields.h"
#include "vm/core/String.h"
#include "player/library/text/TextObjects.h"
#include "vm/library/CoreClasses.h"
#include "vm/library/ScriptFields.h"

namespace pondrak::playerlib {


void makeTextValueClasses(ClassMaker& maker)
{
    ClassClosure* object = builtinClassOf(maker.env(), BuiltinClassId::Object);
    for (uint32_t index : { classIndex_glimt_text_TextFieldAutoSize, classIndex_glimt_text_TextFieldType,
             classIndex_glimt_text_TextFormatAlign, classIndex_glimt_text_TextFormatDisplay,
             classIndex_glimt_text_TextInteractionMode, classIndex_glimt_text_AntiAliasType,
             classIndex_glimt_text_GridFitType, classIndex_glimt_text_TextColorType, classIndex_glimt_text_TextDisplayMode,
             classIndex_glimt_text_FontStyle, classIndex_glimt_text_FontType, classIndex_glimt_text_TextLineMetrics,
             classIndex_glimt_text_TextExtent, classIndex_glimt_text_TextRun, classIndex_glimt_text_ime_CompositionAttributeRange })
        maker.make(index, object);
}

Atom glimt_text_TextLineMetrics_iinit(ScriptObject* receiver, double x, double width, double height, double ascent,
    double descent, double leading, MethodEnv* env)
{
    AvmCore* core = env->toplevel()->core();
    pondrak::setPrivateField(receiver, "x", core->doubleToAtom(x));
    pondrak::setPrivateField(receiver, "width", core->doubleToAtom(width));
    pondrak::setPrivateField(receiver, "height", core->doubleToAtom(height));
    pondrak::setPrivateField(receiver, "ascent", core->doubleToAtom(ascent));
    pondrak::setPrivateField(receiver, "descent", core->doubleToAtom(descent));
    pondrak::setPrivateField(receiver, "leading", core->doubleToAtom(leading));
    return undefinedAtom;
}

Atom glimt_text_TextExtent_iinit(ScriptObject* receiver, double width, double height, double textFieldWidth,
    double textFieldHeight, double ascent, double descent, MethodEnv* env)
{
    AvmCore* core = env->toplevel()->core();
    pondrak::setPrivateField(receiver, "width", core->doubleToAtom(width));
    pondrak::setPrivateField(receiver, "height", core->doubleToAtom(height));
    pondrak::setPrivateField(receiver, "textFieldWidth", core->doubleToAtom(textFieldWidth));
    pondrak::setPrivateField(receiver, "textFieldHeight", core->doubleToAtom(textFieldHeight));
    pondrak::setPrivateField(receiver, "ascent", core->doubleToAtom(ascent));
    pondrak::setPrivateField(receiver, "descent", core->doubleToAtom(descent));
    return undefinedAtom;
}

Atom glimt_text_TextRun_iinit(
    ScriptObject* receiver, int32_t beginIndex, int32_t endIndex, player::TextFormatObject* textFormat, MethodEnv*)
{
    pondrak::setPrivateField(receiver, "beginIndex", AvmCore::intToAtom(beginIndex));
    pondrak::setPrivateField(receiver, "endIndex", AvmCore::intToAtom(endIndex));
    pondrak::setPrivateField(receiver, "textFormat", textFormat ? textFormat->toAtom() : nullObjectAtom);
    return undefinedAtom;
}

Atom glimt_text_ime_CompositionAttributeRange_iinit(
    ScriptObject* receiver, int32_t relativeStart, int32_t relativeEnd, bool selected, bool converted, MethodEnv*)
{
    pondrak::setPrivateField(receiver, "relativeStart", AvmCore::intToAtom(relativeStart));
    pondrak::setPrivateField(receiver, "relativeEnd", AvmCore::intToAtom(relativeEnd));
    pondrak::setPrivateField(receiver, "selected", booleanAtom(selected));
    pondrak::setPrivateField(receiver, "converted", booleanAtom(converted));
    return undefinedAtom;
}

} // namespace pondrak::playerlib

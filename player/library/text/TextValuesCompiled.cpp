// The compiled methods of the classic text fields' names and records (TextValues.gs): the
// constructors store their arguments in the public fields the records declare; the name
// classes have nothing to do beyond their constants.

#include "abc/corelib.h"
#include "abc/playerlib.h"
#include "player/library/LibrarySupport.h"
#include "vm/core/String.h"
#include "player/library/text/TextObjects.h"
#include "vm/library/CoreClasses.h"
#include "vm/library/ScriptFields.h"

namespace pondrak::playerlib {


// Sets up the script classes of the text names and records, and stores constructor arguments in
// the records' fields. makeTextValueClasses gives each class in its list the builtin Object class
// as base. A record's constructor function then turns each native argument into an atom and stores
// it on the receiver under a field name given as a string, so those strings have to agree with the
// names the script side declares. The constructors keep no state of their own and return
// undefined.
void makeTextValueClasses(ClassMaker& maker)
{
    ClassClosure* object = builtinClassOf(maker.env(), BuiltinClassId::Object);
    // These classes are made from an index and a base alone. The two made after the loop also pass
    // an ApiClass value, the kind of key native code uses to look up a class it wants to
    // construct.
    for (uint32_t index : { classIndex_glimt_text_TextFieldAutoSize, classIndex_glimt_text_TextFieldType,
             classIndex_glimt_text_TextFormatAlign, classIndex_glimt_text_TextFormatDisplay,
             classIndex_glimt_text_TextInteractionMode, classIndex_glimt_text_AntiAliasType,
             classIndex_glimt_text_GridFitType, classIndex_glimt_text_TextColorType, classIndex_glimt_text_TextDisplayMode,
             classIndex_glimt_text_FontStyle, classIndex_glimt_text_FontType, classIndex_glimt_text_TextExtent, classIndex_glimt_text_ime_CompositionAttributeRange })
        maker.make(index, object);
    // TextField.getLineMetrics and getTextRuns make these.
    maker.make(classIndex_glimt_text_TextLineMetrics, object, api::display::ApiClass::TextLineMetrics);
    maker.make(classIndex_glimt_text_TextRun, object, api::display::ApiClass::TextRun);
}

Atom glimt_text_TextLineMetrics_iinit(ScriptObject* receiver, double x, double width, double height, double ascent,
    double descent, double leading, MethodEnv* env)
{
    // Boxing a double goes through the core, so this constructor needs its environment; the
    // constructors that store only ints, booleans and objects leave theirs unnamed.
    AvmCore* core = env->toplevel()->core();
    setPrivateField(receiver, "x", core->doubleToAtom(x));
    setPrivateField(receiver, "width", core->doubleToAtom(width));
    setPrivateField(receiver, "height", core->doubleToAtom(height));
    setPrivateField(receiver, "ascent", core->doubleToAtom(ascent));
    setPrivateField(receiver, "descent", core->doubleToAtom(descent));
    setPrivateField(receiver, "leading", core->doubleToAtom(leading));
    return undefinedAtom;
}

Atom glimt_text_TextExtent_iinit(ScriptObject* receiver, double width, double height, double textFieldWidth,
    double textFieldHeight, double ascent, double descent, MethodEnv* env)
{
    AvmCore* core = env->toplevel()->core();
    // The extent holds two separate sizes, width and height beside textFieldWidth and
    // textFieldHeight, and no relation between them is checked here.
    setPrivateField(receiver, "width", core->doubleToAtom(width));
    setPrivateField(receiver, "height", core->doubleToAtom(height));
    setPrivateField(receiver, "textFieldWidth", core->doubleToAtom(textFieldWidth));
    setPrivateField(receiver, "textFieldHeight", core->doubleToAtom(textFieldHeight));
    setPrivateField(receiver, "ascent", core->doubleToAtom(ascent));
    setPrivateField(receiver, "descent", core->doubleToAtom(descent));
    return undefinedAtom;
}

Atom glimt_text_TextRun_iinit(
    ScriptObject* receiver, int32_t beginIndex, int32_t endIndex, player::TextFormatObject* textFormat, MethodEnv*)
{
    // The indexes are stored as given: neither their order nor their sign is checked.
    setPrivateField(receiver, "beginIndex", AvmCore::intToAtom(beginIndex));
    setPrivateField(receiver, "endIndex", AvmCore::intToAtom(endIndex));
    // A missing format has to become the null object atom, since toAtom cannot be called on a null
    // pointer.
    setPrivateField(receiver, "textFormat", textFormat ? textFormat->toAtom() : nullObjectAtom);
    return undefinedAtom;
}

Atom glimt_text_ime_CompositionAttributeRange_iinit(
    ScriptObject* receiver, int32_t relativeStart, int32_t relativeEnd, bool selected, bool converted, MethodEnv*)
{
    // Both ends are stored unchecked, so a negative or reversed range reaches the fields as it
    // came.
    setPrivateField(receiver, "relativeStart", AvmCore::intToAtom(relativeStart));
    setPrivateField(receiver, "relativeEnd", AvmCore::intToAtom(relativeEnd));
    setPrivateField(receiver, "selected", booleanAtom(selected));
    setPrivateField(receiver, "converted", booleanAtom(converted));
    return undefinedAtom;
}

} // namespace pondrak::playerlib

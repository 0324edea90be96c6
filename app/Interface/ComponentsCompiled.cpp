// Small components: the curved text, its characters laid out by model/Components.

#include "app/Interface/BenchSupport.h"

#include "api/display/EventSystem.h"
#include "app/Interface/model/Components.h"
#include "player/library/text/TextObjects.h"
#include "player/script/PlayerAvmCore.h"
#include "vm/library/CompiledSupport.h"
#include "vm/library/CoreClasses.h"

namespace pondrak::playerlib {
// Declared here so that CurvedText_iinit can run the base class's constructor directly. The
// signature must stay the same as the definition's.
Atom glimt_display_MovieClip_iinit(ScriptObject* receiver, MethodEnv* env);
}

namespace pondrak::labblock {

using bench::Ops;

namespace {

// Only the starting width: the field sizes itself once its text is set, so layout code must read
// the width back instead of using this constant.
constexpr double kCurvedLetterFieldWidth = 10;
constexpr double kCurvedLetterSize = 12;

std::string curvedDirection(const Ops& ops, Atom self)
{
    Atom direction = ops.own(self, "_direction");
    // A null direction becomes an empty string here. Converting it directly would give the text
    // "null".
    return isNullOrUndefined(direction) ? std::string() : utf8(coreOf(ops.env)->atomToString(direction), ops.env);
}

} // namespace

Atom CurvedText_cinit(ClassClosure* cls, MethodEnv* env)
{
    setClassConstant(env, cls, "DIRECTION_UP", textAtom(env, "up"));
    setClassConstant(env, cls, "DIRECTION_DOWN", textAtom(env, "down"));
    return undefinedAtom;
}

// Stores the arguments; draws nothing until draw. The span adds the two angles' magnitudes.
Atom CurvedText_iinit(ScriptObject* receiver, String* text, double radius, double startAngle, double endAngle,
    String* direction, ::player::TextFormatObject* textFormat, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    // These two fields are set before the MovieClip constructor runs and the constructor arguments
    // are stored after it, so code that runs during base construction finds an empty letter list
    // but no text, radius or angles yet.
    ops.field(self, "_letters", ops.makeDefinition("Array"));
    ops.field(self, "_widthOfText", ops.number(0));
    playerlib::glimt_display_MovieClip_iinit(receiver, env);
    ops.field(self, "_text", text ? text->toAtom() : nullObjectAtom);
    ops.field(self, "_radius", ops.number(radius));
    ops.field(self, "_startAngle", ops.number(startAngle));
    ops.field(self, "_endAngle", ops.number(endAngle));
    ops.field(self, "_direction", direction ? direction->toAtom() : nullObjectAtom);
    ops.field(self, "_textFormat", textFormat ? textFormat->toAtom() : nullObjectAtom);
    ops.field(self, "_totalAngle", ops.number(lab::curvedTextSpan(startAngle, endAngle)));
    return undefinedAtom;
}

// Rebuilds the text from scratch: a new holder clip and a new record list, one record per
// character, then a layout pass over them. It can be called again after a change, since the
// previous holder is taken off first.
Atom CurvedText_draw(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    Atom text = ops.own(self, "_text");
    double count = ops.num(text, "length");
    // Written as a negation so that NaN also stops here. It also keeps the count from being zero
    // where the span is divided by it.
    if (!(count > 0))
        return undefinedAtom;
    Atom old = ops.own(self, "_letterHolder");
    // removeChild raises an error for a clip that is not a child, so the parent is compared first;
    // the holder may have been taken off or moved elsewhere since the last draw.
    if (!isNullOrUndefined(old) && ops.get(old, "parent") == self)
        ops.call(self, "removeChild", { old });
    Atom holder = ops.makeDefinition("glimt.display.MovieClip");
    ops.field(self, "_letterHolder", holder);
    ops.call(self, "addChild", { holder });
    Atom letters = ops.makeDefinition("Array");
    ops.field(self, "_letters", letters);
    double width = 0;
    // Degrees per character. Angles of -90 and 90 give a span of 180, so nine characters are 20
    // degrees apart and are laid out with the angles -90, -70 and so on up to 70, one step short
    // of the end angle.
    double step = ops.ownNum(self, "_totalAngle") / count;
    for (double i = 0; i < count; ++i) {
        Atom character = ops.call(text, "charAt", { ops.number(i) });
        Atom record = CurvedText_private_getLetterObject(receiver, coreOf(env)->atomToString(character), env);
        ops.setNum(record, "stepDegrees", step);
        ops.call(letters, "push", { record });
        // Adds up the widths the fields took after sizing themselves. The sum is kept in
        // _widthOfText and plays no part in placing the characters.
        width += ops.num(record, "fieldWidth");
        ops.call(holder, "addChild", { ops.get(record, "movie") });
    }
    ops.field(self, "_widthOfText", ops.number(width));
    // Must follow the loop, since it reads the records and measures the holder with its characters
    // in place.
    CurvedText_private_position(receiver, env);
    // The guide circle is drawn after the layout on purpose: position measures the holder's
    // bounds, and a circle already there would be measured with the text and shift it. The circle
    // is centred on the holder's origin, a red line one unit thick.
    if (ops.flag(self, "showCurve")) {
        Atom graphics = ops.get(holder, "graphics");
        ops.call(graphics, "lineStyle",
            { ops.number(1), ops.number(0xFF0000), ops.number(1), falseAtom, ops.str("normal"), nullObjectAtom,
                nullObjectAtom, ops.number(3) });
        ops.call(graphics, "drawCircle", { ops.number(0), ops.number(0), ops.number(ops.ownNum(self, "_radius")) });
    }
    return undefinedAtom;
}

// One character's clip and field, centred on the clip's origin; the format is made once,
// Verdana 12 centred in black, and shared by every later character.
Atom CurvedText_private_getLetterObject(ScriptObject* receiver, String* character, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    Atom format = ops.own(self, "_textFormat");
    // A format passed to the constructor is used as it is. The default is stored back in
    // _textFormat, so later draws reuse it too.
    if (isNullOrUndefined(format)) {
        format = ops.makeDefinition("glimt.text.TextFormat");
        ops.setText(format, "align", "center");
        ops.setText(format, "font", "Verdana");
        ops.setNum(format, "size", kCurvedLetterSize);
        ops.setNum(format, "color", 0);
        ops.field(self, "_textFormat", format);
    }
    Atom movie = ops.makeDefinition("glimt.display.MovieClip");
    Atom field = ops.makeDefinition("glimt.text.TextField");
    ops.setNum(field, "width", kCurvedLetterFieldWidth);
    // The default format applies to text set afterwards, so it has to come before the text.
    ops.set(field, "defaultTextFormat", format);
    ops.setFlag(field, "embedFonts", true);
    ops.setFlag(field, "multiline", false);
    ops.setText(field, "autoSize", "center");
    ops.set(field, "text", character ? character->toAtom() : nullObjectAtom);
    // Width and height are read after the text is set, because the automatic sizing has then
    // settled them. Half of each is taken off, so that the clip turns about the character's
    // middle: a field 8 wide sits at x = -4.
    ops.setNum(field, "x", -ops.num(field, "width") / 2);
    ops.setNum(field, "y", -ops.num(field, "height") / 2);
    if (ops.flag(self, "showLetterBorder"))
        ops.setFlag(field, "border", true);
    ops.call(movie, "addChild", { field });
    // The record ties a clip to its measurements. draw adds stepDegrees to it afterwards, and
    // position relies on that value being there.
    Atom record = ops.makeDefinition("Object");
    ops.set(record, "movie", movie);
    ops.set(record, "field", field);
    ops.setNum(record, "widthInDegrees", 0);
    ops.setNum(record, "fieldWidth", ops.num(field, "width"));
    ops.setNum(record, "fieldHeight", ops.num(field, "height"));
    return record;
}

// Each character one step further round, then the laid-out text's top-left corner moved to the
// origin; read along the bottom, the whole is mirrored so that it reads left to right.
Atom CurvedText_private_position(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    Atom letters = ops.own(self, "_letters");
    double count = ops.num(letters, "length");
    double radius = ops.ownNum(self, "_radius");
    std::string direction = curvedDirection(ops, self);
    double angle = ops.ownNum(self, "_startAngle");
    for (double i = 0; i < count; ++i) {
        // The cast to int matters: std::to_string on the double 1 would give "1.000000", which is
        // not the array's index "1".
        Atom record = ops.at(letters, std::to_string(int(i)));
        double step = ops.num(record, "stepDegrees");
        lab::CurvedLetter letter = lab::curvedLetter(angle, step, radius, direction);
        Atom movie = ops.get(record, "movie");
        // The character is turned over by its vertical scale alone. Nothing sets the scale back to
        // 1, which holds because draw makes new clips each time.
        if (letter.flipped)
            ops.setNum(movie, "scaleY", -1);
        ops.setNum(movie, "x", letter.x);
        ops.setNum(movie, "y", letter.y);
        ops.setNum(movie, "rotation", letter.rotation);
        // The angle moves on after the character is placed, so the first one gets the start angle
        // itself.
        angle += step;
    }
    Atom holder = ops.own(self, "_letterHolder");
    if (!isNullOrUndefined(holder)) {
        // The bounds are measured in the text's own coordinates while the holder still stands at
        // 0, 0, as draw has just made it. Bounds starting at (-50, -60) therefore move the holder
        // to (50, 60).
        Atom bounds = ops.call(holder, "getBounds", { self });
        ops.setNum(holder, "x", -ops.num(bounds, "x"));
        ops.setNum(holder, "y", -ops.num(bounds, "y"));
        // Set after the bounds are read, so the measurement is of the unmirrored layout. The
        // mirroring turns about the holder's origin, which is the circle's centre.
        if (direction == "down")
            ops.setNum(holder, "scaleX", -1);
    }
    return undefinedAtom;
}

// The components' classes, over the player library's MovieClip.
void makeComponentClasses(MethodEnv* env, ScriptObject* global)
{
    auto* core = static_cast<player::PlayerAvmCore*>(coreOf(env));
    // The base class comes from the player core's own table of classes, so the core passed in has
    // to be a PlayerAvmCore: the cast above is not checked.
    createScriptClass(env, global, classIndex_CurvedText, core->events().apiClass(api::display::ApiClass::MovieClip));
}

} // namespace pondrak::labblock

// Small components: the tap measure and the curved text, their geometry from model/Components.

#include "app/Interface/BenchSupport.h"

#include "api/display/EventSystem.h"
#include "app/Interface/model/Components.h"
#include "player/library/text/TextObjects.h"
#include "player/script/PlayerAvmCore.h"
#include "vm/library/CompiledSupport.h"
#include "vm/library/CoreClasses.h"

#include <cmath>
#include <optional>

namespace pondrak::playerlib {
Atom glimt_display_MovieClip_iinit(ScriptObject* receiver, MethodEnv* env);
}

namespace pondrak::labblock {

using bench::Ops;

namespace {

constexpr double kCurvedLetterFieldWidth = 10;
constexpr double kCurvedLetterSize = 12;

std::string curvedDirection(const Ops& ops, Atom self)
{
    Atom direction = ops.own(self, "_direction");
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

Atom CurvedText_draw(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    Atom text = ops.own(self, "_text");
    double count = ops.num(text, "length");
    if (!(count > 0))
        return undefinedAtom;
    Atom old = ops.own(self, "_letterHolder");
    if (!isNullOrUndefined(old) && ops.get(old, "parent") == self)
        ops.call(self, "removeChild", { old });
    Atom holder = ops.makeDefinition("glimt.display.MovieClip");
    ops.field(self, "_letterHolder", holder);
    ops.call(self, "addChild", { holder });
    Atom letters = ops.makeDefinition("Array");
    ops.field(self, "_letters", letters);
    double width = 0;
    double step = ops.ownNum(self, "_totalAngle") / count;
    for (double i = 0; i < count; ++i) {
        Atom character = ops.call(text, "charAt", { ops.number(i) });
        Atom record = CurvedText_private_getLetterObject(receiver, coreOf(env)->atomToString(character), env);
        ops.setNum(record, "stepDegrees", step);
        ops.call(letters, "push", { record });
        width += ops.num(record, "fieldWidth");
        ops.call(holder, "addChild", { ops.get(record, "movie") });
    }
    ops.field(self, "_widthOfText", ops.number(width));
    CurvedText_private_position(receiver, env);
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
    ops.set(field, "defaultTextFormat", format);
    ops.setFlag(field, "embedFonts", true);
    ops.setFlag(field, "multiline", false);
    ops.setText(field, "autoSize", "center");
    ops.set(field, "text", character ? character->toAtom() : nullObjectAtom);
    ops.setNum(field, "x", -ops.num(field, "width") / 2);
    ops.setNum(field, "y", -ops.num(field, "height") / 2);
    if (ops.flag(self, "showLetterBorder"))
        ops.setFlag(field, "border", true);
    ops.call(movie, "addChild", { field });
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
        Atom record = ops.at(letters, std::to_string(int(i)));
        double step = ops.num(record, "stepDegrees");
        lab::CurvedLetter letter = lab::curvedLetter(angle, step, radius, direction);
        Atom movie = ops.get(record, "movie");
        if (letter.flipped)
            ops.setNum(movie, "scaleY", -1);
        ops.setNum(movie, "x", letter.x);
        ops.setNum(movie, "y", letter.y);
        ops.setNum(movie, "rotation", letter.rotation);
        angle += step;
    }
    Atom holder = ops.own(self, "_letterHolder");
    if (!isNullOrUndefined(holder)) {
        Atom bounds = ops.call(holder, "getBounds", { self });
        ops.setNum(holder, "x", -ops.num(bounds, "x"));
        ops.setNum(holder, "y", -ops.num(bounds, "y"));
        if (direction == "down")
            ops.setNum(holder, "scaleX", -1);
    }
    return undefinedAtom;
}

// --- The tap measure

namespace {

constexpr double kTapLabelY = -163;
constexpr double kTapNameX = -52;
constexpr double kTapAmountX = -1;
constexpr double kTapLabelHeight = 18;

Atom tapFormat(const Ops& ops, bool bold)
{
    Atom format = ops.makeDefinition("glimt.text.TextFormat");
    ops.setText(format, "font", "Tahoma");
    ops.setFlag(format, "bold", bold);
    return format;
}

void setTapLabel(const Ops& ops, Atom self, const char* label, Atom text)
{
    Atom field = ops.own(self, label);
    ops.set(field, "text", text);
}

} // namespace

Atom iTap_cinit(ClassClosure*, MethodEnv*) { return undefinedAtom; }

// Hidden until carried; its two labels above it; a press measures, a release ends.
Atom iTap_iinit(ScriptObject* receiver, Atom bench, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    ops.field(self, "iState", ops.number(std::nan("")));
    ops.field(self, "iTapTime", ops.number(0));
    ops.field(self, "iStep", ops.number(0));
    ops.field(self, "SubName", ops.makeDefinition("glimt.text.TextField"));
    ops.field(self, "SubAtt", ops.makeDefinition("glimt.text.TextField"));
    playerlib::glimt_display_MovieClip_iinit(receiver, env);
    ops.set(definitionOf("glimt.ui.Multitouch", env), "inputMode",
        ops.get(definitionOf("glimt.ui.MultitouchInputMode", env), "TOUCH_POINT"));
    ops.setNum(ops.child(self, { "TB", "TV" }), "height", 0);
    ops.field(self, "iLb", bench);
    ops.setFlag(self, "visible", false);
    const struct {
        const char* label;
        double x;
    } labels[] = { { "SubName", kTapNameX }, { "SubAtt", kTapAmountX } };
    for (const auto& label : labels) {
        Atom field = ops.own(self, label.label);
        ops.setNum(field, "x", label.x);
        ops.setNum(field, "y", kTapLabelY);
        ops.setFlag(field, "selectable", false);
        ops.setNum(field, "width", ops.num(self, "width"));
        ops.setNum(field, "height", kTapLabelHeight);
        ops.call(self, "addChild", { field });
    }
    ops.listen(self, "mouseDown", self, "iDoTap");
    ops.listen(self, "mouseUp", self, "iStopTap");
    return undefinedAtom;
}

// Shows the substance's name in its state's colour and carries the gauge centred on the finger.
Atom iTap_iDragTap1(ScriptObject* receiver, String* name, double state, String* type, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    ops.listen(self, "touchEnd", self, "iStopTap");
    Atom format = tapFormat(ops, true);
    if (std::optional<uint32_t> colour = lab::tapNameColour(state))
        ops.setNum(format, "color", *colour);
    Atom nameText = name ? name->toAtom() : nullObjectAtom;
    ops.field(self, "iState", ops.number(state));
    setTapLabel(ops, self, "SubName", nameText);
    ops.field(self, "iTp", type ? type->toAtom() : nullObjectAtom);
    ops.call(ops.own(self, "SubName"), "setTextFormat", { format });
    ops.field(self, "iTpNm", nameText);
    ops.call(self, "startDrag", { trueAtom });
    ops.setFlag(self, "visible", true);
    ops.field(self, "iIsDrag", trueAtom);
    return undefinedAtom;
}

Atom iTap_iDoTap(ScriptObject* receiver, Atom, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    if (!ops.ownFlag(self, "iIsDrag"))
        ops.field(self, "iIsTap", trueAtom);
    return undefinedAtom;
}

// The first lift places the gauge; the second doses, empties the labels and hides it.
Atom iTap_iStopTap(ScriptObject* receiver, Atom, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    if (ops.ownFlag(self, "iIsDrag")) {
        ops.listen(self, "touchBegin", self, "iDoTap");
        ops.field(self, "iIsDrag", falseAtom);
        ops.call(self, "stopDrag");
        ops.field(self, "iTapTime", ops.number(0));
        return undefinedAtom;
    }
    ops.unlisten(self, "touchBegin", self, "iDoTap");
    ops.unlisten(self, "touchEnd", self, "iStopTap");
    iTap_iTryHit(receiver, env);
    ops.setNum(ops.child(self, { "TB", "TV" }), "height", 0);
    ops.field(self, "iIsTap", falseAtom);
    setTapLabel(ops, self, "SubName", ops.str(""));
    setTapLabel(ops, self, "SubAtt", ops.str(""));
    ops.setFlag(self, "visible", false);
    return undefinedAtom;
}

// While measuring: the amount from the finger's height above the gauge, the bar following it.
Atom iTap_iProg(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    if (!ops.ownFlag(self, "iIsTap"))
        return undefinedAtom;
    double rise = ops.num(self, "y") - ops.num(ops.get(self, "stage"), "mouseY");
    lab::TapReading reading = lab::tapReading(rise);
    ops.setNum(ops.child(self, { "TB", "TV" }), "height", reading.barHeight);
    ops.field(self, "iTapTime", ops.number(reading.amount));
    Atom world = ops.get(ops.own(self, "iLb"), "cDm");
    Atom temperature = ops.get(world, "sTemp");
    std::string degrees = utf8(coreOf(env)->atomToString(temperature), env);
    setTapLabel(ops, self, "SubAtt", ops.str(lab::tapAmountText(reading.amount, degrees)));
    Atom format = tapFormat(ops, false);
    ops.setNum(format, "color", 0xFFFFFF);
    ops.call(ops.own(self, "SubAtt"), "setTextFormat", { format });
    return undefinedAtom;
}

// Doses the amount into the first vessel whose drawing touches the hit area; stands, droppers
// and heaters are passed by. A short sound under 10, a longer one from 10.
Atom iTap_iTryHit(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    Atom bench = ops.own(self, "iLb");
    Atom hit = ops.get(self, "TapHit");
    for (Atom item : bench::tableItems(ops, bench)) {
        if (isNullOrUndefined(item) || lab::tapSkipsType(ops.text(item, "iType")))
            continue;
        if (!ops.truthy(ops.call(ops.child(item, { "iD", "iHitObj" }), "hitTestObject", { hit })))
            continue;
        Atom contents = ops.get(ops.get(item, "cDv"), "cMt");
        Atom world = ops.get(contents, "cFather");
        double amount = ops.ownNum(self, "iTapTime");
        Atom key = ops.call(world, "cCreatMatter", { ops.own(self, "iTpNm"), ops.number(amount), ops.get(world, "sTemp") });
        ops.call(contents, "cAddSub", { ops.at(ops.get(world, "cCore"), utf8(coreOf(env)->atomToString(key), env)), ops.number(1) });
        ops.playSound(bench, lab::tapSound(amount) == lab::TapSound::Short ? "inmTap" : "inmTap2", 1, std::nan(""));
        break;
    }
    return undefinedAtom;
}

// The components' classes, over the player library's MovieClip.
void makeComponentClasses(MethodEnv* env, ScriptObject* global)
{
    auto* core = static_cast<player::PlayerAvmCore*>(coreOf(env));
    ClassClosure* clip = core->events().apiClass(api::display::ApiClass::MovieClip);
    createScriptClass(env, global, classIndex_iTap, clip);
    createScriptClass(env, global, classIndex_CurvedText, clip);
}

} // namespace pondrak::labblock

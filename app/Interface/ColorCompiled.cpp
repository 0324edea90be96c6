// The compiled methods of gt.motion.Color: the tint, brightness and interpolation of
// app/Interface/model/Motion over the members of the player library's ColorTransform.

#include "abc/labblock.h"
#include "abc/playerlib.h"
#include "app/Interface/BlockSupport.h"
#include "api/display/EventSystem.h"
#include "app/Interface/model/Motion.h"
#include "player/script/PlayerAvmCore.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/ErrorCodes.h"
#include "vm/core/MethodEnv.h"
#include "vm/core/Multiname.h"
#include "vm/core/VTable.h"
#include "vm/core/ScriptObject.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/core/Traits.h"
#include "vm/library/CompiledSupport.h"
#include "vm/library/XML/XMLObject.h"

#include <array>
#include <initializer_list>
#include <vector>

namespace pondrak::labblock {

namespace {

// The order is a contract with membersOf and setMembers, which match these names by position with
// the fields of lab::ColorValues: four multipliers, then four offsets, both as red, green, blue,
// alpha. Moving one name alone would mix up channels without any compile error.
constexpr std::array<const char*, 8> kMembers { "redMultiplier", "greenMultiplier", "blueMultiplier",
    "alphaMultiplier", "redOffset", "greenOffset", "blueOffset", "alphaOffset" };

double number(ScriptObject* object, const char* name, MethodEnv* env)
{
    // Reads the declared slot directly and not through a property lookup, so no script getter
    // runs. This lets the getters below use it on their own object without calling themselves.
    return coreOf(env)->atomToNumber(object->getSlotAtom(declaredSlot(object, name, env)));
}

void setNumber(ScriptObject* object, const char* name, double value, MethodEnv* env)
{
    // The value is coerced to the slot's declared type on the way in, so what is read back can
    // differ from the double passed here if the slot is not a Number.
    object->coerceAndSetSlotAtom(declaredSlot(object, name, env), coreOf(env)->doubleToAtom(value));
}

// The eight members of a colour transform; the null reference for null.
lab::ColorValues membersOf(ScriptObject* object, MethodEnv* env)
{
    if (!object)
        env->toplevel()->throwTypeError(kConvertNullError);
    std::array<double, 8> v {};
    for (size_t i = 0; i < kMembers.size(); ++i)
        v[i] = number(object, kMembers[i], env);
    return { v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7] };
}

void setMembers(ScriptObject* object, const lab::ColorValues& c, MethodEnv* env)
{
    const double v[] = { c.redMultiplier, c.greenMultiplier, c.blueMultiplier, c.alphaMultiplier, c.redOffset,
        c.greenOffset, c.blueOffset, c.alphaOffset };
    for (size_t i = 0; i < kMembers.size(); ++i)
        setNumber(object, kMembers[i], v[i], env);
}

// The tint state of a Color: its members and its two remembered tint fields.
lab::Tint tintOf(ScriptObject* color, MethodEnv* env)
{
    lab::Tint tint;
    // The members are read first and put back after setTint, which works on them as well as on the
    // remembered pair. Without that, brightness() would be worked out from a freshly applied tint
    // and not from what the object holds now.
    tint.values = membersOf(color, env);
    double strength = number(color, "_tintMultiplier", env);
    double colour = number(color, "_tintColor", env);
    // The remembered fields, without touching the members.
    lab::ColorValues kept = tint.values;
    tint.setTint(lab::toUint32(colour), strength);
    tint.values = kept;
    return tint;
}

// The common path of setTint and both tint setters. It works the tint out on a copy of the
// members, then writes the members and the remembered pair together, so that the getters agree
// with the last tint applied. A null colour raises the type error before anything is written.
void applyTint(ScriptObject* color, uint32_t colour, double strength, MethodEnv* env)
{
    lab::Tint tint;
    tint.values = membersOf(color, env);
    tint.setTint(colour, strength);
    setMembers(color, tint.values, env);
    setNumber(color, "_tintColor", double(colour), env);
    setNumber(color, "_tintMultiplier", strength, env);
}

// Calls a method of an XML value by name: the E4X methods are in the library's GS3
// namespace (a public name would read the children of that name).
Atom callXmlMethod(MethodEnv* env, Atom receiver, const char* name, std::initializer_list<Atom> args = {})
{
    Toplevel* toplevel = env->toplevel();
    Multiname method(gs3Namespace(env), coreOf(env)->internConstantStringLatin1(name));
    VTable* vtable = toplevel->vtableOf(receiver);
    // The receiver takes the first place and is left out of the argument count: "elements" with
    // "*" gives a two-entry argv and a count of 1.
    std::vector<Atom> argv { receiver };
    argv.insert(argv.end(), args.begin(), args.end());
    return toplevel->callProperty(receiver, method, int32_t(args.size()), argv.data(), vtable,
        toplevel->getBindingForCall(vtable->traits(), method));
}

} // namespace

Atom gt_motion_Color_iinit(ScriptObject* receiver, double redMultiplier, double greenMultiplier, double blueMultiplier,
    double alphaMultiplier, double redOffset, double greenOffset, double blueOffset, double alphaOffset, MethodEnv* env)
{
    // The object's own fields get their values before the base constructor runs, which is the
    // order ActionScript gives field initialisers. A new Color therefore remembers colour 0 at
    // strength 0, whatever transform it is built with.
    setNumber(receiver, "_tintColor", 0, env);
    setNumber(receiver, "_tintMultiplier", 0, env);
    return playerlib::glimt_geom_ColorTransform_iinit(receiver, redMultiplier, greenMultiplier, blueMultiplier,
        alphaMultiplier, redOffset, greenOffset, blueOffset, alphaOffset, env);
}

Atom gt_motion_Color_cinit(ClassClosure*, MethodEnv*)
{
    return undefinedAtom;
}

Atom gt_motion_Color_setTint(ScriptObject* receiver, uint32_t tintColor, double tintMultiplier, MethodEnv* env)
{
    applyTint(receiver, tintColor, tintMultiplier, env);
    return undefinedAtom;
}

uint32_t gt_motion_Color_get_tintColor(ScriptObject* receiver, MethodEnv* env)
{
    return lab::toUint32(number(receiver, "_tintColor", env));
}

Atom gt_motion_Color_set_tintColor(ScriptObject* receiver, uint32_t value, MethodEnv* env)
{
    // Applies the new colour at the strength already remembered. After tintColor = 0xFF0000 on a
    // new Color the pair is (0xFF0000, 0); a following tintMultiplier = 0.5 reads that colour back
    // and applies (0xFF0000, 0.5).
    applyTint(receiver, value, number(receiver, "_tintMultiplier", env), env);
    return undefinedAtom;
}

double gt_motion_Color_get_tintMultiplier(ScriptObject* receiver, MethodEnv* env)
{
    return number(receiver, "_tintMultiplier", env);
}

Atom gt_motion_Color_set_tintMultiplier(ScriptObject* receiver, double value, MethodEnv* env)
{
    applyTint(receiver, lab::toUint32(number(receiver, "_tintColor", env)), value, env);
    return undefinedAtom;
}

double gt_motion_Color_get_brightness(ScriptObject* receiver, MethodEnv* env)
{
    // Brightness has no field of its own: it is worked out from the current members at each read,
    // so it also reflects changes made directly to a multiplier or offset.
    return tintOf(receiver, env).brightness();
}

Atom gt_motion_Color_set_brightness(ScriptObject* receiver, double value, MethodEnv* env)
{
    // Starts from the current members and writes only them. The remembered tint pair is left
    // alone, so tintColor and tintMultiplier still answer with the last tint set.
    lab::Tint tint;
    tint.values = membersOf(receiver, env);
    tint.setBrightness(value);
    setMembers(receiver, tint.values, env);
    return undefinedAtom;
}

// Sets each attribute of the description's first child element as a property of this colour:
// "tintColor" as a colour, any other name as the Number of its text.
ScriptObject* gt_motion_Color_private_parseXML(ScriptObject* receiver, XMLObject* xml, MethodEnv* env)
{
    if (!xml)
        return receiver;
    AvmCore* core = coreOf(env);
    Atom description = reinterpret_cast<ScriptObject*>(xml)->toAtom();
    // elements("*") picks child elements and passes over text and comments, so whitespace before
    // the first element does no harm. With no child element the colour is returned unchanged.
    Atom children = callXmlMethod(env, description, "elements", { core->internConstantStringLatin1("*")->toAtom() });
    if (core->atomToNumber(callXmlMethod(env, children, "length")) < 1)
        return receiver;
    Atom first = env->toplevel()->getPublicProperty(children, core->internConstantStringLatin1("0"));
    Atom attributes = callXmlMethod(env, first, "attributes");
    int32_t count = int32_t(core->atomToNumber(callXmlMethod(env, attributes, "length")));
    for (int32_t i = 0; i < count; ++i) {
        Atom attribute = env->toplevel()->getPublicProperty(attributes, core->internDouble(i));
        // The local name carries no namespace prefix, so a prefixed attribute sets the same
        // property as a plain one.
        String* name = core->atomToString(callXmlMethod(env, attribute, "localName"));
        double value = core->atomToNumber(callXmlMethod(env, attribute, "toString"));
        if (name->equalsLatin1("tintColor")) {
            // Accepts whole numbers from 0 to 4294967295; the rest become 0. "0xFF0000" reads as
            // 16711680 and is kept, while "-1", "1.5" and text that is no number give 0. The range
            // tests come first because converting a negative, too large or NaN double to an
            // integer is undefined in C++.
            bool whole = value >= 0 && value <= 4294967295.0 && value == double(uint64_t(value));
            gt_motion_Color_set_tintColor(receiver, whole ? uint32_t(value) : 0, env);
            continue;
        }
        // Attributes are applied in document order through ordinary property assignment, so a
        // later one works on what the earlier ones left. Text that is no number arrives as NaN.
        env->toplevel()->setPublicProperty(receiver->toAtom(), name, core->doubleToAtom(value));
    }
    return receiver;
}

ScriptObject* gt_motion_Color_static_fromXML(ClassClosure* cls, XMLObject* xml, MethodEnv* env)
{
    // The single entry is the receiver's place; no arguments follow, so the new object has the
    // constructor's defaults. A null description returns it in that state.
    Atom argv[1] = { nullObjectAtom };
    ScriptObject* made = atomToScriptObject(cls->construct(0, argv));
    return gt_motion_Color_private_parseXML(made, xml, env);
}

uint32_t gt_motion_Color_static_interpolateColor(
    ClassClosure*, uint32_t fromColor, uint32_t toColor, double progress, MethodEnv*)
{
    return lab::Tint::interpolateColor(fromColor, toColor, progress);
}

ScriptObject* gt_motion_Color_static_interpolateTransform(
    ClassClosure*, ScriptObject* fromColor, ScriptObject* toColor, double progress, MethodEnv* env)
{
    lab::ColorValues mixed = lab::Tint::interpolateTransform(membersOf(fromColor, env), membersOf(toColor, env), progress);
    AvmCore* core = coreOf(env);
    // Nine places: the receiver's, then the eight values in the constructor's order, which is why
    // they are stored from index 1 while the count passed is 8.
    Atom argv[9] = { nullObjectAtom };
    const double v[] = { mixed.redMultiplier, mixed.greenMultiplier, mixed.blueMultiplier, mixed.alphaMultiplier,
        mixed.redOffset, mixed.greenOffset, mixed.blueOffset, mixed.alphaOffset };
    for (size_t i = 0; i < 8; ++i)
        argv[i + 1] = core->doubleToAtom(v[i]);
    // The result is a plain ColorTransform and not a Color, so it carries the mixed members but no
    // remembered tint.
    ClassClosure* colorTransform
        = static_cast<player::PlayerAvmCore*>(core)->events().apiClass(api::display::ApiClass::ColorTransform);
    return atomToScriptObject(colorTransform->construct(8, argv));
}

} // namespace pondrak::labblock

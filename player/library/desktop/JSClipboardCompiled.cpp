// The compiled methods of JSClipboard: the HTML side's type names mapped onto a Clipboard's
// formats (the five of the table, any other type as it is), and a drag's drop effect and
// allowed effects kept over its NativeDragOptions.

#include "abc/corelib.h"
#include "abc/playerlib.h"
#include "player/library/LibrarySupport.h"
#include "player/library/desktop/ClipboardObjects.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerToplevel.h"
#include "vm/core/ErrorCodes.h"
#include "vm/core/String.h"
#include "vm/library/Array/ArrayNatives.h"
#include "vm/library/CoreClasses.h"
#include "vm/library/ScriptFields.h"

#include <iterator>

namespace pondrak::playerlib {

// Puts a Clipboard behind HTML type names and, for a drag, keeps the chosen effect and the allowed
// ones. The constructor stores two flags and the clipboard, plus the options and an initial effect
// when dragging, and the accessors work from those private fields. Types are turned into formats
// on the way in and back into types when listed, through one shared table. Setting data checks its
// kind by the HTML type, then hands it to the Clipboard's own method; without the writable flag,
// setting data or clearing a single type does nothing.
void makeJSClipboardClasses(ClassMaker& maker)
{
    maker.make(classIndex_glimt_desktop_JSClipboard, builtinClassOf(maker.env(), BuiltinClassId::Object));
}

namespace {

struct HtmlTypeFormat {
    const char* type;
    const char* format;
};
// Searched from the top in both directions, so each string must stay unique in its column for a
// type to survive the trip to a format and back.
const HtmlTypeFormat kHtmlTypeFormats[] = {
    { "text/plain", "qor:text" },
    { "text/html", "qor:html" },
    { "text/uri-list", "qor:url" },
    { "image/x-vnd.korva.qor.bitmap", "qor:bitmap" },
    { "application/x-vnd.korva.qor.file-list", "qor:file list" },
};

// The effect names by their mask: 1 copy, 2 move, 4 link.
const char* const kDropEffectNames[] = { "none", "copy", "move", "copyMove", "link", "copyLink", "linkMove", "all" };

// The values dropEffect accepts. They are single actions, so a combined name such as "copyMove"
// belongs to effectAllowed and is ignored here.
const char* const kDropActions[] = { "copy", "move", "link", "none" };

String* latin1(const char* text, MethodEnv* env)
{
    return env->toplevel()->core()->internConstantStringLatin1(text);
}

// The clipboard's format of an HTML type; any other type is its own format.
String* formatOfType(String* type, MethodEnv* env)
{
    for (const HtmlTypeFormat& entry : kHtmlTypeFormats) {
        // A null type matches no entry and comes back as null, which leaves the Clipboard to deal
        // with it.
        if (type && type->equalsLatin1(entry.type))
            return latin1(entry.format, env);
    }
    return type;
}

// The inverse of formatOfType: "qor:html" gives "text/html", while a format outside the table, or
// null, is returned as it came.
String* typeOfFormat(String* format, MethodEnv* env)
{
    for (const HtmlTypeFormat& entry : kHtmlTypeFormats) {
        if (format && format->equalsLatin1(entry.format))
            return latin1(entry.type, env);
    }
    return format;
}

// The cast is unchecked. It relies on the constructor, which stores a clipboard whether or not it
// was given one.
player::ClipboardObject* clipboardOf(ScriptObject* receiver)
{
    return static_cast<player::ClipboardObject*>(objectField(receiver, "_clipboard"));
}

// Finds a script class by its full name at run time, in the domain of the running code. A name
// that is not defined there raises the undefined-variable error.
ClassClosure* definitionClass(const char* name, MethodEnv* env)
{
    player::PlayerAvmCore* core = playerCore(env);
    return static_cast<ClassClosure*>(objectOf(player::PlayerToplevel(*core).getDefinition(
        core->currentDomainEnv(), latin1(name, env), kUndefinedVariableError)));
}

// The object test comes first, so a null or primitive value answers false without looking up the
// class.
bool isInstanceOfDefinition(Atom value, const char* name, MethodEnv* env)
{
    return objectOf(value) && env->toplevel()->core()->isOfType(value, definitionClass(name, env)->instanceTraits());
}

[[noreturn]] void throwDataTypeError(String* type, const char* expected, MethodEnv* env)
{
    // Builds, for example, "Data for text/html must be of type String". Slot 0 of argv is the
    // receiver's place, so the argument count is 1 although the array has two entries.
    AvmCore* core = env->toplevel()->core();
    String* message = core->concatStrings(core->concatStrings(latin1("Data for ", env), type),
        core->concatStrings(latin1(" must be ", env), latin1(expected, env)));
    Atom argv[] = { nullObjectAtom, message->toAtom() };
    core->throwAtom(builtinClassOf(env, BuiltinClassId::TypeError)->construct(1, argv));
}

// Reads through the public property, as a script would, and converts the result to a boolean, so
// an option need not hold a strict true or false.
bool optionFlag(ScriptObject* options, const char* name, MethodEnv* env)
{
    return env->toplevel()->core()->atomToBoolean(env->toplevel()->getPublicProperty(options->toAtom(), latin1(name, env)));
}

} // namespace

Atom glimt_desktop_JSClipboard_iinit(ScriptObject* receiver, bool writable, bool forDragging, player::ClipboardObject* clipboard,
    ScriptObject* dragOptions, MethodEnv* env)
{
    setPrivateField(receiver, "_writable", booleanAtom(writable));
    setPrivateField(receiver, "_forDragging", booleanAtom(forDragging));
    // A null clipboard is replaced by a newly constructed one, so the later methods can use the
    // field without a null test.
    if (!clipboard) {
        Atom argv[] = { nullObjectAtom };
        clipboard = static_cast<player::ClipboardObject*>(
            objectOf(eventsOf(env).apiClass(api::display::ApiClass::Clipboard)->construct(0, argv)));
    }
    setPrivateField(receiver, "_clipboard", clipboard->toAtom());
    // Outside a drag the options and drop action are left unset. The effectAllowed getter depends
    // on this: with no options it answers "all".
    if (!forDragging)
        return undefinedAtom;
    if (!dragOptions) {
        Atom argv[] = { nullObjectAtom };
        dragOptions = objectOf(definitionClass("glimt.desktop.NativeDragOptions", env)->construct(0, argv));
    }
    setPrivateField(receiver, "_dragOptions", dragOptions->toAtom());
    setPrivateField(receiver, "_dropAction", latin1("none", env)->toAtom());
    return undefinedAtom;
}

Atom glimt_desktop_JSClipboard_set_dropEffect(ScriptObject* receiver, String* value, MethodEnv* env)
{
    // Depends on the dragging flag alone; the writable flag plays no part. An unlisted name falls
    // through the loop and keeps the previous action.
    if (privateField(receiver, "_forDragging") != trueAtom || !value)
        return undefinedAtom;
    for (const char* action : kDropActions) {
        if (value->equalsLatin1(action))
            setPrivateField(receiver, "_dropAction", latin1(action, env)->toAtom());
    }
    return undefinedAtom;
}

String* glimt_desktop_JSClipboard_get_effectAllowed(ScriptObject* receiver, MethodEnv* env)
{
    ScriptObject* options = objectField(receiver, "_dragOptions");
    if (!options)
        return latin1("all", env);
    // With copy and link allowed but not move, the mask is 1 | 4 = 5, which picks "copyLink".
    // Three bits reach 7 at most, so the index stays within the eight names.
    int mask = (optionFlag(options, "allowCopy", env) ? 1 : 0) | (optionFlag(options, "allowMove", env) ? 2 : 0)
        | (optionFlag(options, "allowLink", env) ? 4 : 0);
    return latin1(kDropEffectNames[mask], env);
}

// A listed name sets the three choices from its mask; without drag options that is the
// null-reference error.
Atom glimt_desktop_JSClipboard_set_effectAllowed(ScriptObject* receiver, String* value, MethodEnv* env)
{
    if (privateField(receiver, "_writable") != trueAtom || !value)
        return undefinedAtom;
    for (int mask = 0; mask < int(std::size(kDropEffectNames)); ++mask) {
        if (!value->equalsLatin1(kDropEffectNames[mask]))
            continue;
        // The options are fetched only once the name has matched, so an unlisted name is ignored
        // even when there are no options.
        ScriptObject* options = objectField(receiver, "_dragOptions");
        if (!options)
            env->toplevel()->throwTypeError(kConvertNullError);
        Toplevel* toplevel = env->toplevel();
        // The loop index is the mask itself: "linkMove" is entry 6, which is 2 | 4, so copy is
        // turned off and move and link are turned on.
        toplevel->setPublicProperty(options->toAtom(), latin1("allowCopy", env), booleanAtom(mask & 1));
        toplevel->setPublicProperty(options->toAtom(), latin1("allowMove", env), booleanAtom(mask & 2));
        toplevel->setPublicProperty(options->toAtom(), latin1("allowLink", env), booleanAtom(mask & 4));
        break;
    }
    return undefinedAtom;
}

// Builds a new array on each call, so a script that changes the result does not alter the
// clipboard. If the formats are null the result is an empty array.
ArrayObject* glimt_desktop_JSClipboard_get_types(ScriptObject* receiver, MethodEnv* env)
{
    ArrayObject* formats = clipboardOf(receiver)->get_formats();
    ArrayObject* types = ArrayObject::create(builtinClassOf(env, BuiltinClassId::Array), 0);
    AvmCore* core = env->toplevel()->core();
    for (uint32_t i = 0; formats && i < formats->get_length(); ++i) {
        String* format = core->atomToStringOrNull(formats->getUintProperty(i));
        types->setUintProperty(types->get_length(), typeOfFormat(format, env)->toAtom());
    }
    return types;
}

Atom glimt_desktop_JSClipboard_getData(ScriptObject* receiver, String* type, MethodEnv* env)
{
    return glimt_desktop_Clipboard_getData(
        clipboardOf(receiver), formatOfType(type, env), latin1("originalPreferred", env), env);
}

// Answers false when not writable or when a URI list does not hold exactly one entry, and throws a
// TypeError when the data is of the wrong kind. The checks go by the HTML type, so a type outside
// the five passes its data on as given.
bool glimt_desktop_JSClipboard_setData(ScriptObject* receiver, String* type, Atom data, MethodEnv* env)
{
    if (privateField(receiver, "_writable") != trueAtom)
        return false;
    player::ClipboardObject* clipboard = clipboardOf(receiver);
    String* format = formatOfType(type, env);
    AvmCore* core = env->toplevel()->core();
    if (!type)
        return glimt_desktop_Clipboard_setData(clipboard, format, data, true, env);
    if (type->equalsLatin1("text/plain") || type->equalsLatin1("text/html") || type->equalsLatin1("text/uri-list")) {
        // Null is tested apart from the kind, because a null string can still carry the string
        // tag.
        if (atomKind(data) != kStringType || isNullOrUndefined(data))
            throwDataTypeError(type, "of type String", env);
        if (type->equalsLatin1("text/uri-list")) {
            // The format takes one URL, so the list must come down to one entry: "#a\nb" becomes
            // "b" and is stored, while "a\nb" gives two entries and the answer is false.
            ArrayObject* uris = glimt_desktop_JSClipboard_static_urisFromURIList(nullptr, core->atomToString(data), env);
            if (uris->get_length() != 1)
                return false;
            data = uris->getUintProperty(0);
        }
        return glimt_desktop_Clipboard_setData(clipboard, format, data, true, env);
    }
    if (type->equalsLatin1("image/x-vnd.korva.qor.bitmap")) {
        if (!isInstanceOfDefinition(data, "glimt.display.BitmapData", env))
            throwDataTypeError(type, "of type glimt.display.BitmapData", env);
        return glimt_desktop_Clipboard_setData(clipboard, format, data, true, env);
    }
    if (type->equalsLatin1("application/x-vnd.korva.qor.file-list")) {
        const char* expected = "an array containing objects of type glimt.filesystem.File";
        ScriptObject* list = objectOf(data);
        String* length = latin1("length", env);
        bool isArray = list && list->asArray();
        // An object that is no Array is still accepted if it has a length property; its elements
        // are then copied into a real Array below.
        if (!isArray && !(list && list->hasAtomProperty(length->toAtom())))
            throwDataTypeError(type, expected, env);
        ArrayObject* files = isArray ? static_cast<ArrayObject*>(list) : ArrayObject::create(builtinClassOf(env, BuiltinClassId::Array), 0);
        if (!isArray) {
            uint32_t count = AvmCore::atomToUint32Of(core->atomToInt32(env->toplevel()->getPublicProperty(data, length)));
            for (uint32_t i = 0; i < count; ++i)
                files->setUintProperty(i, list->getUintProperty(i));
        }
        // Runs after the copying, so for an array-like object the elements checked are the same
        // ones stored. An empty list passes.
        for (uint32_t i = 0; i < files->get_length(); ++i) {
            if (!isInstanceOfDefinition(files->getUintProperty(i), "glimt.filesystem.File", env))
                throwDataTypeError(type, expected, env);
        }
        return glimt_desktop_Clipboard_setData(clipboard, format, files->toAtom(), true, env);
    }
    return glimt_desktop_Clipboard_setData(clipboard, format, data, true, env);
}

Atom glimt_desktop_JSClipboard_clearData(ScriptObject* receiver, String* type, MethodEnv* env)
{
    if (privateField(receiver, "_writable") == trueAtom)
        clipboardOf(receiver)->clearData(formatOfType(type, env));
    return undefinedAtom;
}

Atom glimt_desktop_JSClipboard_clearAllData(ScriptObject* receiver, MethodEnv*)
{
    clipboardOf(receiver)->clear();
    return undefinedAtom;
}

// The text split by the regular expression \b\r?\n\b, as String.split splits it, then a first
// line that begins with "#" dropped.
ArrayObject* glimt_desktop_JSClipboard_static_urisFromURIList(ClassClosure*, String* text, MethodEnv* env)
{
    Toplevel* toplevel = env->toplevel();
    if (!text)
        toplevel->throwTypeError(kConvertNullError);
    // The word boundaries mean a line break splits only between two word characters: "a\nb" gives
    // two entries, while "a\n" stays one with its break.
    Atom patternArgs[] = { nullObjectAtom, latin1("\\b\\r?\\n\\b", env)->toAtom() };
    Atom pattern = builtinClassOf(env, BuiltinClassId::RegExp)->construct(1, patternArgs);
    // The split method is looked up on the string as a script would do it, and the text then goes
    // in slot 0 of the arguments as the receiver.
    Atom split = toplevel->getPublicProperty(text->toAtom(), latin1("split", env));
    Atom splitArgs[] = { text->toAtom(), pattern };
    auto* lines = static_cast<ArrayObject*>(objectOf(toplevel->callFunction(split, 1, splitArgs)));
    AvmCore* core = toplevel->core();
    if (lines->get_length() > 0) {
        String* first = core->atomToStringOrNull(lines->getUintProperty(0));
        // The length is tested before the first character is read, because empty text yields an
        // empty first entry. That entry is kept.
        if (first && first->length() > 0 && first->charAt(0) == '#')
            lines->removeAt(0);
    }
    return lines;
}

} // namespace pondrak::playerlib

// The natives of Font: the fonts a movie embeds or registers and the device's families, with
// their names, styles and kinds, and whether a font has glyphs for a text.

#include "abc/playerlib.h"
#include "movie/FontCodeTable.h"
#include "movie/SCharacter.h"
#include "movie/ScriptPlayer.h"
#include "shared/movieformat/MovieTags.h"
#include "player/library/LibrarySupport.h"
#include "player/library/text/TextSupport.h"
#include "player/core/CorePlayer.h"
#include "player/script/PlayerAvmCore.h"
#include "text/fields/TextDevice.h"
#include "shared/messages/PlayerErrors.h"
#include "vm/core/ErrorCodes.h"
#include "vm/core/Toplevel.h"
#include "vm/core/Namespace.h"
#include "vm/core/Traits.h"

#include <string>
#include <vector>

namespace player {

namespace {

const char* const kFontStyleNames[] = { "regular", "bold", "italic", "boldItalic" };

pondrak::String* internedUtf8(pondrak::AvmCore* core, const std::string& text)
{
    pondrak::String* made
        = core->newStringUTF8(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int32_t>(text.size()));
    return core->internStringAtom(made->toAtom());
}

} // namespace

bool FontObject::isCompact() const
{
    return m_type && PlayerAvmCore::utf8(m_type) == "embeddedCFF";
}

void FontObject::describe(const movie::SCharacter& font)
{
    if (font.type != movie::CharacterType::Font)
        return;
    pondrak::AvmCore* avm = core();
    const movie::CharacterTypeData& data = font.typeData;
    bool compact = font.tagCode == movie::MovieTag::DefineFont4;
    std::string name;
    bool named = false;
    if (compact) {
        // Only a compact font that carries its font data has a name.
        if (data.fontFlags & 0x04) {
            name = data.fontName.empty() ? std::string("Builtin-Notdef") : data.fontName;
            named = true;
        }
    } else if (data.fontFlags & 0x80) {
        // A classic font with layout: the name record of its information tag, or the one
        // after the flags and language bytes of its own record.
        name = movie::classicFontName(font);
        named = !name.empty();
    }
    const char* style = kFontStyleNames[data.fontFlags & 3];
    m_style = avm->internStringLatin1(style);
    if (named) {
        m_name = internedUtf8(avm, name);
        m_key = internedUtf8(avm, name + " " + style);
    }
    m_type = avm->internStringLatin1(compact ? "embeddedCFF" : "embedded");
}

} // namespace player

namespace pondrak::playerlib {

using player::FontClass;
using player::FontObject;
using player::PlayerAvmCore;

namespace {

// The character bound to the type's class (of any kind), or null.
[[gnu::noinline]] movie::SCharacter* symbolOfType(Traits* traits, MethodEnv* env)
{
    return playerCore(env)->symbolOfClass(PlayerAvmCore::symbolClassName(traits)).second;
}

// The font character bound to the object's class, or null.
movie::SCharacter* fontSymbolOf(FontObject* font, MethodEnv* env)
{
    movie::SCharacter* character = symbolOfType(font->traits(), env);
    return character && character->type == movie::CharacterType::Font ? character : nullptr;
}

// The object's strings, described from its class's font when none is set yet.
void describeOnce(FontObject* font, MethodEnv* env)
{
    if (font->name() && font->type() && font->style())
        return;
    if (movie::SCharacter* character = fontSymbolOf(font, env))
        font->describe(*character);
}

FontObject* newFont(MethodEnv* env)
{
    ClassClosure* cls = eventsOf(env).apiClass(api::display::ApiClass::Font);
    Atom argv[] = { nullObjectAtom };
    return static_cast<FontObject*>(api::display::objectOfAtom(cls->construct(0, argv)));
}

void append(ArrayObject* array, ScriptObject* value)
{
    array->setUintProperty(array->get_length(), value->toAtom());
}

// The named fonts of one of the movie's tables, each with the table's key.
[[gnu::noinline]] void collectFontTable(ArrayObject* into, const movie::ScriptPlayer& movie, bool compact, MethodEnv* env)
{
    std::vector<std::pair<std::string, movie::SCharacter*>> entries;
    movie.forEachNamedFont(compact, [&](const std::string& key, movie::SCharacter* font) { entries.emplace_back(key, font); });
    AvmCore* core = env->toplevel()->core();
    for (const auto& [key, character] : entries) {
        FontObject* font = newFont(env);
        font->describe(*character);
        if (!font->name())
            continue;
        font->setKey(core->internStringAtom(utf8String(env, key)->toAtom()));
        append(into, font);
    }
}

// The named fonts of a movie, then those of each movie its code loaded (and of theirs), in the
// order they were loaded.
void collectMovieFonts(ArrayObject* into, const movie::ScriptPlayer& movie, MethodEnv* env)
{
    collectFontTable(into, movie, false, env);
    collectFontTable(into, movie, true, env);
    for (const movie::ScriptPlayer* child : playerCore(env)->corePlayer().childMoviesOf(movie))
        collectMovieFonts(into, *child, env);
}

[[gnu::noinline]] void collectDeviceFonts(ArrayObject* into, MethodEnv* env)
{
    std::vector<std::string> families = textfields::DeviceFonts::instance().familyNames();
    AvmCore* core = env->toplevel()->core();
    String* regular = core->internStringLatin1("regular");
    String* device = core->internStringLatin1("device");
    for (const std::string& family : families) {
        FontObject* font = newFont(env);
        font->set(core->internStringAtom(utf8String(env, family)->toAtom()), device, regular);
        append(into, font);
    }
}

// The registered table a font goes to, made on first use.
ArrayObject* registeredTable(FontClass* cls, bool compact, MethodEnv* env)
{
    if (!cls->registered(compact))
        cls->setRegistered(compact, newScriptArray(env));
    return cls->registered(compact);
}

// The font character hasGlyphs reads: the class's, else the calling movie's font of the
// object's key.
[[gnu::noinline]] movie::SCharacter* glyphSourceOf(FontObject* font, MethodEnv* env)
{
    if (movie::SCharacter* character = fontSymbolOf(font, env))
        return character;
    const movie::ScriptPlayer* movie = playerCore(env)->movieOfRunningCode();
    if (!font->key() || !movie)
        return nullptr;
    return movie->findFontByKey(PlayerAvmCore::utf8(font->key()), font->isCompact());
}

} // namespace

movie::SCharacter* embeddedFont(MethodEnv* env, const std::string& name, int32_t style, FontTable table)
{
    const movie::ScriptPlayer* movie = playerCore(env)->movieOfRunningCode();
    return movie ? movie->findFont(name, style, table == FontTable::Classic) : nullptr;
}

ArrayObject* glimt_text_Font_static_enumerateFonts(FontClass* cls, bool enumerateDeviceFonts, MethodEnv* env)
{
    const movie::ScriptPlayer* movie = playerCore(env)->movieOfRunningCode();
    if (!movie)
        playerCore(env)->throwFormattedError(BuiltinClassId::SecurityError, player::kNoSecurityContextError, {});
    ArrayObject* fonts = newScriptArray(env);
    collectMovieFonts(fonts, *movie, env);
    for (bool compact : { false, true }) {
        ArrayObject* table = cls->registered(compact);
        for (uint32_t i = 0; table && i < table->get_length(); ++i)
            fonts->setUintProperty(fonts->get_length(), table->getUintProperty(i));
    }
    if (enumerateDeviceFonts)
        collectDeviceFonts(fonts, env);
    // By name, without regard to case.
    auto* arrays = static_cast<ArrayClass*>(builtinClassOf(env, BuiltinClassId::Array));
    AvmCore* core = env->toplevel()->core();
    arrays->_sortOn(fonts->toAtom(), core->internStringLatin1("fontName")->toAtom(), AvmCore::intToAtom(1));
    return fonts;
}

Atom glimt_text_Font_static_registerFont(FontClass* cls, ClassClosure* font, MethodEnv* env)
{
    Toplevel* toplevel = env->toplevel();
    if (!font)
        toplevel->throwNullArgumentError("font");
    movie::SCharacter* character = symbolOfType(font->instanceTraits(), env);
    if (!character || character->type != movie::CharacterType::Font)
        toplevel->throwArgumentError(kInvalidArgumentError, "font");
    Atom argv[] = { nullObjectAtom };
    Atom made = toplevel->coerce(font->construct(0, argv), cls->instanceTraits());
    auto* registered = static_cast<FontObject*>(api::display::objectOfAtom(made));
    registered->describe(*character);
    ArrayObject* table = registeredTable(cls, registered->isCompact(), env);
    // One entry per key: the newer font replaces an older one.
    String* key = registered->key();
    uint32_t length = table->get_length();
    uint32_t kept = 0;
    for (uint32_t i = 0; i < length; ++i) {
        Atom entry = table->getUintProperty(i);
        auto* old = static_cast<FontObject*>(api::display::objectOfAtom(entry));
        if (old && old->key() == key)
            continue;
        table->setUintProperty(kept++, entry);
    }
    table->setUintProperty(kept++, registered->toAtom());
    setArrayLikeLength(toplevel, table, kept);
    return undefinedAtom;
}

String* glimt_text_Font_get_fontName(FontObject* receiver, MethodEnv* env)
{
    describeOnce(receiver, env);
    return receiver->name();
}

String* glimt_text_Font_get_fontStyle(FontObject* receiver, MethodEnv* env)
{
    describeOnce(receiver, env);
    return receiver->style();
}

String* glimt_text_Font_get_fontType(FontObject* receiver, MethodEnv* env)
{
    describeOnce(receiver, env);
    return receiver->type();
}

bool glimt_text_Font_hasGlyphs(FontObject* receiver, String* text, MethodEnv* env)
{
    if (!text)
        env->toplevel()->throwNullArgumentError("string");
    movie::SCharacter* font = glyphSourceOf(receiver, env);
    if (!font)
        return false;
    int32_t length = text->length();
    // A compact font answers from its font file's character map; one without a file has none.
    if (font->tagCode == movie::MovieTag::DefineFont4) {
        for (int32_t i = 0; i < length; ++i) {
            if (font->getGlyphForCode(text->charAt(i)) == 0xFFFF)
                return false;
        }
        return true;
    }
    // The code table is checked whole against the font's data before any code is read.
    movie::FontCodeTable table(font);
    if (!table.isWhole())
        return false;
    for (int32_t i = 0; i < length; ++i) {
        if (!table.contains(text->charAt(i)))
            return false;
    }
    return true;
}

} // namespace pondrak::playerlib

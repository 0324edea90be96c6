// The natives of TextRenderer: the player-wide settings of advanced anti-aliased text, kept in
// the player's main movie, and the stroke-modulation tables of fonts.

#include "abc/playerlib.h"
#include "movie/ScriptPlayer.h"
#include "movie/display/SObject.h"
#include "player/core/CorePlayer.h"
#include "player/library/GeomSupport.h"
#include "player/library/LibrarySupport.h"
#include "player/library/text/TextSupport.h"
#include "player/script/PlayerAvmCore.h"
#include "vm/core/ErrorCodes.h"
#include "vm/core/Toplevel.h"

#include <string>

namespace pondrak::playerlib {

using player::PlayerAvmCore;

namespace {

// The movie whose settings are the player's: the first root timeline's; null before any.
movie::ScriptPlayer* mainMovie(MethodEnv* env)
{
    const std::vector<movie::ScriptThread*>& roots = playerCore(env)->corePlayer().timelines();
    return roots.empty() ? nullptr : roots.front()->movie();
}

// The movie's root node draws again, text and all.
void redrawRoot(movie::ScriptThread& timeline)
{
    if (movie::DisplayNode* root = timeline.rootObject())
        static_cast<movie::SObject*>(root)->markDirty(1);
}

// The CSMSettings an element holds, or null for any other value.
ScriptObject* csmSettingsOf(Atom value, MethodEnv* env)
{
    ScriptObject* object = api::display::objectOfAtom(value);
    ClassClosure* cls = eventsOf(env).apiClass(api::display::ApiClass::CSMSettings);
    if (!object || !cls || !object->traits()->isSubtypeOf(cls->instanceTraits()))
        return nullptr;
    return object;
}

// Replaces the movie's records for the font with one per element of the table.
[[gnu::noinline]] void storeCsmTable(movie::ScriptPlayer& movie, String* fontName, int32_t style, bool light,
    ArrayObject* table, MethodEnv* env)
{
    movie::ScriptPlayer::CsmTable& entry = movie.csmTable(PlayerAvmCore::utf8(fontName), style);
    entry.records.clear();
    for (uint32_t i = 0; i < table->get_length(); ++i) {
        ScriptObject* settings = csmSettingsOf(table->getUintProperty(i), env);
        entry.records.push_back({ static_cast<float>(numberProperty(settings, "fontSize", env)), light ? 1 : 0,
            static_cast<float>(numberProperty(settings, "insideCutoff", env)), static_cast<float>(numberProperty(settings, "outsideCutoff", env)) });
    }
}

} // namespace

String* glimt_text_TextRenderer_static_get_antiAliasType(ClassClosure*, MethodEnv* env)
{
    movie::ScriptPlayer* movie = mainMovie(env);
    int32_t value = movie ? movie->antiAliasOverride() : 999;
    const char* name = value == 1 ? "on" : value == 999 ? "default" : "off";
    return env->toplevel()->core()->internStringLatin1(name);
}

// "on" and "default" are the only names known; any other string turns the override off.
Atom glimt_text_TextRenderer_static_set_antiAliasType(ClassClosure*, String* value, MethodEnv* env)
{
    if (!value)
        env->toplevel()->throwNullArgumentError("antialiasType");
    static const char* const kNames[] = { "on", "default" };
    int index = nameIndex(value, kNames);
    if (movie::ScriptPlayer* movie = mainMovie(env))
        movie->setAntiAliasOverride(index == 0 ? 1 : index == 1 ? 999 : 0);
    return undefinedAtom;
}

int32_t glimt_text_TextRenderer_static_get_maxLevel(ClassClosure*, MethodEnv* env)
{
    movie::ScriptPlayer* movie = mainMovie(env);
    return movie ? movie->maxLevel() : 4;
}

// Levels other than 3, 4 and 7 are ignored.
Atom glimt_text_TextRenderer_static_set_maxLevel(ClassClosure*, int32_t value, MethodEnv* env)
{
    movie::ScriptPlayer* movie = mainMovie(env);
    if (movie && movie->setMaxLevel(value))
        redrawRoot(*movie);
    return undefinedAtom;
}

Atom glimt_text_TextRenderer_static_setAdvancedAntiAliasingTable(ClassClosure*, String* fontName, String* fontStyle,
    String* colorType, ArrayObject* table, MethodEnv* env)
{
    Toplevel* toplevel = env->toplevel();
    if (!fontName)
        toplevel->throwNullArgumentError("fontName");
    if (!fontStyle)
        toplevel->throwNullArgumentError("fontStyle");
    if (!colorType)
        toplevel->throwNullArgumentError("colorType");
    static const char* const kStyles[] = { "regular", "bold", "italic", "boldItalic" };
    int style = nameIndex(fontStyle, kStyles);
    static const char* const kLight[] = { "light" };
    bool light = nameIndex(colorType, kLight) == 0;
    // Older content sets the player's tables; newer content its own movie's.
    PlayerAvmCore* core = playerCore(env);
    movie::ScriptPlayer* movie = core->corePlayer().contentVersion() < 10
        ? mainMovie(env)
        : const_cast<movie::ScriptPlayer*>(core->movieOfRunningCode());
    if (!movie || !table)
        return undefinedAtom;
    // Every element is checked before anything is stored.
    for (uint32_t i = 0; i < table->get_length(); ++i) {
        if (!csmSettingsOf(table->getUintProperty(i), env))
            toplevel->throwTypeError(kIncorrectParameterTypeError, core->internStringLatin1("4"),
                core->internStringLatin1("CSMSettings"));
    }
    storeCsmTable(*movie, fontName, style < 0 ? 0 : style, light, table, env);
    // All text draws again with the new table.
    for (movie::ScriptThread* timeline : core->corePlayer().timelines())
        redrawRoot(*timeline);
    return undefinedAtom;
}

} // namespace pondrak::playerlib

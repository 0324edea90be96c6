#pragma once

#include "foundation/text/GlimtString.h"

namespace foundation {

// A locale identifier split into language, script and region; all empty when unset. Parsing completes the
// script of languages written in more than one script.
struct LocaleId {
    GlimtString language;
    GlimtString script;
    GlimtString region;

    LocaleId() = default;
    explicit LocaleId(const char* identifier);

    // Accepts language[-script][-region] with any single separator; false (and unset) otherwise.
    bool parse(const char* text);
    void clear();
    // language, the script when the name needs it, the region when there is one.
    GlimtString toName(char separator) const;
    // language and, where the language needs it or is Chinese, the script; never the region.
    GlimtString toNameWithScript(char separator) const;
};

// True for the languages whose names always carry a script.
bool needsScriptSubtag(const LocaleId& locale);

// The user's preferred languages as locale names separated by ";", "en" when none is known. Computed once
// per process.
GlimtString getPreferredLanguages();
// Forgets the computed languages; the process calls it at shutdown.
void clearPreferredLanguagesCache();

} // namespace foundation

#include "text/fonts/system/FontManager.h"

#include <cctype>
#include <set>
#include <fontconfig/fontconfig.h>

namespace fontengine {

namespace {

bool sameFamily(const std::string& a, const char* b)
{
    size_t i = 0;
    for (; i < a.size() && b[i]; ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return i == a.size() && !b[i];
}

class FontconfigFontService final : public SystemFontService {
public:
    explicit FontconfigFontService(FcConfig* config)
        : m_config(config)
    {
    }
    ~FontconfigFontService() override { FcConfigDestroy(m_config); }

    bool locate(const std::string& family, bool bold, bool italic, SystemFontLocation& location) override
    {
        // Aliased names are the names faces are installed under rather than families.
        return locateFamily(family, bold, italic, location) || locatePostScriptName(family, location);
    }

    bool locateFamily(const std::string& family, bool bold, bool italic, SystemFontLocation& location)
    {
        FcPattern* pattern = FcPatternCreate();
        if (!pattern)
            return false;
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
        FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
        FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
        FcConfigSubstitute(m_config, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        FcPattern* match = FcFontMatch(m_config, pattern, &result);
        FcPatternDestroy(pattern);
        if (!match)
            return false;
        // fontconfig always answers with its best substitute: only the requested family counts.
        bool found = false;
        FcChar8* matchedFamily = nullptr;
        FcChar8* file = nullptr;
        int index = 0;
        for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &matchedFamily) == FcResultMatch; ++i) {
            if (sameFamily(family, reinterpret_cast<const char*>(matchedFamily))) {
                found = true;
                break;
            }
        }
        if (found && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
            FcPatternGetInteger(match, FC_INDEX, 0, &index);
            location.path = reinterpret_cast<const char*>(file);
            location.faceIndex = uint32_t(index);
        } else {
            found = false;
        }
        FcPatternDestroy(match);
        return found;
    }

    bool locatePostScriptName(const std::string& name, SystemFontLocation& location)
    {
        FcPattern* pattern = FcPatternCreate();
        FcObjectSet* objects = FcObjectSetBuild(FC_FILE, FC_INDEX, static_cast<char*>(nullptr));
        if (pattern)
            FcPatternAddString(pattern, FC_POSTSCRIPT_NAME, reinterpret_cast<const FcChar8*>(name.c_str()));
        FcFontSet* fonts = pattern && objects ? FcFontList(m_config, pattern, objects) : nullptr;
        FcChar8* file = nullptr;
        int index = 0;
        bool found = fonts && fonts->nfont > 0 && FcPatternGetString(fonts->fonts[0], FC_FILE, 0, &file) == FcResultMatch;
        if (found) {
            FcPatternGetInteger(fonts->fonts[0], FC_INDEX, 0, &index);
            location.path = reinterpret_cast<const char*>(file);
            location.faceIndex = uint32_t(index);
        }
        if (fonts)
            FcFontSetDestroy(fonts);
        if (objects)
            FcObjectSetDestroy(objects);
        if (pattern)
            FcPatternDestroy(pattern);
        return found;
    }

    bool substitute(const std::string& family, std::string& resolved) override
    {
        FcPattern* pattern = FcPatternCreate();
        if (!pattern)
            return false;
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
        FcConfigSubstitute(m_config, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        FcPattern* match = FcFontMatch(m_config, pattern, &result);
        FcPatternDestroy(pattern);
        if (!match)
            return false;
        FcChar8* matchedFamily = nullptr;
        bool found = FcPatternGetString(match, FC_FAMILY, 0, &matchedFamily) == FcResultMatch;
        if (found)
            resolved = reinterpret_cast<const char*>(matchedFamily);
        FcPatternDestroy(match);
        return found;
    }

    std::vector<std::string> families() override
    {
        std::set<std::string> names;
        FcPattern* pattern = FcPatternCreate();
        FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, static_cast<char*>(nullptr));
        FcFontSet* fonts = pattern && objects ? FcFontList(m_config, pattern, objects) : nullptr;
        for (int i = 0; fonts && i < fonts->nfont; ++i) {
            // A face answers to its first family name; the others are translations.
            FcChar8* family = nullptr;
            if (FcPatternGetString(fonts->fonts[i], FC_FAMILY, 0, &family) == FcResultMatch && family && *family)
                names.insert(reinterpret_cast<const char*>(family));
        }
        if (fonts)
            FcFontSetDestroy(fonts);
        if (objects)
            FcObjectSetDestroy(objects);
        if (pattern)
            FcPatternDestroy(pattern);
        return std::vector<std::string>(names.begin(), names.end());
    }

private:
    FcConfig* m_config;
};

} // namespace

SystemFontService* fontconfigFontServiceCreate()
{
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config)
        return nullptr;
    return new FontconfigFontService(config);
}

void fontconfigFontServiceDestroy(SystemFontService* service) { delete service; }

} // namespace fontengine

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

// The installed faces, optionally those whose string property has a given value, with one or
// two of their properties; freed with the object.
class InstalledFaces {
public:
    InstalledFaces(FcConfig* config, const char* property, const char* value, const char* first, const char* second)
        : m_pattern(FcPatternCreate())
        , m_objects(FcObjectSetBuild(first, second, static_cast<char*>(nullptr)))
    {
        if (m_pattern && property)
            FcPatternAddString(m_pattern, property, reinterpret_cast<const FcChar8*>(value));
        if (m_pattern && m_objects)
            m_fonts = FcFontList(config, m_pattern, m_objects);
    }
    ~InstalledFaces()
    {
        if (m_fonts)
            FcFontSetDestroy(m_fonts);
        if (m_objects)
            FcObjectSetDestroy(m_objects);
        if (m_pattern)
            FcPatternDestroy(m_pattern);
    }
    InstalledFaces(const InstalledFaces&) = delete;
    InstalledFaces& operator=(const InstalledFaces&) = delete;
    int count() const { return m_fonts ? m_fonts->nfont : 0; }
    FcPattern* at(int index) const { return m_fonts->fonts[index]; }

private:
    FcPattern* m_pattern;
    FcObjectSet* m_objects;
    FcFontSet* m_fonts { nullptr };
};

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
        InstalledFaces faces(m_config, FC_POSTSCRIPT_NAME, name.c_str(), FC_FILE, FC_INDEX);
        FcChar8* file = nullptr;
        int index = 0;
        if (faces.count() == 0 || FcPatternGetString(faces.at(0), FC_FILE, 0, &file) != FcResultMatch)
            return false;
        FcPatternGetInteger(faces.at(0), FC_INDEX, 0, &index);
        location.path = reinterpret_cast<const char*>(file);
        location.faceIndex = uint32_t(index);
        return true;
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
        InstalledFaces faces(m_config, nullptr, nullptr, FC_FAMILY, nullptr);
        for (int i = 0; i < faces.count(); ++i) {
            // A face answers to its first family name; the others are translations.
            FcChar8* family = nullptr;
            if (FcPatternGetString(faces.at(i), FC_FAMILY, 0, &family) == FcResultMatch && family && *family)
                names.insert(reinterpret_cast<const char*>(family));
        }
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

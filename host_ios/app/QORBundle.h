#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

// The runtime's own resource bundle: a folder laid out like a framework's ("Versions/1.0/
// Resources"), with per-language folders ("de.lproj", "pt_BR.lproj"), from which the runtime
// takes its user-interface texts and localized string tables.
namespace hostios {

class QORBundle {
public:
    // The runtime's bundle folder: "GLIMT_RUNTIME_BUNDLE" when set, else "QOR.framework" beside
    // the running program; "Versions/1.0" below it.
    static std::string defaultBundlePath();
    // A bundle over defaultBundlePath()/Resources.
    static QORBundle qorbundle();

    explicit QORBundle(std::string resourcePath = std::string());

    const std::string& resourcePath() const { return m_resourcePath; }
    // The file in the resource folder itself, else in the folder of the first preferred language
    // that has it, else in "en.lproj"; empty when none has it.
    std::string pathForLocalizedResource(const std::string& fileName) const;
    // The same for "<name>.<type>".
    std::string pathForResource(const std::string& name, const std::string& type) const;
    // The bundle holds no interfaces: always false.
    bool loadNibNamed(const std::string& name, void* owner) const;
    // The key's text in the table ("Localizable" when empty), read once and kept; a missing key
    // answers the value when it is not empty, else the key.
    std::string localizedStringForKey(const std::string& key, const std::string& value, const std::string& table);

private:
    std::string m_resourcePath;
    // Tables read so far, by file name ("Localizable.strings").
    std::map<std::string, std::map<std::string, std::string>> m_resourceDictionary;
};

// Reads a string table ("key" = "value"; with comments, escapes and "key"; alone meaning the key
// itself); none when it is not one.
std::optional<std::map<std::string, std::string>> parseStringsFile(std::string_view text);

// UTF-16 bytes (a byte order mark decides the order, else the one given) as UTF-8; none for an odd
// count of bytes. The mark itself is dropped.
std::optional<std::string> utf8FromUTF16Bytes(std::string_view bytes, bool bigEndianWithoutMark);

} // namespace hostios

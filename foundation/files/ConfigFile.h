#pragma once

#include <cstdint>

namespace foundation {

class CTFileManager;
class GlimtFileString;

// The key-value configuration files of the application bundle ("pp.cfg", "pps.cfg",
// "oem.cfg" and others). Each line holds a key, a separator made of spaces and "=", and
// a value; "#" starts a comment. What a key means is the business of the file's handler.

class ConfigKeyHandler {
public:
    virtual ~ConfigKeyHandler() = default;
    // Called for each line that starts with a letter, with the text from that letter on;
    // the line ends at CR, LF or the end of the text.
    virtual void handleKeyLine(const char* line) = 0;
};

// Scans NUL-terminated UTF-8 text line by line. Bytes at the start of a line that are
// neither letters nor "#" are skipped, so indentation and stray digits do not hide a key.
void parseConfigText(const char* text, ConfigKeyHandler& handler);

// Reads directory/fileName through the manager and parses it. The text is UTF-8 after a
// UTF-8 byte-order mark, UTF-16 after FF FE or FE FF, and in the system code page
// otherwise. False when the file cannot be read or converted.
bool readConfigFile(
    CTFileManager& manager, const GlimtFileString& directory, const char* fileName, ConfigKeyHandler& handler);

// Keys match by a prefix compared without regard to ASCII case, so a handler tests the
// longer of two names that share a prefix first. Returns the value (after any run of
// spaces and "="), or null when the line does not start with the name.
const char* configMatchKey(const char* line, const char* name);

// True when the value starts with "1", "true" or "yes" (case matters).
bool configBoolean(const char* value);
// An optional sign and decimal digits up to the first other byte; no digits gives 0.
int32_t configInteger(const char* value);
// The same in base 16.
uint32_t configHexInteger(const char* value);
// The rest of the line without trailing spaces, as a new text the caller frees with
// systemFree.
char* configText(const char* value);

} // namespace foundation

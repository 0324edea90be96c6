#pragma once

#include "vm/core/Atom.h"

#include <cstdint>
#include <string>

namespace pondrak {
class ScriptObject;
class String;
enum class BuiltinClassId : int32_t;
}

namespace player {

class PlayerAvmCore;

// The package-level natives of the player library's natives area (natives/Natives.gs).
bool libraryWatson(pondrak::ScriptObject* global, int32_t value);
pondrak::String* libraryEscapeMultiByte(pondrak::ScriptObject* global, pondrak::String* value);
pondrak::String* libraryUnescapeMultiByte(pondrak::ScriptObject* global, pondrak::String* value);
pondrak::Atom libraryGenerateRandomBytes(pondrak::ScriptObject* global, uint32_t count);
void libraryEnterDebugger(pondrak::ScriptObject* global);
pondrak::String* libraryPPExecute(pondrak::ScriptObject* global, pondrak::String* name);
void libraryPPEndCommand(pondrak::ScriptObject* global, bool ended, pondrak::String* notifyString);
void libraryProfile(pondrak::ScriptObject* global, bool on);
void libraryShowRedrawRegions(pondrak::ScriptObject* global, bool on, uint32_t color);
void libraryNavigateToURL(pondrak::ScriptObject* global, pondrak::ScriptObject* request, pondrak::String* window);
void librarySendToURL(pondrak::ScriptObject* global, pondrak::ScriptObject* request);

// The player's System.useCodePage and the running content version: from version 6 on, the
// multi-byte escapes read and write the system code page's bytes in place of UTF-8.
struct CodePageUse {
    bool useCodePage { false };
    int32_t contentVersion { 10 };
};

// Letters and digits stay; every other byte becomes "%" and two upper-case hexadecimal digits.
// With the code page in use the text is first converted to it.
std::string escapeMultiByteText(const std::string& bytes, const CodePageUse& codePage = {});
// "%" and two hexadecimal digits give that byte; a "%" without them skips itself and the valid
// digits after it; other characters are copied. With the code page in use the bytes are read
// from it: below version 10 each run of escapes, from 10 on the whole result.
std::string unescapeMultiByteText(const std::string& text, const CodePageUse& codePage = {});

// The SecurityError of a refused URL check (reasons 2 to 11); nothing for any other reason. The
// texts are C strings: a caller keeps objects with destructors out of the frames a throw leaves.
void throwSecurityError(PlayerAvmCore& core, int reason, const char* apiName, const char* callerURL,
    const char* targetURL, const char* networkingMode = "all");
// Constructs the error class with the text and the number, and throws it.
[[noreturn]] void throwErrorWithText(
    PlayerAvmCore& core, pondrak::BuiltinClassId cls, int32_t number, pondrak::String* text);
// The error number and message of a refusal reason; 0 for reasons that allow.
int32_t securityErrorMessage(int reason, const std::string& apiName, const std::string& callerURL,
    const std::string& targetURL, const std::string& networkingMode, std::string* message);

} // namespace player

#pragma once

#include <cstdint>
#include <string>

// Who may read and write a clipboard. A clipboard a script made for itself is always open to
// it; the general clipboard, which other applications share, is read only while a paste is
// handled (or by application content) and written only as the result of the user's action.
namespace api::system {

// What the decision looks at, gathered by the caller from the player.
struct ClipboardAccessFacts {
    bool isPrivateClipboard { false };
    // A deferred data handler of this clipboard is storing what it made.
    bool handlerStoringData { false };
    // The player's clock in milliseconds and the time before which a paste may read (-1
    // while no paste event is dispatched).
    int32_t clock { 0 };
    int32_t pasteDeadline { -1 };
    // The security context of the innermost player code, when there is one.
    bool hasSecurityContext { false };
    bool isApplicationSandbox { false };
    // Application content, runtime privileges, or a user event being handled.
    bool userActionAllowed { false };
};

// How long after a paste event starts its handlers may read the general clipboard.
constexpr int32_t kPasteWindowMilliseconds = 15000;

// The error numbers of a refused access.
constexpr int32_t kNoSecurityContextError = 2000;
constexpr int32_t kClipboardReadRefusedError = 2179;
constexpr int32_t kClipboardWriteRefusedError = 2191;

// 0 when reading is granted, else the SecurityError's number (2000 or 2179).
int32_t clipboardReadRefusal(const ClipboardAccessFacts& facts);
// 0 when writing is granted, else the SecurityError's number (2000 or 2191).
int32_t clipboardWriteRefusal(const ClipboardAccessFacts& facts);

// Whether a file promise's relative path stays inside the folder it is dropped into: not
// empty, no ".." anywhere, and not absolute (no leading slash or backslash, no drive letter).
bool isSafeFilePromisePath(const std::string& path);

} // namespace api::system

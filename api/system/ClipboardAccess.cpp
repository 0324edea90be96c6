/*
 * Decides clipboard access purely from the facts passed in, testing grants before refusals and
 * answering 0 or an error number, and judges promised file paths by their text alone.
 */
#include "api/system/ClipboardAccess.h"

namespace api::system {

int32_t clipboardReadRefusal(const ClipboardAccessFacts& facts)
{
    if (facts.isPrivateClipboard)
        return 0;
    // The deadline itself is already too late, so a clock of 15000 against a deadline of 15000 is
    // not granted here.
    if (facts.clock < facts.pasteDeadline)
        return 0;
    if (!facts.hasSecurityContext)
        return kNoSecurityContextError;
    return facts.isApplicationSandbox ? 0 : kClipboardReadRefusedError;
}

int32_t clipboardWriteRefusal(const ClipboardAccessFacts& facts)
{
    if (facts.isPrivateClipboard || facts.handlerStoringData)
        return 0;
    if (!facts.hasSecurityContext)
        return kNoSecurityContextError;
    if (facts.userActionAllowed || facts.isApplicationSandbox)
        return 0;
    return kClipboardWriteRefusedError;
}

bool isSafeFilePromisePath(const std::string& path)
{
    // The dots match inside names too, so "a..b" is refused.
    if (path.empty() || path.find("..") != std::string::npos)
        return false;
    char first = path[0];
    if (first == '/' || first == '\\')
        return false;
    bool driveLetter = path.size() >= 2 && path[1] == ':' && ((first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z'));
    return !driveLetter;
}

} // namespace api::system

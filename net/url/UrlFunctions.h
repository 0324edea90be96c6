#pragma once

#include "net/url/UrlResolution.h"

#include <functional>
#include <string>

namespace neturl {

// Small stateless tests and conversions over URL text. Prefix and equality tests ignore ASCII
// case; "after white space" tests skip leading white space first.

// "http://", "https://", "ftp://" or "rtmp://" after white space.
bool isNetworkURL(const std::string& url);
// A scheme (letters and digits of the text before the first ":") ending in "script" after at
// least six letters, or starting with "data" or "vqcommand".
bool isScriptLikeURL(const std::string& url);
// "", "_self", "_parent" and "_top".
bool isSameWindowTarget(const std::string& window);
// http and ftp URLs may not reach the ports of other well-known services (ftp may use 20
// and 21); every port is allowed for other kinds.
bool isPortAllowed(int32_t port, UrlKind kind);
// Decoded, without one trailing "/" and without a default port, the two differ ignoring case.
bool urlsDiffer(const std::string& a, const std::string& b);
// "." and ".." segments after the host taken out (escaped dots count); false when the URL
// has no "://", more than 99 segments or climbs above its host.
bool removeDotSegments(const std::string& url, std::string& out);
// %2e and %2f (either case) decoded to "." and "/".
void decodeDotsAndSlashes(const std::string& text, std::string& out);
// A ".." segment, its dots written plainly or escaped (%2e, %u002e, the overlong %c0%ae),
// between "/", "\\", %2f or %5c. Strict: any such segment, before a "?". Lenient: only one
// that climbs over the scheme or the host.
bool hasDotDotSegment(const std::string& url, bool strict);
// An http URL's ":80" or an https URL's ":443" taken out.
void stripDefaultPort(const std::string& url, std::string& out);
// A byte of 0x80 or above before the first "?".
bool hasNonAsciiPath(const std::string& url);
// The URL without query and fragment, its scheme prefix in lower case, escaped slashes
// decoded and each run of separators written once.
void canonicalFileURL(const std::string& url, std::string& out);
// An http or https URL's server root ("scheme://authority/"); false for other records.
bool getServerRootURL(const UrlResolution& url, UrlResolution& out);
// Leading and trailing white space removed, each other space written "%20".
std::string escapeSpacesTrimmed(const std::string& text);

// Maps a URL that is no "file://" URL to a platform path (an application URL to its file);
// false when the mapping does not apply.
using PlatformPathMapper = std::function<bool(const std::string& url, std::string& path)>;
// The local path of a file URL (the host dropped, escapes decoded when asked) or of a URL the
// mapper knows; other URLs stay as they are. One trailing "/" is removed. False only for an
// empty URL.
bool fileURLToPath(const PlatformPathMapper& mapper, const std::string& url, std::string& out, bool lowerCase, bool decode);

// Whether a request to the target may name the referrer: never an https referrer, never a
// local one (file:, app:, app-storage:) to a network server, whose paths it would disclose;
// an http referrer goes anywhere, and any other pair without https passes.
bool mayCarryReferrer(const std::string& target, const std::string& referrer);

// Percent escapes decoded and "+" read as a space.
std::string decodeURLText(const std::string& text);

} // namespace neturl

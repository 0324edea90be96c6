#pragma once

// Where shared-object files live: the store roots, the site folder of each movie, the relative
// path built from the movie's URL, the object's name and its options, the checks that refuse a
// name or a path, the escaping and splitting of long or non-ASCII paths and the long-path form
// with its hashed folder. buildSharedObjectPaths is the one place that turns a request into
// file names; two requests with the same key denote the same live object.

#include "net/url/security/SecurityContext.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace storage {

using neturl::SandboxType;

// What the builder reads of the caller's security context.
struct SharedObjectContext {
    // The context's URL (a dynamic context's parent chain already followed) and the real
    // origin of imported content.
    std::string url;
    std::string actualURL;
    SandboxType sandbox { SandboxType::Remote };
    bool isSystem { false };
    // Whether the context's security domain compares domains exactly.
    bool exactDomain { false };
    // Application content: its storage folder serves as both roots, its site is
    // "#SharedObjects" and its key starts with siteKey ("#appid/" and the application's id).
    std::string applicationStorage;
    std::string siteKey;
};

// The two store roots of a player: the legacy root (the documents folder) and the store root
// (a folder of eight random characters under "#SharedObjects" in it), made on first use.
class SharedObjectStoreRoots {
public:
    enum class Root { Legacy = 0, Store = 1 };
    using RandomSource = std::function<void(uint8_t*, size_t)>;

    // An empty documents folder leaves both roots unavailable.
    SharedObjectStoreRoots(std::string documentsFolder, RandomSource random);
    // The cached root, or the one built now; empty when it is not available.
    const std::string& storeRoot(Root which);

private:
    std::string m_documents;
    RandomSource m_random;
    std::string m_legacyRoot;
    std::string m_storeRoot;
};

struct SharedObjectRequest {
    // Null: no context (directory-wide operations with a URL override).
    const SharedObjectContext* context { nullptr };
    std::optional<std::string> urlOverride;
    std::optional<std::string> remoteURI;
    std::optional<std::string> localPath;
    std::string name;
    // With resolve the builder touches the disk: roots are made, existing files looked up and
    // the long-path form chosen. Without it, it only computes names (a lookup of a live object).
    bool resolve { false };
    bool secure { false };
    bool wantRelativePath { false };
    bool wantOldestPath { false };
    // The vendor's domain, whose reserved area other content may not name.
    std::string vendorDomain;
};

struct SharedObjectPaths {
    std::string key;
    std::string path;
    std::string legacyPath;
    std::string existing;
    std::string directory;
    std::string legacyDirectory;
    std::string oldestPath;
    std::string relativePath;
};

// Fills paths and returns true, or returns false when the request is refused. Outputs it does
// not fill stay empty. Roots may be null when the request does not resolve or comes from
// application content.
bool buildSharedObjectPaths(
    const SharedObjectRequest& request, SharedObjectStoreRoots* roots, SharedObjectPaths& paths);

bool isValidSharedObjectName(const std::string& name);
// Both get a leading and a trailing "/"; true when the path begins with the directory
// (ASCII case-insensitive). False when either is empty.
bool isPathWithin(const std::string& path, const std::string& directory);
// Appends "/" unless the text ends with one, then the component without up to two leading "/".
void appendPathComponent(std::string& text, const std::string& component);
// Two rotating accumulators over the lower-cased bytes, as sixteen upper-case hex digits.
std::string hashStorePath(const std::string& text);
// Bytes of 0x80 and above become their high hex digit, "#" and their low hex digit.
std::string escapeStorePath(const std::string& path);
// Components longer than 31 bytes are cut from their end: the last piece holds the last 31
// bytes, each earlier one up to 30 bytes and "#".
std::string splitStorePath(const std::string& path);
// The server URI a remote object names: from the first "rtmp" (an "s" or "t" may follow) that
// "://" follows up to the next "?"; when that query holds another such URL, the innermost one.
// Text without one is taken whole.
std::string extractRemoteURI(const std::string& text);
// The file-name extension of a local or remote, secure or plain object.
const char* sharedObjectExtension(bool remote, bool secure);

} // namespace storage

#pragma once

// The path model of File objects: native paths normalised to one absolute form, the flags that
// say where a file came from, and the protected root (the redline) that keeps files of the
// application folder and of its storage folder inside those folders however they are resolved.
// Pure functions over strings; the script class stores the results and the natives read them.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace storage {

// Permission flags of a File.
enum FilePermission : uint32_t {
    kFilePermissionUpload = 1,
    kFilePermissionProgrammatic = 8,
    kFilePermissionLocalStore = 16,
    kFilePermissionTemp = 32,
    kFilePermissionAppResource = 64,
};

// The bits every stored file carries whatever it was given: the two unnamed ones (2 lets a
// FileReference load the file) and programmatic. Upload, which lets any code read the file
// without a capability, is no such bit: only a file the user chose carries it, so a file a
// script named is read, loaded and uploaded only by code granted the capability of its kind
// (fileRead, fileAppstore or fileTemp; the application's own files by application code).
constexpr uint32_t kFilePermissionAlways = 2 | 4 | 8;

// What a File holds natively: its path, its flags and the length of its protected root.
struct FileInfo {
    std::string path;
    uint32_t flags { 0 };
    uint32_t redline { 0 };
};

inline bool operator==(const FileInfo& a, const FileInfo& b)
{
    return a.path == b.path && a.flags == b.flags && a.redline == b.redline;
}

// "/" followed by the parts of path without empty, "." and ".." parts (".." takes one part
// away), then the components the same way; with stayBelow, ".." among the components never
// goes above the parts of path.
std::string normalizePath(const std::string& path, const std::vector<std::string>& components = {},
    bool stayBelow = false);

bool pathIsRelative(const std::string& path);

// Component-wise prefix: "/a/b" has the prefix "/a" but not "/a/" + nothing else, nor "/a/bc".
bool pathHasPrefix(const std::string& path, const std::string& prefix);

// The information stored for a path: a file of the storage, application or temporary folder
// without a root of its own takes the whole path as its root, and the fixed bits are added.
FileInfo makeFileInfo(const std::string& path, uint32_t flags, uint32_t redline = 0);

// The file at components below (or above) from: inside from's protected root it keeps from's
// flags and root; a storage or application file that would leave its root stays at the root;
// any other file that leaves it becomes a plain file.
FileInfo resolveComponents(const FileInfo& from, const std::vector<std::string>& components, bool stayBelow = false);

// The parent of a file, or none at the root and at a protected root.
std::optional<FileInfo> parentOf(const FileInfo& file);

// The relative path from `from` to `to`; none when they lie in different protected areas,
// when `to` is not inside `from` (without useDotDot), or when they share no folder or lie on
// different mounted volumes (with useDotDot).
std::optional<std::string> relativePath(const FileInfo& from, const FileInfo& to, bool useDotDot);

// A file after canonicalisation to canonicalPath: a protected file whose canonical path leaves
// the root it had before (a link out of the folder) loses its protection.
FileInfo canonicalizedInfo(const FileInfo& file, const std::string& canonicalPath);

// The pieces of a URL a File accepts: scheme (lower case), authority and path; none when the
// text has no scheme.
struct FileURLParts {
    std::string scheme;
    bool hasAuthority { false };
    std::string authority;
    std::string path;
};
std::optional<FileURLParts> splitFileURL(const std::string& url);

// True for text that starts with "file:", "app:" or "app-storage:" in any letter case.
bool pathIsURL(const std::string& text);

// The script URL form of a path relative to a protected root: prefix ("app-storage:" or
// "app:"), then "/" and each part percent-encoded as encodeURIComponent does.
std::string protectedURL(const std::string& prefix, const std::string& relative);

// encodeURIComponent and decodeURIComponent over UTF-8 bytes; decoding gives none for a bad
// escape.
std::string encodeURIComponent(const std::string& text);
std::optional<std::string> decodeURIComponent(const std::string& text);

std::vector<std::string> splitPath(const std::string& path);

} // namespace storage

#pragma once

#include "foundation/files/GlimtFileString.h"

#include <string>

namespace foundation {

// The file services hand paths to the platform as UTF-8 text.

inline std::string pathText(const GlimtFileString& path)
{
    const char* utf8 = path.getUTF8();
    return utf8 ? std::string(utf8) : std::string();
}

inline void setPathText(GlimtFileString& path, const std::string& text)
{
    path.setUTF8(text.c_str());
}

// The folder part of a path: "" without a "/", "/" for a name in the root.
inline std::string directoryPart(const std::string& path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return std::string();
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

inline std::string lastComponent(const std::string& path)
{
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    size_t slash = trimmed.rfind('/');
    return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

} // namespace foundation

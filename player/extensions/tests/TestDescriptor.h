#pragma once

#include <string>

// The descriptor of the test extension's package: PLATFORM, LIBRARY and INITIALIZER are filled
// in by replaced().
namespace player::extensions {

inline const char* kDescriptor = R"(<?xml version="1.0" encoding="utf-8"?>
<extension xmlns="http://ns.korva.com/qor/extension/3.1">
  <id>com.example.test</id>
  <versionNumber>1.0.0</versionNumber>
  <platforms>
    <platform name="PLATFORM">
      <applicationDeployment>
        <nativeLibrary>LIBRARY</nativeLibrary>
        <initializer>INITIALIZER</initializer>
        <finalizer>TestExtFinalizer</finalizer>
      </applicationDeployment>
    </platform>
  </platforms>
</extension>
)";

inline std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

} // namespace player::extensions

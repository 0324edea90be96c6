#pragma once

// What the browser engine's module gives the program that opens it: one table of functions,
// found under the C name kWebEngineSymbol. The module and the program are built together;
// the version guards against a stale module left beside a newer program.

#include "platform/webview/WebPage.h"

#include <cstdint>

namespace platform::webview {

constexpr uint32_t kWebEngineVersion = 1;

struct WebEngine {
    uint32_t version;
    // Starts the engine once; false where it cannot start (no display).
    bool (*available)();
    // A new page, owned by the caller, or null when the engine cannot start.
    WebPage* (*createPage)(WebPageListener& listener);
    // Runs what the engine's main loop has ready, without waiting.
    void (*pump)();
};

using WebEngineEntry = const WebEngine* (*)();
constexpr const char* kWebEngineSymbol = "glimt_web_engine";
// The module's file name, looked for beside the program first.
constexpr const char* kWebEngineModuleName = "libglimt_webkit_engine.so";

} // namespace platform::webview

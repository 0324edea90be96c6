#pragma once

// The one process-wide object through which the runtime uses the font and layout engines: their
// allocator, the system font manager and its service, the layout engine's fallback table, the
// built-in notdef font, the claim that lets one thread at a time into the engines, and the purge
// of cached table data when memory runs short.

#include "text/fonts/engine/EngineTypes.h"

#include <cstdint>

namespace fontengine {

class FallbackFontTable;
class FontManager;
class SystemFontService;
class FontSource;
struct SfntFont;

class FontEngineHost {
public:
    // The host, made on first use. Two threads asking first at once get the same host: it is
    // made once, under a lock.
    static FontEngineHost& instance();
    // The host when one exists, else null (never makes one).
    static FontEngineHost* existing();
    // Destroys the host if there is one; the next instance() makes a new one. The caller makes
    // sure nothing still holds a font of the old one (the process globals call it when they
    // are torn down, after the last player).
    static void release();

    // Drops the table data of every cached system font, unless another user holds the
    // engine: the heap's memory-status listener calls it and must never wait.
    static bool purgeCachesIfIdle();

    // The script error an engine status becomes: 0 for none (a low byte of 0), 1000 for
    // running out of memory (category 1), 2161 for any other failure.
    static int32_t scriptErrorFor(EngineStatus status);

    EngineAllocator* allocator() const { return m_allocator; }
    // Null when the platform has no font service.
    SystemFontService* fontService() const { return m_service; }
    FontManager* fontManager() const { return m_manager; }
    FallbackFontTable* fallbackTable() const { return m_fallbackTable; }
    // The first failure of construction (0 when none): the creator of a script error reports it.
    EngineStatus constructionStatus() const { return m_constructionStatus; }
    // The built-in notdef font, opened on first use; null with the failure in status.
    SfntFont* notdefFont(EngineStatus* status);

    FontEngineHost(const FontEngineHost&) = delete;
    FontEngineHost& operator=(const FontEngineHost&) = delete;

private:
    FontEngineHost();
    ~FontEngineHost();

    EngineAllocator* m_allocator;
    SystemFontService* m_service { nullptr };
    FontManager* m_manager { nullptr };
    FallbackFontTable* m_fallbackTable { nullptr };
    FontSource* m_notdefSource { nullptr };
    SfntFont* m_notdefFont { nullptr };
    EngineStatus m_constructionStatus { 0 };
};

enum class EngineClaim { Wait, TryOnly };

// A scoped claim of the engines. A waiting claim blocks while another thread holds them and
// passes through on the thread that already does (drawing code nests); a try-only claim gives
// up whenever they are held, by any thread, so that a purge never runs under a reader.
class FontEngineUseGuard {
public:
    explicit FontEngineUseGuard(EngineClaim claim = EngineClaim::Wait);
    ~FontEngineUseGuard();
    // Whether the engines may be used under this claim (false only for a try-only claim that
    // found them busy).
    bool entered() const { return m_entered; }

    FontEngineUseGuard(const FontEngineUseGuard&) = delete;
    FontEngineUseGuard& operator=(const FontEngineUseGuard&) = delete;

private:
    bool m_entered { false };
    bool m_acquired { false };
};

} // namespace fontengine

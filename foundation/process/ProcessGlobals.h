#pragma once

#include "foundation/files/GlimtFileString.h"
#include "foundation/threads/PlatformThreads.h"

#include <pthread.h>

namespace foundation {

class CTFileManager;
class CTGlobals;
class ConfigKeyHandler;

// The device and sensor back end of the process globals. The system services build it;
// the globals only create it while they start and delete it when they end.
class VirtualGlobals {
public:
    virtual ~VirtualGlobals() = default;
};

// Builds the platform back end for the globals; null when none is available, in which
// case the player's acquisition installs its default one.
using VirtualGlobalsFactory = VirtualGlobals* (*)(CTGlobals&);
void setVirtualGlobalsFactory(VirtualGlobalsFactory factory);

struct LocalSecurityEnforcement {
    bool enforce;
    bool set;
    bool locked;
};

// A per-thread value of the globals; the key exists from construction on.
struct GlobalsThreadSlot {
    bool created;
    pthread_key_t key;
};

// The platform side of the process-wide globals: what their construction sets up, the
// start that runs inside their first acquisition (time base, back end, configuration
// files of the application bundle, the mutexes of the two embedded locks) and its reverse
// at the last release. The player's globals build on it with their own
// members and key handlers.
class CTGlobals {
public:
    CTGlobals();
    virtual ~CTGlobals();

    CTGlobals(const CTGlobals&) = delete;
    CTGlobals& operator=(const CTGlobals&) = delete;

    // The globals whose platform start ran last; null after their release.
    static CTGlobals* current();

    void readConfigFiles();
    void releasePlatform();

    // The readers of "pp.cfg", "pps.cfg" and "oem.cfg" in the directory. A file that
    // cannot be read changes nothing.
    void readTraceConfigFile(CTFileManager& manager, const GlimtFileString& directory);
    bool readAdminConfigFile(CTFileManager& manager, const GlimtFileString& directory);
    bool readOemConfigFile(CTFileManager& manager, const GlimtFileString& directory);
    void setApplicationDirectory(const GlimtFileString& directory) { m_applicationDirectory.assign(directory); }
    const GlimtFileString& applicationDirectory() const { return m_applicationDirectory; }

    LocalSecurityEnforcement& localSecurityEnforcement() { return m_localSecurityEnforcement; }
    VirtualGlobals* virtualGlobals() const { return m_virtualGlobals; }
    GlobalsThreadSlot& threadSlot(int index) { return m_threadSlots[index]; }
    PlatformCriticalSection& embeddedLock(int index) { return m_embeddedLocks[index]; }

protected:
    // The key handlers of the three files, given by the player's globals; a file without
    // a handler is not read. "pp.cfg" is read only when wantsTraceConfig says so (a
    // debugging player or a trace mode).
    virtual ConfigKeyHandler* traceKeyHandler() { return nullptr; }
    virtual ConfigKeyHandler* adminKeyHandler() { return nullptr; }
    virtual ConfigKeyHandler* oemKeyHandler() { return nullptr; }
    virtual bool wantsTraceConfig() const { return false; }

private:
    bool readWithHandler(CTFileManager&, const GlimtFileString& directory, const char* name, ConfigKeyHandler*);

    LocalSecurityEnforcement m_localSecurityEnforcement {};
    GlobalsThreadSlot m_threadSlots[2] {};
    // Built without their mutexes: they lock nothing until the platform start gives them one.
    PlatformCriticalSection m_embeddedLocks[2] { PlatformCriticalSection(PlatformCriticalSection::CreateLater::Yes),
        PlatformCriticalSection(PlatformCriticalSection::CreateLater::Yes) };
    VirtualGlobals* m_virtualGlobals { nullptr };
    GlimtFileString m_applicationDirectory;
};

// Receives 0, 1 or 2 whenever the player re-evaluates its running players; this platform
// has no use for it.
void setPlatformActivityLevel(int level);

// The text fields' internal clipboard. This platform keeps nothing in it: text always goes
// to the system clipboard, so every read finds it empty.
struct PlatformEClipboard {
    char* heldText;

    void open() { }
    void close() { }
    void setText(const char*) { }
    const char* getText() const { return nullptr; }
    const char* takeText();
    void destroy();
};

} // namespace foundation

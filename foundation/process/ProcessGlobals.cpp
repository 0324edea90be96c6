/*
 * Starts and ends the platform side of the process globals. Construction makes the thread keys;
 * readConfigFiles publishes the object, builds the back end, starts the time base, reads the
 * configuration and creates the mutexes. releasePlatform takes down the back end and mutexes, and
 * the destructor deletes the keys. The current object and the factory are process-wide atomics,
 * and a factory counts only if set before readConfigFiles runs.
 */
#include "foundation/process/ProcessGlobals.h"

#include "foundation/files/CTFileManager.h"
#include "foundation/files/ConfigFile.h"
#include "gc/SystemAlloc.h"
#include "platform/PlatformTime.h"

#include <atomic>

namespace foundation {

namespace {

std::atomic<CTGlobals*> s_currentGlobals { nullptr };
std::atomic<VirtualGlobalsFactory> s_virtualGlobalsFactory { nullptr };

void createThreadSlot(GlobalsThreadSlot& slot)
{
    // No destructor is registered, so a value a thread stores here is not freed when that thread
    // exits.
    slot.created = pthread_key_create(&slot.key, nullptr) == 0;
    if (slot.created)
        pthread_setspecific(slot.key, nullptr);
}

void destroyThreadSlot(GlobalsThreadSlot& slot)
{
    if (slot.created)
        pthread_key_delete(slot.key);
    // Cleared so that a second call cannot delete a key the system may have given out again.
    slot.created = false;
}

} // namespace

void setVirtualGlobalsFactory(VirtualGlobalsFactory factory)
{
    s_virtualGlobalsFactory = factory;
}

CTGlobals::CTGlobals()
{
    m_localSecurityEnforcement = {};
    createThreadSlot(m_threadSlots[0]);
    createThreadSlot(m_threadSlots[1]);
}

// Deletes only the keys. After a start, releasePlatform must run first, or the back end leaks and
// current() keeps pointing here.
CTGlobals::~CTGlobals()
{
    destroyThreadSlot(m_threadSlots[1]);
    destroyThreadSlot(m_threadSlots[0]);
}

CTGlobals* CTGlobals::current()
{
    return s_currentGlobals;
}

void CTGlobals::readConfigFiles()
{
    // Published first, so the factory and the key handlers can already use current().
    s_currentGlobals = this;
    if (VirtualGlobalsFactory factory = s_virtualGlobalsFactory)
        m_virtualGlobals = factory(*this);
    platform::initTimerBase();
    {
        CTFileManager manager;
        GlimtFileString directory;
        // If the directory cannot be found, no file is read and the stored directory stays as it
        // was.
        if (manager.getApplicationDirectory(directory)) {
            readTraceConfigFile(manager, directory);
            readAdminConfigFile(manager, directory);
            readOemConfigFile(manager, directory);
            setApplicationDirectory(directory);
        }
    }
    m_embeddedLocks[0].createMutex();
    m_embeddedLocks[1].createMutex();
}

void CTGlobals::releasePlatform()
{
    s_currentGlobals = nullptr;
    m_embeddedLocks[0].destroyMutex();
    m_embeddedLocks[1].destroyMutex();
    delete m_virtualGlobals;
    m_virtualGlobals = nullptr;
}

bool CTGlobals::readWithHandler(
    CTFileManager& manager, const GlimtFileString& directory, const char* name, ConfigKeyHandler* handler)
{
    // A null handler answers false before any attempt to read the file.
    return handler && readConfigFile(manager, directory, name, *handler);
}

void CTGlobals::readTraceConfigFile(CTFileManager& manager, const GlimtFileString& directory)
{
    // The trace handler is not even requested unless tracing is wanted.
    if (wantsTraceConfig())
        readWithHandler(manager, directory, "pp.cfg", traceKeyHandler());
}

bool CTGlobals::readAdminConfigFile(CTFileManager& manager, const GlimtFileString& directory)
{
    return readWithHandler(manager, directory, "pps.cfg", adminKeyHandler());
}

bool CTGlobals::readOemConfigFile(CTFileManager& manager, const GlimtFileString& directory)
{
    return readWithHandler(manager, directory, "oem.cfg", oemKeyHandler());
}

void setPlatformActivityLevel(int)
{
}

const char* PlatformEClipboard::takeText()
{
    grumel::systemFreeIfAny(heldText);
    // Nulled after the free, so a later destroy does not free the same text twice.
    heldText = nullptr;
    return nullptr;
}

void PlatformEClipboard::destroy()
{
    grumel::systemFreeIfAny(heldText);
    heldText = nullptr;
}

} // namespace foundation

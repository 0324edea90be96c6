#pragma once

#include "player/extensions/ExtensionValues.h"
#include "player/extensions/NXE.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

// Native extensions: packages in the application bundle ("META-INF/QOR/extensions/<id>") with
// a descriptor ("META-INF/NXE/extension.xml") naming, per platform, a shared library, its
// initializer and its finalizer. The registry loads the library of each extension the
// application names (only from inside its bundle) and binds its entry points; contexts made
// for an extension call its native functions, which reach the script world through the NXE
// function interface (NXE.h) while a call is in progress.
namespace player::extensions {

struct ExtensionPlatform {
    std::string platformName;
    std::string nativeLibrary;
    std::string initializerName;
    std::string finalizerName;
    bool appDeployed { false };
};

struct ExtensionDescriptor {
    std::string namespaceURI;
    std::string extensionId;
    std::string versionNumber;
    std::vector<ExtensionPlatform> platforms;
};

// Reads an extension descriptor (only local element names count); none with a message when it
// is not well-formed XML.
std::optional<ExtensionDescriptor> parseExtensionDescriptor(const std::string& xml, std::string& error);
// This machine's platform name in descriptors ("Linux-x86-64", "Linux-ARM64").
const char* nativePlatformName();
// The first entry named for this platform, else the last "default" one; null when neither.
const ExtensionPlatform* choosePlatform(const ExtensionDescriptor&);

// One registered extension: its library, its entry points and, once a context was made for it,
// the data and context entry points its initializer gave.
class ExtensionRecord {
public:
    ~ExtensionRecord();
    const std::string& id() const { return m_id; }
    const std::string& directory() const { return m_directory; }
    const std::string& libraryPath() const { return m_libraryPath; }
    // The library movie of the script half, beside the native library ("library.zkt").
    std::string libraryMoviePath() const;
    bool isInitialized() const { return m_initialized; }
    // Runs the extension's initializer once.
    void initialize();
    // Runs the extension's finalizer when it was initialized (the host's choice at exit).
    void finalize();
    void* extensionData() const { return m_extensionData; }
    NXEContextInitializer contextInitializer() const { return m_contextInitializer; }
    NXEContextFinalizer contextFinalizer() const { return m_contextFinalizer; }

private:
    friend class ExtensionRegistry;
    std::string m_id;
    std::string m_directory;
    std::string m_libraryPath;
    void* m_library { nullptr };
    NXEInitializer m_initializer { nullptr };
    NXEFinalizer m_finalizer { nullptr };
    bool m_initialized { false };
    void* m_extensionData { nullptr };
    NXEContextInitializer m_contextInitializer { nullptr };
    NXEContextFinalizer m_contextFinalizer { nullptr };
};

class ExtensionRegistry {
public:
    using Post = std::function<void(std::function<void()>)>;
    // post runs a task on the main thread (status events posted from any thread).
    // hideSymbols binds "<id>_<name>" in place of the entry points' names.
    ExtensionRegistry(std::string bundlePath, bool hideSymbols, Post post);
    ~ExtensionRegistry();

    // Registers the extensions named by the application from their packages in the folder;
    // answers one message per extension that could not be registered.
    std::vector<std::string> registerExtensions(const std::vector<std::string>& ids, const std::string& extensionsDirectory);
    // False with a message: a missing or malformed descriptor, no entry for this platform, a
    // library outside the bundle or that cannot be loaded, an initializer it lacks, no readable
    // library movie (an extension without its script half registers nothing).
    bool registerExtension(const std::string& id, const std::string& directory, std::string& error);
    ExtensionRecord* find(const std::string& id) const;
    // Forgets an extension whose library movie the player could not load; its library goes with it.
    void unregister(const std::string& id);
    // At exit: runs the finalizer of every initialized extension, in registration order.
    void finalizeAll();
    const Post& post() const { return m_post; }

private:
    std::string m_bundlePath;
    bool m_hideSymbols;
    Post m_post;
    std::map<std::string, std::unique_ptr<ExtensionRecord>> m_records;
    std::vector<std::string> m_registrationOrder;
};

struct NativeContext;

// The native half of one ExtensionContext: its functions, the handles and buffers of the call
// in progress, the bitmaps and byte arrays native code acquired.
class ExtensionContext {
public:
    // Null when the extension is not registered. scriptObject is handed back with status events.
    static std::unique_ptr<ExtensionContext> create(ExtensionRegistry&, ExtensionValues&, const std::string& id,
        const std::string& contextType, void* scriptObject);
    // The same with the poster of its status events (the registry's when made above).
    static std::unique_ptr<ExtensionContext> create(ExtensionRegistry&, ExtensionValues&, const std::string& id,
        const std::string& contextType, void* scriptObject, ExtensionRegistry::Post post);
    ~ExtensionContext();
    ExtensionContext(const ExtensionContext&) = delete;
    ExtensionContext& operator=(const ExtensionContext&) = delete;

    struct CallResult {
        int32_t errorNumber { 0 }; // 0, or the error the script side throws
        std::string errorArgument;
        ScriptValue value { 0 };
    };
    CallResult call(const std::string& functionName, const std::vector<ScriptValue>& args);
    // Runs the context finalizer once (not while the player ends).
    void dispose(bool playerEnding = false);
    bool isDisposed() const { return m_disposed; }
    ScriptValue scriptData() const { return m_scriptData; }
    void setScriptData(ScriptValue value) { m_scriptData = value; }
    size_t functionCount() const { return m_functions.size(); }
    NXEContext nativeContext() const;

    // For the NXE functions: the context of the call in progress on this thread, or null.
    static ExtensionContext* current();
    ExtensionValues& values() const { return m_values; }
    // Handle to value: the null handle is null; others must be always valid or registered.
    bool valueOf(NXEObject handle, ScriptValue& value) const;
    NXEObject handleOf(ScriptValue value);
    // Keeps the bytes until the innermost call returns; answers them with a terminating zero.
    const uint8_t* keepUntilReturn(std::string bytes);
    bool hasAcquisitions() const { return !m_acquiredBitmaps.empty() || !m_acquiredByteArrays.empty(); }
    // False when already acquired.
    bool acquireBitmap(ScriptValue);
    bool releaseBitmap(ScriptValue);
    bool acquireByteArray(ScriptValue);
    bool releaseByteArray(ScriptValue);

private:
    struct Function {
        NXEFunction function;
        void* data;
    };
    ExtensionContext(ExtensionRecord&, ExtensionValues&, void* scriptObject);
    void enterNativeCall();
    void clearHandles();
    // Answers whether acquisitions were left open (bitmaps are released here).
    bool leaveNativeCall();

    ExtensionRecord& m_record;
    ExtensionValues& m_values;
    void* m_scriptObject;
    std::shared_ptr<NativeContext> m_native;
    std::map<std::string, Function> m_functions;
    ScriptValue m_scriptData;
    bool m_disposed { false };
    int32_t m_callDepth { 0 };
    std::unordered_set<ScriptValue> m_handles;
    std::vector<std::vector<std::unique_ptr<std::string>>> m_scratchScopes;
    std::vector<ScriptValue> m_acquiredBitmaps;
    std::vector<ScriptValue> m_acquiredByteArrays;
};

} // namespace player::extensions

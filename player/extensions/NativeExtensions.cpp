/*
 * Loads native extensions for the player and runs their code on behalf of scripts. A package's XML
 * descriptor is parsed, the entry for this machine is chosen, and the library is opened after its
 * path and companion movie have been checked. A registered record owns the open library, and
 * contexts made from it hold the function table that script calls go through. Each entry into
 * native code is bracketed by enterNativeCall() and leaveNativeCall(), which bound the life of
 * handles and scratch buffers. Status events may come from other threads, so they go through a
 * locked process-wide set of live context handles and are posted as tasks.
 */
#include "player/extensions/NativeExtensions.h"

#include "platform/xml/XmlReader.h"
#include "shared/messages/PlayerErrors.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sys/stat.h>
#include <sys/utsname.h>

namespace player::extensions {

// --- Descriptors

std::optional<ExtensionDescriptor> parseExtensionDescriptor(const std::string& xml, std::string& error)
{
    ExtensionDescriptor descriptor;
    // Holds a value only between a platform element's start and end tags, so library, initializer
    // and finalizer names outside one are ignored.
    std::optional<ExtensionPlatform> platform;
    std::string element;
    std::string text;
    platform::xml::XmlHandler handler;
    handler.startElement = [&](const std::string& uri, const std::string& name, const auto& attributes) {
        element = name;
        // Text restarts at each start and end tag, so a value is the characters since the nearest
        // preceding tag. Whitespace is not trimmed.
        text.clear();
        if (name == "extension") {
            descriptor.namespaceURI = uri;
        } else if (name == "platforms") {
            // A second "platforms" element discards the entries of an earlier one.
            descriptor.platforms.clear();
        } else if (name == "platform") {
            platform.emplace();
            for (const auto& [attribute, value] : attributes) {
                if (attribute == "name")
                    platform->platformName = value;
            }
        } else if (name == "applicationDeployment" && platform) {
            platform->appDeployed = true;
        } else if (name == "deviceDeployment" && platform) {
            platform->appDeployed = false;
        }
    };
    // Appends because a parser may deliver one element's text in several chunks.
    handler.characters = [&](const std::string& chunk) { text += chunk; };
    handler.endElement = [&](const std::string&, const std::string& name) {
        if (name == "id")
            descriptor.extensionId = text;
        else if (name == "versionNumber")
            descriptor.versionNumber = text;
        else if (platform && name == "nativeLibrary")
            platform->nativeLibrary = text;
        else if (platform && name == "initializer")
            platform->initializerName = text;
        else if (platform && name == "finalizer")
            platform->finalizerName = text;
        else if (platform && name == "platform") {
            // The entry joins the list only at its end tag, in document order, which
            // choosePlatform() relies on when names repeat.
            descriptor.platforms.push_back(std::move(*platform));
            platform.reset();
        }
        element.clear();
        text.clear();
    };
    if (!platform::xml::parseXml(xml, handler, error))
        return std::nullopt;
    // Well-formed XML is enough to get here, even with fields left empty. registerExtension()
    // checks the platform entry and library name it needs.
    return descriptor;
}

const char* nativePlatformName()
{
#if defined(__x86_64__)
    return "Linux-x86-64";
#elif defined(__aarch64__)
    return "Linux-ARM64";
#else
    return "Linux";
#endif
}

// The result points into the descriptor's own vector, so it is valid only while the descriptor
// lives unchanged. With entries "default", "Linux-ARM64", "default", an ARM64 machine gets the
// second and an x86-64 one the third.
const ExtensionPlatform* choosePlatform(const ExtensionDescriptor& descriptor)
{
    const ExtensionPlatform* fallback = nullptr;
    for (const ExtensionPlatform& platform : descriptor.platforms) {
        if (platform.platformName == nativePlatformName())
            return &platform;
        if (platform.platformName == "default")
            fallback = &platform;
    }
    return fallback;
}

// --- Records and the registry

std::string ExtensionRecord::libraryMoviePath() const
{
    return (std::filesystem::path(m_libraryPath).parent_path() / "library.zkt").string();
}

ExtensionRecord::~ExtensionRecord()
{
    // Finalizers are the host's to run; the library goes with its record.
    if (m_library)
        dlclose(m_library);
}

void ExtensionRecord::initialize()
{
    if (m_initialized)
        return;
    // Set before the call, so an initializer that leads back here does not run a second time.
    m_initialized = true;
    if (m_initializer)
        m_initializer(&m_extensionData, &m_contextInitializer, &m_contextFinalizer);
}

void ExtensionRecord::finalize()
{
    if (m_initialized && m_finalizer)
        m_finalizer(m_extensionData);
    // Once this is cleared, contexts disposed later skip their context finalizer, because
    // dispose() checks isInitialized().
    m_initialized = false;
}

ExtensionRegistry::ExtensionRegistry(std::string bundlePath, bool hideSymbols, Post post)
    : m_bundlePath(std::move(bundlePath))
    , m_hideSymbols(hideSymbols)
    , m_post(std::move(post))
{
}

ExtensionRegistry::~ExtensionRegistry() = default;

namespace {

bool isDirectory(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Resolves links and ".." parts, and gives nothing when the path does not exist, so a result names
// a real file or folder.
std::optional<std::string> canonical(const std::string& path)
{
    char resolved[PATH_MAX];
    if (!realpath(path.c_str(), resolved))
        return std::nullopt;
    return std::string(resolved);
}

// A library name is one file name: no folders, nothing that climbs out.
bool isPlainFileName(const std::string& name)
{
    // An embedded zero is refused because C path functions would stop at it and see a shorter name
    // than the one checked here.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos
        && name.find('\0') == std::string::npos;
}

} // namespace

// One failure does not stop the rest, and an empty result means all were registered. With ids "a"
// and "a", the first registers and the second yields "extension a: already registered".
std::vector<std::string> ExtensionRegistry::registerExtensions(
    const std::vector<std::string>& ids, const std::string& extensionsDirectory)
{
    std::vector<std::string> errors;
    for (const std::string& id : ids) {
        std::string error;
        if (!registerExtension(id, extensionsDirectory + "/" + id, error))
            errors.push_back("extension " + id + ": " + error);
    }
    return errors;
}

// The registry itself changes only in the last steps, so a failure at any check leaves it as it
// was. The checks on files come before dlopen() because opening a library can already run code in
// it, such as its static constructors.
bool ExtensionRegistry::registerExtension(const std::string& id, const std::string& directory, std::string& error)
{
    if (m_records.count(id)) {
        error = "already registered";
        return false;
    }
    if (!isPlainFileName(id)) {
        error = "not a valid extension id";
        return false;
    }
    if (!isDirectory(directory)) {
        error = "no package folder " + directory;
        return false;
    }
    std::string descriptorPath = directory + "/META-INF/NXE/extension.xml";
    std::ifstream file(descriptorPath, std::ios::binary);
    // Opening a folder for reading can succeed on Linux, so the stream test alone would not rule
    // one out.
    if (!file || isDirectory(descriptorPath)) {
        error = "no descriptor " + descriptorPath;
        return false;
    }
    std::string parseError;
    std::optional<ExtensionDescriptor> descriptor
        = parseExtensionDescriptor(std::string(std::istreambuf_iterator<char>(file), {}), parseError);
    if (!descriptor) {
        error = descriptorPath + ": " + parseError;
        return false;
    }
    const ExtensionPlatform* platform = choosePlatform(*descriptor);
    if (!platform) {
        error = "the descriptor has no \"" + std::string(nativePlatformName()) + "\" or \"default\" platform";
        return false;
    }
    // The library name comes from the descriptor and becomes part of a path, so it must be a
    // single file name before the path is built.
    if (!isPlainFileName(platform->nativeLibrary) || !isPlainFileName(platform->platformName)) {
        error = "the descriptor names no native library file for " + platform->platformName;
        return false;
    }
    std::string libraryPath = directory + "/META-INF/NXE/" + platform->platformName + "/" + platform->nativeLibrary;
    // Code is loaded only from the application's own bundle: the library's real path (links
    // followed) must lie inside the bundle's.
    std::optional<std::string> bundle = canonical(m_bundlePath);
    std::optional<std::string> library = canonical(libraryPath);
    if (!library) {
        error = "the native library " + libraryPath + " does not exist";
        return false;
    }
    // The added slash makes the prefix match whole folder names: with bundle "/apps/foo", the path
    // "/apps/foobar/x.so" does not pass.
    if (!bundle || !library->starts_with(*bundle + "/")) {
        error = "the native library " + libraryPath + " lies outside the application bundle";
        return false;
    }
    // The script half comes first: without its library movie the extension registers nothing,
    // so no native code of it is loaded.
    std::string moviePath = (std::filesystem::path(libraryPath).parent_path() / "library.zkt").string();
    if (isDirectory(moviePath) || !std::ifstream(moviePath, std::ios::binary)) {
        error = "no library movie " + moviePath;
        return false;
    }
    // The record owns the library from dlopen() on, so every early return below closes it through
    // the record's destructor.
    auto record = std::make_unique<ExtensionRecord>();
    // RTLD_NOW makes unresolved functions fail here instead of at their first call. RTLD_LOCAL
    // keeps the symbols out of global lookup, so two extensions can export the same names. The
    // path opened is the resolved one that passed the bundle check.
    record->m_library = dlopen(library->c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!record->m_library) {
        const char* reason = dlerror();
        error = "the native library " + libraryPath + " cannot be loaded: " + (reason ? reason : "unknown reason");
        return false;
    }
    // With hidden symbols, id "cam" and name "Init" look up "cam_Init"; otherwise plain "Init". An
    // empty name gives null without a lookup.
    auto bind = [&](const std::string& name) -> void* {
        if (name.empty())
            return nullptr;
        std::string symbol = m_hideSymbols ? id + "_" + name : name;
        return dlsym(record->m_library, symbol.c_str());
    };
    record->m_initializer = reinterpret_cast<NXEInitializer>(bind(platform->initializerName));
    if (!record->m_initializer) {
        error = "the native library " + libraryPath + " has no initializer \""
            + (m_hideSymbols ? id + "_" : std::string()) + platform->initializerName + "\"";
        return false;
    }
    // Optional, unlike the initializer: a missing name or symbol leaves null, and finalize() then
    // calls nothing.
    record->m_finalizer = reinterpret_cast<NXEFinalizer>(bind(platform->finalizerName));
    record->m_id = id;
    record->m_directory = directory;
    record->m_libraryPath = *library;
    // The map and the order list must change together. finalizeAll() indexes the map by each
    // listed id, and an id without a record would insert a null pointer and dereference it.
    m_records[id] = std::move(record);
    m_registrationOrder.push_back(id);
    return true;
}

// Destroys the record and closes its library without running the finalizer. Pointers obtained from
// find() and contexts that refer to the record must not be used afterwards.
void ExtensionRegistry::unregister(const std::string& id)
{
    m_records.erase(id);
    std::erase(m_registrationOrder, id);
}

void ExtensionRegistry::finalizeAll()
{
    for (const std::string& id : m_registrationOrder)
        m_records[id]->finalize();
}

ExtensionRecord* ExtensionRegistry::find(const std::string& id) const
{
    auto found = m_records.find(id);
    return found == m_records.end() ? nullptr : found->second.get();
}

// --- Contexts

// The native context handle: what a status event posted from any thread finds. Live handles
// sit in a process-wide set; a handle leaves it when its context is disposed.
struct NativeContext {
    ExtensionContext* context;
    // Posted status tasks use this pointer until the context is disposed, so the values object
    // must outlive that moment.
    ExtensionValues* values;
    void* scriptObject;
    ExtensionRegistry::Post post;
    bool disposed { false };
};

namespace {

// Guards the live set, and the disposed flag where dispose() sets it and where dispatch first
// checks it.
std::mutex s_liveLock;
std::map<NativeContext*, std::weak_ptr<NativeContext>>& liveContexts()
{
    // Allocated once and not deleted, so the map is still there for a thread that dispatches while
    // statics are being destroyed. The weak pointers keep no context handle alive.
    static auto* live = new std::map<NativeContext*, std::weak_ptr<NativeContext>>();
    return *live;
}

// Calls can nest through script code and across contexts. The back is the innermost call on this
// thread, which current() answers.
thread_local std::vector<ExtensionContext*> t_contextStack;

} // namespace

// The record and the values are kept by reference, so both must outlive the context.
ExtensionContext::ExtensionContext(ExtensionRecord& record, ExtensionValues& values, void* scriptObject)
    : m_record(record)
    , m_values(values)
    , m_scriptObject(scriptObject)
    , m_scriptData(values.nullValue())
{
}

std::unique_ptr<ExtensionContext> ExtensionContext::create(ExtensionRegistry& registry, ExtensionValues& values,
    const std::string& id, const std::string& contextType, void* scriptObject)
{
    return create(registry, values, id, contextType, scriptObject, registry.post());
}

std::unique_ptr<ExtensionContext> ExtensionContext::create(ExtensionRegistry& registry, ExtensionValues& values,
    const std::string& id, const std::string& contextType, void* scriptObject, ExtensionRegistry::Post post)
{
    ExtensionRecord* record = registry.find(id);
    if (!record)
        return nullptr;
    // Must come before contextInitializer() is read below, since the extension's initializer is
    // what fills in that entry point.
    record->initialize();
    std::unique_ptr<ExtensionContext> context(new ExtensionContext(*record, values, scriptObject));
    // The handle joins the live set before the context initializer runs, so that initializer can
    // already post status events with it.
    context->m_native = std::make_shared<NativeContext>(NativeContext { context.get(), &values, scriptObject, std::move(post) });
    {
        std::lock_guard<std::mutex> lock(s_liveLock);
        liveContexts()[context->m_native.get()] = context->m_native;
    }
    uint32_t count = 0;
    const NXENamedFunction* functions = nullptr;
    if (NXEContextInitializer initializer = record->contextInitializer()) {
        // The initializer runs as a native call, so that current() finds this context and handles
        // made inside it are tracked.
        context->enterNativeCall();
        initializer(record->extensionData(), reinterpret_cast<const uint8_t*>(contextType.c_str()),
            context->nativeContext(), &count, &functions);
        context->leaveNativeCall();
    }
    // The table is read after the initializer has returned, so it must not live on that function's
    // stack. Names are copied, while function and data pointers are kept as given. Without a table
    // the context simply has no functions.
    for (uint32_t i = 0; functions && i < count; ++i) {
        if (!functions[i].name || !functions[i].function)
            continue;
        // A name registered twice keeps its first function.
        context->m_functions.emplace(reinterpret_cast<const char*>(functions[i].name),
            Function { functions[i].function, functions[i].functionData });
    }
    return context;
}

ExtensionContext::~ExtensionContext()
{
    dispose();
}

void ExtensionContext::clearHandles()
{
    m_handles.clear();
    m_values.dropHandles();
}

NXEContext ExtensionContext::nativeContext() const
{
    return m_native.get();
}

ExtensionContext* ExtensionContext::current()
{
    return t_contextStack.empty() ? nullptr : t_contextStack.back();
}

void ExtensionContext::enterNativeCall()
{
    // Only the outermost call clears handles. If call A runs a script that calls B, the depth goes
    // 1, 2, 1, 0: leaving B keeps A's handles, and leaving A drops them all. Scratch buffers
    // differ, with one scope per call.
    if (m_callDepth++ == 0)
        clearHandles();
    m_scratchScopes.emplace_back();
    t_contextStack.push_back(this);
}

bool ExtensionContext::leaveNativeCall()
{
    if (--m_callDepth == 0)
        clearHandles();
    m_scratchScopes.pop_back();
    bool bitmapsLeft = !m_acquiredBitmaps.empty();
    for (ScriptValue bitmap : m_acquiredBitmaps)
        m_values.unlockBitmap(bitmap);
    m_acquiredBitmaps.clear();
    t_contextStack.pop_back();
    // Byte arrays stay acquired until released, but a call that returns with one open is an error.
    return bitmapsLeft || !m_acquiredByteArrays.empty();
}

// Failures come back as an error number with a null value. A disposed context is reported before
// an unknown name, and open acquisitions before an invalid return.
ExtensionContext::CallResult ExtensionContext::call(const std::string& name, const std::vector<ScriptValue>& args)
{
    CallResult result;
    result.value = m_values.nullValue();
    if (m_disposed) {
        result.errorNumber = player::kExtensionContextDisposedError;
        return result;
    }
    auto found = m_functions.find(name);
    if (found == m_functions.end()) {
        result.errorNumber = player::kExtensionFunctionNotFoundError;
        result.errorArgument = name;
        return result;
    }
    enterNativeCall();
    std::vector<NXEObject> argv;
    argv.reserve(args.size());
    // Arguments are converted after entering, because entering an outermost call clears the handle
    // set and would drop them.
    for (ScriptValue argument : args)
        argv.push_back(handleOf(argument));
    NXEObject returned = found->second.function(
        nativeContext(), found->second.data, static_cast<uint32_t>(argv.size()), argv.empty() ? nullptr : argv.data());
    ScriptValue value = m_values.nullValue();
    // Resolved before leaving, because leaving an outermost call empties the set valueOf() checks.
    // A handle remembered from an earlier call is not in the set and makes the return invalid.
    bool valid = returned == 0 || valueOf(returned, value);
    bool leftOpen = leaveNativeCall();
    if (leftOpen) {
        result.errorNumber = player::kExtensionAcquisitionsOpenError;
        return result;
    }
    if (!valid) {
        result.errorNumber = player::kExtensionInvalidReturnError;
        return result;
    }
    result.value = value;
    return result;
}

void ExtensionContext::dispose(bool playerEnding)
{
    if (m_disposed)
        return;
    // Set before the finalizer runs, so a dispose() made from inside it returns at once, and
    // call() refuses new calls from here on.
    m_disposed = true;
    if (m_record.isInitialized() && !playerEnding) {
        if (NXEContextFinalizer finalizer = m_record.contextFinalizer()) {
            enterNativeCall();
            finalizer(nativeContext());
            leaveNativeCall();
        }
    }
    std::lock_guard<std::mutex> lock(s_liveLock);
    // Tasks already posted share this object and may outlive the context. They see the flag and
    // drop their event. This also happens when the player is ending and the finalizer was skipped.
    m_native->disposed = true;
    liveContexts().erase(m_native.get());
}

// A handle is the value itself. The simple kinds are accepted as they are; others pass only if
// handleOf() registered them since the handles were last cleared. On false, the output is left
// untouched.
bool ExtensionContext::valueOf(NXEObject handle, ScriptValue& value) const
{
    if (handle == 0) {
        value = m_values.nullValue();
        return true;
    }
    switch (m_values.kindOf(handle)) {
    case ValueKind::Undefined:
    case ValueKind::Null:
    case ValueKind::Boolean:
    case ValueKind::Integer:
        value = handle;
        return true;
    default:
        if (!m_handles.count(handle))
            return false;
        value = handle;
        return true;
    }
}

NXEObject ExtensionContext::handleOf(ScriptValue value)
{
    switch (m_values.kindOf(value)) {
    case ValueKind::Null:
        return 0;
    case ValueKind::Undefined:
    case ValueKind::Boolean:
    case ValueKind::Integer:
        return value;
    default:
        // A value passed several times is registered with keepHandle() only the first time, until
        // the handles are cleared.
        if (m_handles.insert(value).second)
            m_values.keepHandle(value);
        return value;
    }
}

const uint8_t* ExtensionContext::keepUntilReturn(std::string bytes)
{
    if (m_scratchScopes.empty())
        return nullptr;
    // Each string has its own allocation, so the returned pointer stays valid as the scope grows.
    // Short strings keep their bytes inside the string object, which a growing vector of plain
    // strings would move.
    m_scratchScopes.back().push_back(std::make_unique<std::string>(std::move(bytes)));
    return reinterpret_cast<const uint8_t*>(m_scratchScopes.back().back()->c_str());
}

namespace {

bool take(std::vector<ScriptValue>& list, ScriptValue value)
{
    auto found = std::find(list.begin(), list.end(), value);
    if (found == list.end())
        return false;
    list.erase(found);
    return true;
}

} // namespace

// Only records the acquisition, once per bitmap. leaveNativeCall() unlocks whatever is still
// listed, so a bitmap released in time must be taken off with releaseBitmap().
bool ExtensionContext::acquireBitmap(ScriptValue bitmap)
{
    if (std::find(m_acquiredBitmaps.begin(), m_acquiredBitmaps.end(), bitmap) != m_acquiredBitmaps.end())
        return false;
    m_acquiredBitmaps.push_back(bitmap);
    return true;
}

bool ExtensionContext::releaseBitmap(ScriptValue bitmap)
{
    return take(m_acquiredBitmaps, bitmap);
}

// Unlike bitmaps, entries here outlast the call: until releaseByteArray() removes them, each later
// call() that reaches its function also ends in the open-acquisitions error.
bool ExtensionContext::acquireByteArray(ScriptValue bytes)
{
    if (std::find(m_acquiredByteArrays.begin(), m_acquiredByteArrays.end(), bytes) != m_acquiredByteArrays.end())
        return false;
    m_acquiredByteArrays.push_back(bytes);
    return true;
}

bool ExtensionContext::releaseByteArray(ScriptValue bytes)
{
    return take(m_acquiredByteArrays, bytes);
}

} // namespace player::extensions

// --- Status events, from any thread

using player::extensions::NativeContext;

extern "C" NXEResult NXEDispatchStatusEventAsync(NXEContext ctx, const uint8_t* code, const uint8_t* level)
{
    if (!ctx || !code || !level)
        return NXE_INVALID_ARGUMENT;
    std::shared_ptr<NativeContext> native;
    {
        std::lock_guard<std::mutex> lock(player::extensions::s_liveLock);
        // The pointer serves only as a search key and is not dereferenced, so a handle whose
        // context is gone is answered with an error.
        auto found = player::extensions::liveContexts().find(static_cast<NativeContext*>(ctx));
        if (found != player::extensions::liveContexts().end())
            native = found->second.lock();
        if (!native || native->disposed || !native->post)
            return NXE_INVALID_ARGUMENT;
    }
    // Copied because the caller's buffers need not last beyond this function, while the task may
    // run much later.
    std::string codeText = reinterpret_cast<const char*>(code);
    std::string levelText = reinterpret_cast<const char*>(level);
    // Delivered on the main thread, and only to a context that is still live by then.
    native->post([native, codeText, levelText] {
        if (!native->disposed)
            native->values->dispatchStatusEvent(native->scriptObject, codeText, levelText);
    });
    // Means the event was posted, not that it was delivered.
    return NXE_OK;
}

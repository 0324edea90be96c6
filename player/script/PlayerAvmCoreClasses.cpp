#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerAvmCoreParts.h"

#include "player/library/net/SharedObjectNatives.h"
#include "shared/messages/PlayerErrors.h"
#include "shared/messages/PlayerMessageText.h"
#include "player/script/NativeEvents.h"
#include "player/script/PlayerSerialization.h"
#include "player/workers/PlayerWorkers.h"

#include "api/display/EventSystem.h"
#include "api/display/MovieClipFrames.h"
#include "api/display/DisplayNodes.h"
#include "api/display/DisplayTree.h"
#include "movie/ScriptPlayer.h"
#include "movie/ScriptThread.h"
#include "movie/display/DisplayPlayer.h"
#include "movie/display/SObject.h"
#include "player/script/PlayerCodeContext.h"
#include "player/core/PlayerTelemetry.h"
#include "player/security/PolicyFileLoads.h"
#include "player/script/PlayerDebuggerGlue.h"
#include "player/script/ScriptLoaders.h"
#include "player/security/SecurityContext.h"
#include "player/script/TimelineObjects.h"
#include "player/library/input/InputEventFields.h"

#include "abc/playerlib.h"
#include "gc/GC.h"
#include "gc/GCHeap.h"
#include "player/globals/CTGlobals.h"
#include "player/core/PlayerPlatform.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/ErrorCodes.h"
#include "vm/core/Exception.h"
#include "vm/core/QualifiedName.h"
#include "vm/core/MethodEnv.h"
#include "vm/core/Multiname.h"
#include "vm/core/Namespace.h"
#include "vm/core/PoolObject.h"
#include "vm/core/PrintWriter.h"
#include "vm/core/StackString.h"
#include "vm/core/String.h"
#include "vm/exec/AbcFault.h"
#include "vm/exec/execution/ExecutionManager.h"
#include "vm/exec/loading/AbcEnv.h"
#include "vm/exec/loading/CompiledAbcBinder.h"
#include "vm/exec/loading/Domain.h"
#include "vm/exec/types/TraitsResolver.h"
#include "vm/core/VTable.h"
#include "vm/library/Errors/ErrorNatives.h"

#include <pthread.h>

#include <algorithm>
#include <csetjmp>
#include <new>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace player {

using pondrak::Atom;
using pondrak::embed::Report;
using pondrak::embed::Status;

namespace {

constexpr size_t kStubLength = 24;
constexpr size_t kDigestLength = 20;

bool isStub(const uint8_t* bytes, size_t length)
{
    return length == kStubLength && (bytes[0] | bytes[1] | bytes[2] | bytes[3]) == 0;
}

} // namespace

void PlayerAvmCore::registerCompiledBlock(const uint8_t* stub, size_t stubLength, const uint8_t* bytes, size_t length)
{
    if (isStub(stub, stubLength))
        m_compiledBlocks[std::string(reinterpret_cast<const char*>(stub) + 4, kDigestLength)] = { bytes, length };
}

void PlayerAvmCore::registerCompiledLibrary(const pondrak::embed::LibraryBlock& library)
{
    if (library.descriptor)
        m_compiledLibraries[std::string(reinterpret_cast<const char*>(library.descriptor->digest), kDigestLength)]
            = library;
}

void PlayerAvmCore::handleBytecodeBlock(movie::ScriptPlayer& movie, const uint8_t* block, int32_t length, bool runNow)
{
    if (length < 0)
        return;
    auto library = isStub(block, size_t(length))
        ? m_compiledLibraries.find(std::string(reinterpret_cast<const char*>(block) + 4, kDigestLength))
        : m_compiledLibraries.end();
    if (library != m_compiledLibraries.end() && !m_extensionLibraryMovies.count(&movie)) {
        const pondrak::CompiledAbcDescriptor* descriptor = library->second.descriptor;
        size_t id = 0;
        Report loaded = loadBlockIn(&scopeOf(movie), descriptor->abcData, size_t(descriptor->abcLength), id,
            &library->second);
        if (!loaded.completed()) {
            traceLine(loaded.message.c_str());
            return;
        }
        if (runNow)
            queueScriptInit(id);
        return;
    }
    auto found = isStub(block, size_t(length))
        ? m_compiledBlocks.find(std::string(reinterpret_cast<const char*>(block) + 4, kDigestLength))
        : m_compiledBlocks.end();
    if (found == m_compiledBlocks.end()) {
        // A block that names no program compiled into the player: the movie's classes from it
        // do not exist, and the movie gets the verifier's error as uncaught.
        runNative([this] { throwFormattedError(pondrak::BuiltinClassId::VerifyError, pondrak::kCorruptAbcError, {}); });
        return;
    }
    if (m_extensionLibraryMovies.count(&movie)) {
        m_extensionLibraries.push_back({ found->second, false });
        return;
    }
    size_t id = 0;
    Report loaded = loadBlockIn(&scopeOf(movie), found->second.first, found->second.second, id);
    if (!loaded.completed()) {
        traceLine(loaded.message.c_str());
        return;
    }
    if (runNow)
        queueScriptInit(id);
}

void PlayerAvmCore::loadExtensionLibraries(movie::ScriptPlayer& movie)
{
    if (m_extensionLibraryMovies.count(&movie))
        return;
    for (ExtensionLibrary& library : m_extensionLibraries) {
        if (library.loaded)
            continue;
        library.loaded = true;
        size_t id = 0;
        Report loaded = loadBlockIn(&scopeOf(movie), library.program.first, library.program.second, id);
        if (!loaded.completed()) {
            traceLine(loaded.message.c_str());
            continue;
        }
        queueScriptInit(id);
    }
}

size_t PlayerAvmCore::pendingExtensionLibraries() const
{
    size_t pending = 0;
    for (const ExtensionLibrary& library : m_extensionLibraries)
        pending += library.loaded ? 0 : 1;
    return pending;
}

namespace {

// The characters a script class may be bound to: shapes, bitmaps, buttons, fonts, texts, sounds,
// sprites, morph shapes, edit texts, video streams, bitmap wrappers and binary data.
bool isBindable(movie::CharacterType type)
{
    int32_t value = static_cast<int32_t>(type);
    return (value >= 0 && value <= 7) || value == 9 || value == 10 || value == 12 || value == 13;
}

} // namespace

bool PlayerAvmCore::bindSymbolClass(movie::ScriptPlayer& movie, movie::SCharacter* character, const char* className)
{
    if (character && !isBindable(character->type)) {
        m_player.setTerminating();
        std::string url = movie.requestUrl();
        runNative([this, &url] {
            throwFormattedError(pondrak::BuiltinClassId::Error, player::kInvalidMovieDataError, { internStringLatin1(url.c_str()) });
        });
        return false;
    }
    // A class the movie's blocks do not define is a ReferenceError, and the symbol stays
    // unlinked. The class itself is made (its script initialised) when the first clip of its
    // symbol is constructed, and a main-timeline class is checked against Sprite then (2023).
    if (!scriptDefining(className)) {
        runNative([this, className] {
            throwFormattedError(pondrak::BuiltinClassId::ReferenceError, pondrak::kUndefinedVariableError,
                { internStringLatin1(className) });
        });
        return false;
    }
    movie.setSymbolClass(className, character);
    m_symbolClassNames[{ &movie, character }] = className;
    return true;
}

namespace {

// The domains' lookup caches keep a looked-up name as their key, so the strings of a name the
// player looks up must outlive every block: they are kept once for the process.
std::string_view lastingName(const std::string& text)
{
    static std::mutex lock;
    static std::unordered_set<std::string> names;
    std::lock_guard<std::mutex> hold(lock);
    return *names.insert(text).first;
}

// "package.Name" as its package and local name.
struct ClassName {
    std::string package;
    std::string local;

    explicit ClassName(const std::string& qualifiedName)
    {
        size_t dot = qualifiedName.rfind('.');
        package = dot == std::string::npos ? std::string() : qualifiedName.substr(0, dot);
        local = dot == std::string::npos ? qualifiedName : qualifiedName.substr(dot + 1);
    }
    pondrak::QualifiedName qualified() const
    {
        return pondrak::QualifiedName { lastingName(local),
            pondrak::NamespaceKey { pondrak::NamespaceKind::Public, lastingName(package) } };
    }
};

} // namespace

pondrak::ScriptEnv* PlayerAvmCore::scriptDefining(const std::string& qualifiedName)
{
    ClassName className(qualifiedName);
    for (const std::unique_ptr<Block>& loaded : m_blocks) {
        pondrak::MethodEnv* definer = loaded->abcEnv
            ? loader().domainMgr().findScriptEnv(loaded->abcEnv.get(), className.qualified())
            : nullptr;
        if (pondrak::ScriptEnv* script = definer ? definer->asScriptEnv() : nullptr)
            return script;
    }
    return nullptr;
}

pondrak::ClassClosure* PlayerAvmCore::findMovieClass(const std::string& qualifiedName)
{
    pondrak::ScriptEnv* script = scriptDefining(qualifiedName);
    if (!script)
        return nullptr;
    ClassName className(qualifiedName);
    pondrak::Multiname multiname(
        internNamespace(newNamespaceFromURI(internStringLatin1(className.package.c_str()), pondrak::Namespace::Public)),
        internStringLatin1(className.local.c_str()));
    return classOfScript(script, multiname);
}

// Running the defining script's initializer may throw: what it throws is reported.
pondrak::ClassClosure* PlayerAvmCore::classOfScript(pondrak::ScriptEnv* script, const pondrak::Multiname& name)
{
    Atom volatile value = pondrak::undefinedAtom;
    Report report;
    runGuarded(report, [&] {
        pondrak::ScriptObject* global = script->initGlobal();
        pondrak::Toplevel* toplevel = script->toplevel();
        value = toplevel->getProperty(global->toAtom(), name, toplevel->vtableOf(global->toAtom()));
    });
    pondrak::ScriptObject* object = api::display::objectOfAtom(value);
    return object ? dynamic_cast<pondrak::ClassClosure*>(object) : nullptr;
}

pondrak::ClassClosure* PlayerAvmCore::timelineClass(const movie::SObject& node, std::string* name)
{
    movie::SCharacter* character = node.character();
    if (!character)
        return nullptr;
    bool root = character->type == movie::CharacterType::TimelineRoot;
    const movie::ScriptPlayer* movie = root ? (node.thread() ? node.thread()->movie() : nullptr) : character->owner;
    auto linked = m_symbolClassNames.find({ movie, root ? nullptr : character });
    if (linked != m_symbolClassNames.end()) {
        if (name)
            *name = linked->second;
        if (pondrak::ClassClosure* cls = findMovieClass(linked->second))
            return cls;
    }
    api::display::ApiClass defaultClass = api::display::ApiClass::Count;
    const char* defaultName = nullptr;
    switch (character->type) {
    case movie::CharacterType::Shape:
        defaultClass = api::display::ApiClass::Shape;
        defaultName = "glimt.display.Shape";
        break;
    case movie::CharacterType::Button:
        defaultClass = api::display::ApiClass::SimpleButton;
        defaultName = "glimt.display.SimpleButton";
        break;
    case movie::CharacterType::Text:
        defaultClass = api::display::ApiClass::StaticText;
        defaultName = "glimt.text.StaticText";
        break;
    case movie::CharacterType::EditText:
        defaultClass = api::display::ApiClass::TextField;
        defaultName = "glimt.text.TextField";
        break;
    case movie::CharacterType::Sprite:
    case movie::CharacterType::MovieRoot:
    case movie::CharacterType::TimelineRoot:
        defaultClass = api::display::ApiClass::MovieClip;
        defaultName = "glimt.display.MovieClip";
        break;
    case movie::CharacterType::MorphShape:
        defaultClass = api::display::ApiClass::MorphShape;
        defaultName = "glimt.display.MorphShape";
        break;
    case movie::CharacterType::Bitmap:
    case movie::CharacterType::BitmapWrapper:
        defaultClass = api::display::ApiClass::Bitmap;
        defaultName = "glimt.display.Bitmap";
        break;
    case movie::CharacterType::VideoStream:
        defaultClass = api::display::ApiClass::Video;
        defaultName = "glimt.media.Video";
        break;
    default:
        return nullptr;
    }
    if (name)
        *name = defaultName;
    return m_events->apiClass(defaultClass, toplevelOfMovieCode(movie));
}

pondrak::ClassClosure* PlayerAvmCore::mainTimelineClass(const movie::ScriptPlayer& movie)
{
    auto linked = m_symbolClassNames.find({ &movie, nullptr });
    if (linked != m_symbolClassNames.end()) {
        if (pondrak::ClassClosure* cls = findMovieClass(linked->second))
            return cls;
    }
    return m_events->apiClass(api::display::ApiClass::MovieClip, toplevelOfMovieCode(&movie));
}

void PlayerAvmCore::attachDisplayPlayer(movie::DisplayPlayer* display)
{
    m_timelineObjects.reset();
    setRenderTelemetry(nullptr);
    m_events->displayNodes().usePlayer(display);
    if (display && m_telemetryAttached)
        setRenderTelemetry(m_player.telemetry()->renderTelemetry());
    if (display)
        m_timelineObjects = std::make_unique<TimelineObjects>(*this, *display);
}

void PlayerAvmCore::setRenderTelemetry(glimt::render::RenderTelemetry* telemetry)
{
    if (!m_events)
        return;
    // Only what this player's telemetry gave is taken away.
    movie::DisplayPlayer& display = m_events->displayNodes().player();
    PlayerTelemetry* own = m_player.telemetry();
    if (telemetry || (own && display.renderTelemetry() == own->renderTelemetry()))
        display.setRenderTelemetry(telemetry);
}

movie::SCharacter* PlayerAvmCore::findSymbolCharacter(movie::ScriptPlayer& movie, const char* className)
{
    return movie.symbolClassCharacter(className);
}

std::string PlayerAvmCore::symbolClassName(const pondrak::Traits* traits)
{
    if (!traits)
        return {};
    std::string name = traits->name() ? utf8(traits->name()) : std::string(traits->qualifiedName.name);
    std::string uri;
    if (traits->name())
        uri = traits->ns() && traits->ns()->uri() ? utf8(traits->ns()->uri()) : std::string();
    else
        uri = std::string(traits->qualifiedName.ns.uri);
    return uri.empty() ? name : uri + "." + name;
}

std::pair<const movie::ScriptPlayer*, movie::SCharacter*> PlayerAvmCore::symbolOfClass(const std::string& className) const
{
    // Classes are named with a dot or with "::" between package and name.
    std::string colons = className;
    size_t dot = colons.rfind('.');
    if (dot != std::string::npos)
        colons.replace(dot, 1, "::");
    for (const auto& [key, name] : m_symbolClassNames) {
        if (key.second && (name == className || name == colons))
            return { key.first, const_cast<movie::SCharacter*>(key.second) };
    }
    return { nullptr, nullptr };
}

void PlayerAvmCore::queueScriptInit(size_t id)
{
    if (id < m_blocks.size() && m_blocks[id]->scripts.entryPoint)
        m_queuedScriptInits.push_back(id);
}

void PlayerAvmCore::runQueuedScriptInits()
{
    std::vector<size_t> queued = std::move(m_queuedScriptInits);
    m_queuedScriptInits.clear();
    m_player.enter([&] {
        ScriptTimeoutScope timeout(*this);
        for (size_t id : queued) {
            pondrak::ScriptEnv* script = m_blocks[id]->scripts.entryPoint->asScriptEnv();
            if (!script->global())
                initScriptGuarded(script);
        }
    });
}

void PlayerAvmCore::initScriptGuarded(pondrak::ScriptEnv* script)
{
    auto* context = dynamic_cast<PlayerCodeContext*>(script->codeContext());
    const movie::ScriptPlayer* outer = std::exchange(m_entryMovie, context ? context->movie() : nullptr);
    Report report;
    runGuarded(report, [script] { script->initGlobal(); });
    m_entryMovie = outer;
}

pondrak::ScriptObject* PlayerAvmCore::blockGlobal(size_t id)
{
    Report report;
    Block* loaded = block(id, report);
    return loaded ? loaded->scripts.entryPoint->asScriptEnv()->initGlobal() : nullptr;
}

Report PlayerAvmCore::callFunction(size_t id, const char* packageName, const char* functionName)
{
    Report report;
    Block* loaded = block(id, report);
    if (!loaded)
        return report;
    m_player.enter([&] {
        pondrak::ScriptEnv* script = loaded->scripts.entryPoint->asScriptEnv();
        pondrak::String* volatile text = nullptr;
        bool volatile found = true;
        runScript(report, [&] {
            pondrak::Namespace* package
                = internNamespace(newNamespaceFromURI(internStringLatin1(packageName), pondrak::Namespace::Public));
            pondrak::Multiname name(package, internStringLatin1(functionName));
            pondrak::VTable* vtable = script->vtable();
            pondrak::Binding binding = m_toplevel->getBindingForCall(vtable->traits(), name);
            if (binding.kind() != pondrak::BindingKind::Method) {
                found = false;
                return;
            }
            Atom argv[] = { script->initGlobal()->toAtom() };
            text = atomToString(vtable->methodEnv(binding.index())->invoke(0, argv));
        });
        if (!found) {
            report.status = Status::NotFound;
            report.message = std::string("the block has no function ") + functionName;
        } else if (report.completed() && text) {
            report.result = utf8(text);
        }
    });
    return report;
}

} // namespace player

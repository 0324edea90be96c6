// The native half of Context3D: argument checks in their fixed order, enumeration lookups,
// the disposal rules, the resources it creates, and the read-back into bitmap data.
#include "player/library/display3D/Context3DObjects.h"

#include "api/display/BitmapDataObject.h"
#include "api/display/EventSystem.h"
#include "api/display/Matrix3DObject.h"
#include "bitmap/Canvas.h"
#include "gpu3d/engine/NullContext3D.h"
#include "gpu3d/gles/GLESContext3D.h"
#include "player/core/CorePlayer.h"
#include "player/library/display3D/Context3DCapture.h"
#include "player/library/display3D/Display3DArguments.h"
#include "player/library/display3D/Stage3DObject.h"
#include "player/library/loader/LoaderCompiled.h"
#include "shared/messages/PlayerErrors.h"
#include "player/script/LoadEvents.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerToplevel.h"
#include "player/view/View.h"
#include "vm/core/ErrorCodes.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/library/ByteArray/ByteArrayNatives.h"
#include "vm/library/Serialization/NativeInstance.h"
#include "vm/library/Vector/VectorNatives.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace player {

using glimt::gpu3d::Context3DBase;
using glimt::gpu3d::Resource3D;
namespace gpu3d = glimt::gpu3d;

namespace {

// makeObject raises this flag around its construct call and isMakingDisplay3DObject reads it, so
// code that runs during the construction can tell a native creation from a script's own "new". It
// is kept per thread, so a construction on one thread does not show on another.
thread_local bool t_makingDisplay3DObject = false;

// The search through lookup gets no table length, so the entry with the null name has to stay last
// here and in the tables below. The numbers go to the engine as they stand: the value counts, not
// the position.
constexpr EnumEntry kFillModes[] = { { "wireframe", 2 }, { "solid", 1 }, { nullptr, 0 } };
// "rgba" and "bytes4" share the value 65, so past the lookup the engine and the capture record
// cannot tell which of the two names the script used.
constexpr EnumEntry kStreamFormats[] = { { "float1", 16 }, { "float2", 32 }, { "float3", 48 }, { "float4", 64 },
    { "rgba", 65 }, { "bytes4", 65 }, { nullptr, 0 } };
constexpr EnumEntry kProgramTypes[] = { { "vertex", 0 }, { "fragment", 1 }, { nullptr, 0 } };
constexpr EnumEntry kBufferUsages[] = { { "staticDraw", 0 }, { "dynamicDraw", 1 }, { nullptr, 0 } };
// The values do not follow the order of the entries. They index the engine's format description
// through textureFormatInfo, which supplies the minimum profile and whether the format can be
// rendered to, so a changed number changes those checks too.
constexpr EnumEntry kTextureFormats[] = { { "bgra", 1 }, { "compressed", 6 }, { "compressedAlpha", 8 },
    { "bgrPacked565", 9 }, { "bgraPacked4444", 10 }, { "rgbaHalfFloat", 2 }, { "rgFloat", 3 }, { "rgbaFloat", 4 },
    { "rFloat", 5 }, { "rgHalfFloat", 7 }, { "bgraSRGB", 11 }, { "compressedSRGB", 12 }, { "compressedAlphaSRGB", 13 },
    { "compressedYCoCgAlpha", 14 }, { "compressedYCoCgAlphaSRGB", 15 }, { nullptr, 0 } };
// Shared by setCulling and setStencilActions; a changed value affects both.
constexpr EnumEntry kTriangleFaces[] = { { "none", 0 }, { "front", 1 }, { "back", 2 }, { "frontAndBack", 3 },
    { nullptr, 0 } };
// Shared by the depth test and the stencil test.
constexpr EnumEntry kCompareModes[] = { { "always", 0 }, { "never", 1 }, { "less", 2 }, { "lessEqual", 3 },
    { "equal", 4 }, { "greaterEqual", 5 }, { "greater", 6 }, { "notEqual", 7 }, { nullptr, 0 } };
constexpr EnumEntry kStencilActions[] = { { "keep", 0 }, { "zero", 1 }, { "incrementSaturate", 2 },
    { "decrementSaturate", 3 }, { "invert", 4 }, { "incrementWrap", 5 }, { "decrementWrap", 6 }, { "set", 7 },
    { nullptr, 0 } };
constexpr EnumEntry kWrapModes[] = { { "repeat", 1 }, { "clamp", 0 }, { "clamp_u_repeat_v", 2 },
    { "repeat_u_clamp_v", 3 }, { nullptr, 0 } };
constexpr EnumEntry kFilters[] = { { "nearest", 0 }, { "linear", 1 }, { "anisotropic2x", 2 }, { "anisotropic4x", 3 },
    { "anisotropic8x", 4 }, { "anisotropic16x", 5 }, { nullptr, 0 } };
constexpr EnumEntry kMipFilters[] = { { "mipnone", 0 }, { "mipnearest", 1 }, { "miplinear", 2 }, { nullptr, 0 } };
constexpr EnumEntry kBlendFactors[] = { { "zero", 0 }, { "one", 1 }, { "sourceColor", 2 }, { "sourceAlpha", 3 },
    { "oneMinusSourceAlpha", 4 }, { "oneMinusSourceColor", 5 }, { "destinationColor", 6 }, { "destinationAlpha", 7 },
    { "oneMinusDestinationAlpha", 8 }, { "oneMinusDestinationColor", 9 }, { nullptr, 0 } };

// Indexed by the engine's profile number, so the order has to follow the engine's profile
// enumeration up to ProfileEnhanced: profile 1 reads as "baseline", profile 4 as "standard".
const char* const kProfileNames[] = { "baselineConstrained", "baseline", "baselineExtended", "standardConstrained",
    "standard", "standardExtended", "enhanced" };
// Runs parallel to kProfileNames: profile 3 is "standardConstrained" there and " (Standard
// Constrained)" here. The leading space belongs to the text, as get_driverInfo appends the suffix
// directly to the driver's own text.
const char* const kProfileSuffixes[] = { " (Baseline Constrained)", "", " (Baseline Extended)",
    " (Standard Constrained)", " (Standard)", " (Standard Extended)", " (Enhanced)" };

// Versions of the running content from which some refusals change.
constexpr uint32_t kRangeErrorsVersion = 30;
// Content below this version gets no anti-aliasing on a texture target, whatever it asks for.
constexpr uint32_t kRenderTargetAntiAliasVersion = 36;
// Content below this version has its source rectangle and destination point checked by
// drawToBitmapData, but the copy then runs from corner to corner.
constexpr uint32_t kReadBackRectangleVersion = 61;

// Index counts from this one on are too many for one buffer.
constexpr int32_t kIndexLimit = 0xF0000;
// Compared with >=, so 65535 vertices are the most one buffer takes.
constexpr int32_t kVertexLimit = 65536;
// Compared with >, unlike the vertex limit, so 64 words (256 bytes) per vertex are still allowed.
constexpr int32_t kWordsPerVertexLimit = 64;
// A fixed limit that is itself allowed, where the flat and rectangle textures ask the engine for
// its maximum size.
constexpr int32_t kCubeSizeLimit = 1024;

// The cast is unchecked: it relies on the objects here living in a core that is a PlayerAvmCore.
PlayerAvmCore& playerCoreOf(const pondrak::ScriptObject* object, pondrak::AvmCore* core)
{
    (void)object;
    return *static_cast<PlayerAvmCore*>(core);
}

// Reads a public property by name, as a script would, and converts it to a number. The object need
// not be of a particular native class, and callers have to be ready for NaN and infinite results.
double numberOf(PlayerAvmCore& core, pondrak::ScriptObject* object, const char* name)
{
    return core.atomToNumber(core.toplevel()->getPublicProperty(object->toAtom(), core.internConstantStringLatin1(name)));
}

// Makes the text for a number that an error message shows, such as a size limit.
pondrak::String* decimal(PlayerAvmCore& core, int64_t value)
{
    return core.internStringLatin1(std::to_string(value).c_str());
}

// Creates the script object behind a native class by constructing its class closure without
// arguments. The final cast is unchecked, so Object must be the native type that belongs to cls.
// The result has no engine resource yet; the caller attaches one.
template <typename Object> Object* makeObject(PlayerAvmCore& core, api::display::ApiClass cls)
{
    pondrak::ClassClosure* closure = core.events().apiClass(cls);
    // Slot 0 is the receiver, which the argument count of 0 passed to construct does not include.
    pondrak::Atom argv[1] = { closure->toAtom() };
    t_makingDisplay3DObject = true;
    pondrak::Atom made = closure->construct(0, argv);
    t_makingDisplay3DObject = false;
    return static_cast<Object*>(static_cast<pondrak::ScriptObject*>(pondrak::atomPointer(made)));
}

} // namespace

bool isMakingDisplay3DObject()
{
    return t_makingDisplay3DObject;
}

// The new context has no engine, so checkLive and mayExecute treat it like a disposed one until
// attachEngine has been called.
Context3DObject* makeContext3DObject(PlayerAvmCore& core)
{
    return makeObject<Context3DObject>(core, api::display::ApiClass::Context3D);
}

// --- Context3DErrorRecord

void Context3DErrorRecord::keep(gpu3d::Context3DErrorClass errorClass, int32_t id, const std::string& message)
{
    // The first error wins. A nonzero id marks the record as taken, and later errors are dropped
    // until raise or clear empties it, so the script hears the first cause and not what followed
    // from it.
    if (m_id)
        return;
    m_id = id;
    m_class = errorClass;
    // A long message is cut to leave room for the terminating zero in the fixed buffer.
    size_t length = std::min(message.size(), sizeof(m_message) - 1);
    std::memcpy(m_message, message.data(), length);
    m_message[length] = 0;
}

// Despite the name, nothing is thrown here. The engine reports into the record while it works, and
// the script error is thrown by raise once the engine call has returned, so the engine is not left
// in the middle of a call.
void Context3DErrorRecord::throwContext3DError(gpu3d::Context3DErrorClass errorClass, int32_t id, const std::string& message)
{
    keep(errorClass, id, message);
}

// Works like throwContext3DError, with the class fixed to Error.
void Context3DErrorRecord::throwQelnError(int32_t id, const std::string& message)
{
    keep(gpu3d::Context3DErrorClass::Error, id, message);
}

// Turns the kept error into a script error, or does nothing when the record is empty. Callers
// clear the record, pass it to an engine call and then call raise; code after raise runs only if
// no error was kept.
void Context3DErrorRecord::raise(PlayerAvmCore& core)
{
    if (!m_id)
        return;
    int32_t id = m_id;
    // The record is emptied before the throw, because control does not come back here afterwards.
    m_id = 0;
    pondrak::String* text = nullptr;
    // With a debugger core the engine's detailed message is shown: id 1234 with message "abc"
    // gives "Error #1234: abc". Otherwise the text comes from the message table by number. The
    // std::string ends with this block, before the throw, which would not run its destructor.
    if (core.debugger() && m_message[0]) {
        std::string line = "Error #" + std::to_string(id) + ": " + m_message;
        text = core.internStringLatin1(line.c_str());
    } else {
        text = core.getErrorMessage(id);
    }
    // The VM's own numbers (no player text) take the class the VM gives them, unless the
    // engine asked for a RangeError.
    pondrak::BuiltinClassId cls = pondrak::BuiltinClassId::Error;
    if (m_class == gpu3d::Context3DErrorClass::RangeError)
        cls = pondrak::BuiltinClassId::RangeError;
    else if (!m_message[0])
        cls = pondrak::Toplevel::errorClassOfNumber(id);
    // Slot 0 is the receiver, so the count of 2 below covers the text and the id.
    pondrak::Atom argv[] = { pondrak::nullObjectAtom, text->toAtom(), pondrak::AvmCore::intToAtom(id) };
    core.throwAtom(core.toplevel()->builtinClass(cls)->construct(2, argv));
}

// --- Context3D

pondrak::ClassClosure* Context3DClass::createClassClosure(pondrak::VTable* cvtable)
{
    return pondrak::newClassOfNativeInstances<Context3DClass, Context3DObject>(cvtable);
}

Context3DObject::Context3DObject(pondrak::Traits* traits, pondrak::ScriptObject* prototype)
    : PlainObject(traits, prototype)
{
}

Context3DObject::~Context3DObject() = default;

PlayerAvmCore& Context3DObject::playerCore() const
{
    return playerCoreOf(this, core());
}

// The context takes over the engine. The owner is told later when the back buffer is configured, a
// frame is presented or the context is disposed; a context without an owner skips those steps.
void Context3DObject::attachEngine(std::unique_ptr<Context3DBase> engine, Stage3DObject* owner)
{
    m_engine = std::move(engine);
    m_owner = owner;
}

// Keeps a texture whose upload has ended until deliverTextureOutcomes sends its event. The GC root
// holds the texture even if the script has dropped it meanwhile. A disposed context takes no more
// outcomes.
void Context3DObject::queueTextureOutcome(TextureBase3DObject* texture)
{
    if (m_disposed)
        return;
    // The root sits in its own allocation, so growing the list moves the pointers and leaves the
    // roots in place.
    auto held = std::make_unique<grumel::GCRootedMember<TextureBase3DObject>>(grumel::collectorOf(this));
    *held = texture;
    m_textureOutcomes.push_back(std::move(held));
}

// Each outcome is dispatched in an entry of its own, so that a listener's error stops only its
// own dispatch; the list is taken first, as listeners may start more uploads.
void Context3DObject::deliverTextureOutcomes()
{
    if (m_textureOutcomes.empty())
        return;
    std::vector<std::unique_ptr<grumel::GCRootedMember<TextureBase3DObject>>> outcomes;
    outcomes.swap(m_textureOutcomes);
    PlayerAvmCore& core = playerCore();
    // A listener that disposes the context does not end this loop: dispose clears
    // m_textureOutcomes, while the entries being delivered belong to the local list.
    for (const auto& held : outcomes) {
        TextureBase3DObject* texture = held->get();
        int32_t state = texture->completionState();
        // A stream's texture hears how the pictures are made before it hears of the picture.
        if (auto* video = dynamic_cast<TextureVideo3DObject*>(texture))
            video->deliverRenderState();
        // State 1 is a finished upload. The other states fall through to the error event below.
        if (state == 1) {
            core.runNative([&] {
                core.events().dispatchSimpleEvent(texture, core.internConstantStringLatin1("textureReady"), false, false);
            });
            continue;
        }
        // State 7 is reported as invalid bitmap data, any other failed state as a failed upload.
        int32_t error = state == 7 ? int32_t(pondrak::kInvalidBitmapDataError) : int32_t(kTextureUploadFailedError);
        // The callback fills in the constructor arguments that follow the event's usual ones, text
        // first and then number, and returns how many it filled.
        dispatchNewLoadEvent(core, texture, api::display::ApiClass::ErrorEvent, "error", [&](pondrak::Atom* arguments) {
            arguments[0] = core.getErrorMessage(error)->toAtom();
            arguments[1] = pondrak::AvmCore::intToAtom(error);
            return 2;
        });
    }
}

void Context3DObject::throwDisposed()
{
    playerCore().toplevel()->throwError(kContext3DDisposedError);
}

void Context3DObject::checkLive()
{
    if (m_disposed || !m_engine)
        throwDisposed();
}

// The lenient guard for clear, the draw calls and present. On a dead context it throws when error
// checking is on; with checking off it returns false and the caller drops the call silently.
bool Context3DObject::mayExecute()
{
    if (!m_disposed && m_engine)
        return true;
    if (m_enableErrorChecking)
        throwDisposed();
    return false;
}

// The parameter string is the name of the argument as the script knows it and goes along with the
// table for the error report.
int32_t Context3DObject::lookup(const EnumEntry* table, const char* parameter, pondrak::String* text)
{
    return PlayerToplevel(playerCore()).lookupEnumArgument(table, parameter, text);
}

// Called after the engine has refused a clear or a draw and error checking is on. The refusal
// itself is a bare false, so the state is validated again, this time with the error record, to
// find the reason and throw it.
void Context3DObject::reportRefusal()
{
    m_errors.clear();
    bool valid = m_engine->validateDraw(m_engine->mutableState(), &m_errors);
    m_errors.raise(playerCore());
    // If the state itself is valid, the refusal had some other cause and the general error is
    // thrown.
    if (valid)
        playerCore().toplevel()->throwError(kStage3DOperationFailedError);
}

// Counts a resource against the engine's limits before it is created. Callers do this before
// makeObject, so a refused request leaves no script object behind. Pending commands are finished
// first, so the engine judges the request with no earlier work outstanding.
void Context3DObject::reserve(uint32_t kind, uint64_t bytes)
{
    m_engine->finishPendingCommands();
    if (!m_engine->reserveResource(kind, bytes))
        playerCore().toplevel()->throwError(kResourceLimitExceededError);
}

// The text is built once and cached. m_driverInfoState says what the cache holds: 1 the text of a
// live engine, 2 the word "Disposed". A change between the two rebuilds it; a change of render
// mode after the first read does not.
pondrak::String* Context3DObject::get_driverInfo()
{
    PlayerAvmCore& core = playerCore();
    if (m_disposed || !m_engine) {
        if (m_driverInfoState != 2) {
            m_driverInfoState = 2;
            m_driverInfoCache = core.internConstantStringLatin1("Disposed");
        }
        return m_driverInfoCache;
    }
    // State 2 does not count here: a context that was asked before its engine was attached has
    // "Disposed" in the cache and builds the real text on the next read.
    if (m_driverInfoState == 1)
        return m_driverInfoCache;
    m_driverInfoState = 1;
    std::string text = m_engine->driverInfo();
    const std::vector<View*>& views = core.corePlayer().views();
    // The suffix needs a context that belongs to a Stage3D and at least one view, whose render
    // mode decides it. Automatic and CPU modes give " (Embedded)"; in other modes profile 4 gives
    // " (Standard)".
    if (m_owner && !views.empty()) {
        uint32_t mode = views.front()->renderMode();
        int32_t profile = m_engine->profile();
        if (mode == RenderAuto || mode == RenderCpu)
            text += " (Embedded)";
        else if (profile >= 0 && profile <= gpu3d::ProfileEnhanced)
            text += kProfileSuffixes[profile];
    }
    m_driverInfoCache = core.internStringLatin1(text.c_str());
    return m_driverInfoCache;
}

bool Context3DObject::get_enableErrorChecking()
{
    return m_enableErrorChecking;
}

// Takes effect from the next call. With checking off, refused clears and draws and calls on a
// disposed context are ignored instead of thrown; the errors raised by the state setters do not
// depend on it.
void Context3DObject::set_enableErrorChecking(bool toggle)
{
    m_enableErrorChecking = toggle;
}

// After dispose the answer comes from the replacement engine; the 0 here is for a context that has
// no engine yet.
double Context3DObject::get_totalGPUMemory()
{
    return m_engine ? m_engine->totalGPUMemory() : 0;
}

pondrak::String* Context3DObject::get_profile()
{
    // -1 stands for a missing engine and, like a number beyond the name table, makes the result
    // null.
    int32_t profile = m_engine ? m_engine->profile() : -1;
    if (profile < 0 || profile > gpu3d::ProfileEnhanced)
        return nullptr;
    return playerCore().internConstantStringLatin1(kProfileNames[profile]);
}

// The size is 0 until a configuration has succeeded and again after dispose. drawToBitmapData
// relies on this to leave early when there is no back buffer to read.
int32_t Context3DObject::get_backBufferWidth()
{
    return m_backBufferConfigured && !m_disposed && m_engine ? int32_t(m_engine->backBufferWidth()) : 0;
}

int32_t Context3DObject::get_backBufferHeight()
{
    return m_backBufferConfigured && !m_disposed && m_engine ? int32_t(m_engine->backBufferHeight()) : 0;
}

// Unlike the current size, the maximum can be read before the back buffer is configured.
int32_t Context3DObject::get_maxBackBufferWidth()
{
    return m_engine ? int32_t(m_engine->getMaxBackBufferWidth()) : 0;
}

int32_t Context3DObject::get_maxBackBufferHeight()
{
    return m_engine ? int32_t(m_engine->getMaxBackBufferHeight()) : 0;
}

// A maximum below the configured size never takes effect.
void Context3DObject::set_maxBackBufferWidth(int32_t width)
{
    if (!m_engine)
        return;
    // With a configured width of 800, asking for 600 sets 800 and asking for 1000 sets 1000.
    // Without a configured back buffer the lower bound is 0, so -5 sets 0. The bound also keeps
    // the cast to unsigned from turning a negative value into a huge one.
    int32_t value = width;
    if (m_backBufferConfigured && !m_disposed && m_backBufferRequest && m_backBufferRequest->width > value)
        value = m_backBufferRequest->width;
    else
        value = std::max(value, 0);
    m_engine->setMaxBackBufferWidth(uint32_t(value));
}

void Context3DObject::set_maxBackBufferHeight(int32_t height)
{
    if (!m_engine)
        return;
    // Follows the same rule as the maximum width, against the requested height.
    int32_t value = height;
    if (m_backBufferConfigured && !m_disposed && m_backBufferRequest && m_backBufferRequest->height > value)
        value = m_backBufferRequest->height;
    else
        value = std::max(value, 0);
    m_engine->setMaxBackBufferHeight(uint32_t(value));
}

// Lets go of the engine and tells the owner, which gets recreate passed on; present passes true
// when the device was lost.
void Context3DObject::dispose(bool recreate)
{
    // Work still pending refers to the engine's resources, so it is finished before the engine
    // goes.
    if (m_engine)
        m_engine->finishPendingCommands();
    m_disposed = true;
    m_textureOutcomes.clear();
    m_engine.reset();
    // A null engine takes the place of the real one. The state setters, such as setProgram and
    // setBlendFactors, call m_engine without a liveness check, so after dispose they still need an
    // object to call.
    auto replacement = std::make_unique<gpu3d::NullContext3D>();
    bool initialized = replacement->initialize();
    m_engine = std::move(replacement);
    // m_owner is cleared before the owner is told, so a dispose that comes back from inside
    // contextDisposed does not notify it a second time.
    if (Stage3DObject* owner = m_owner) {
        m_owner = nullptr;
        owner->contextDisposed(recreate);
    }
    // Reported last, because the throw does not return and the owner would otherwise not hear of
    // the disposal.
    if (!initialized)
        playerCore().toplevel()->throwError(kStage3DOperationFailedError);
}

// The application descriptor of this player fixes no depth-and-stencil setting, so every
// enableDepthAndStencil matches it.
void Context3DObject::configureBackBuffer(int32_t width, int32_t height, int32_t antiAlias,
    bool enableDepthAndStencil, bool wantsBestResolution, bool wantsBestResolutionOnBrowserZoom)
{
    // The traits are static because a capture record keeps a reference to them and not a copy. The
    // member names have to stay in the order of the values passed below.
    static const telemetry::Amf3StaticTraits traits("Context3D_configureBackBuffer", { "width", "height", "antialias", "depthstencil" });
    // The record is written before the clamp and the checks, so it shows the arguments as the
    // script gave them, even for a call that is then refused.
    capture3DCall(playerCore().corePlayer(), ".3d.as.Context3D.configureBackBuffer", traits,
        { CaptureField::ofInt(width), CaptureField::ofInt(height), CaptureField::ofInt(antiAlias),
            CaptureField::ofBool(enableDepthAndStencil) });
    // A request for 16 samples becomes 8, and -1 becomes 0.
    antiAlias = std::clamp(antiAlias, 0, 8);
    checkLive();
    // The request stays stored even if the engine refuses it. The setters of the maximum size read
    // it, but only while m_backBufferConfigured is true.
    if (!m_backBufferRequest)
        m_backBufferRequest = std::make_unique<BackBufferRequest>();
    *m_backBufferRequest = { width, height, antiAlias, enableDepthAndStencil, wantsBestResolution,
        wantsBestResolutionOnBrowserZoom };
    applyBackBufferRequest();
    PlayerAvmCore& core = playerCore();
    // Content from version 30 on is told which dimension is out of range and between which bounds,
    // width before height. Older content falls through to the general size error below.
    if (pondrak::playerlib::runningContentVersion(core) >= kRangeErrorsVersion) {
        if (!m_backBufferWidthInRange) {
            core.toplevel()->throwErrorOfClass(pondrak::BuiltinClassId::Error, kBackBufferWidthRangeError,
                decimal(core, 32), decimal(core, m_engine->getMaxBackBufferWidth()));
        }
        if (!m_backBufferHeightInRange) {
            core.toplevel()->throwErrorOfClass(pondrak::BuiltinClassId::Error, kBackBufferHeightRangeError,
                decimal(core, 32), decimal(core, m_engine->getMaxBackBufferHeight()));
        }
    }
    // Reached by older content with a bad size, and by any content whose size is in range but was
    // refused by the engine all the same.
    if (!m_backBufferConfigured)
        core.toplevel()->throwErrorOfClass(pondrak::BuiltinClassId::Error, kBadInputSizeError);
    // The owner hears only of a successful configuration, as the failures above have thrown.
    if (Stage3DObject* owner = m_owner)
        owner->backBufferConfigured();
}

// The stage's content scale is 1 in this player: the best-resolution flags leave the size as
// requested.
void Context3DObject::applyBackBufferRequest()
{
    m_engine->finishPendingCommands();
    const BackBufferRequest& request = *m_backBufferRequest;
    // A negative size wraps to a very large one, -1 to 4294967295, and the engine judges it in
    // that form.
    uint32_t width = uint32_t(request.width);
    uint32_t height = uint32_t(request.height);
    m_backBufferConfigured = m_engine->configureBackBuffer(
        width, height, uint32_t(request.antiAlias), request.enableDepthAndStencil, 1.0f, 1.0f);
    // The range answers are only stored here; configureBackBuffer decides by the content version
    // whether to throw for them.
    m_backBufferWidthInRange = m_engine->isBackBufferWidthSupported(width);
    m_backBufferHeightInRange = m_engine->isBackBufferHeightSupported(height);
}

void Context3DObject::clear(
    double red, double green, double blue, double alpha, double depth, uint32_t stencil, uint32_t mask)
{
    static const telemetry::Amf3StaticTraits traits(
        "Context3D_clear", { "red", "green", "blue", "alpha", "depth", "stencil", "mask" });
    capture3DCall(playerCore().corePlayer(), ".3d.as.Context3D.clear", traits,
        { CaptureField::ofDouble(red), CaptureField::ofDouble(green), CaptureField::ofDouble(blue),
            CaptureField::ofDouble(alpha), CaptureField::ofDouble(depth), CaptureField::ofUint(stencil),
            CaptureField::ofUint(mask) });
    // Capped before the narrowing to eight bits below, where 256 would otherwise turn into 0.
    stencil = std::min<uint32_t>(stencil, 255);
    if (!mayExecute())
        return;
    // NaN is tested first because std::clamp would let it through; it counts as 1.0. Other values
    // are brought into 0 to 1, so 2.5 becomes 1.
    depth = std::isnan(depth) ? 1.0 : std::clamp(depth, 0.0, 1.0);
    bool done = m_engine->clear(float(red), float(green), float(blue), float(alpha), float(depth), uint8_t(stencil),
        uint8_t(mask & gpu3d::ClearAll));
    // With error checking off a refused clear passes without a trace.
    if (!done && m_enableErrorChecking)
        reportRefusal();
}

// The steps have a fixed order: liveness, null buffer, draw count, then the draw. On a disposed
// context with checking off, a null buffer is therefore not reported.
void Context3DObject::drawTriangles(IndexBuffer3DObject* indexBuffer, int32_t firstIndex, int32_t numTriangles)
{
    static const telemetry::Amf3StaticTraits traits("Context3D_drawTriangles", { "indexBufferId", "firstIndex", "numTriangles" });
    capture3DCall(playerCore().corePlayer(), ".3d.as.Context3D.drawTriangles", traits,
        { CaptureField::ofId(indexBuffer), CaptureField::ofInt(firstIndex), CaptureField::ofInt(numTriangles) });
    if (!mayExecute())
        return;
    if (!indexBuffer)
        playerCore().toplevel()->throwNullArgumentError("indexBuffer");
    // The draw is counted before it is tried, so a draw the engine then refuses has used up a
    // count too. Over the limit the draw is dropped, with an error only when checking is on. A
    // completed drawToBitmapData restarts the count.
    if (!m_engine->countDrawCall()) {
        if (m_enableErrorChecking)
            playerCore().toplevel()->throwError(kTooManyDrawCallsError);
        return;
    }
    // The instance count of 0 and the false flag mark a plain draw. numTriangles goes to the
    // engine as given, negative values included.
    bool done = m_engine->drawTriangles(indexBuffer->engineBuffer(), numTriangles, uint32_t(firstIndex), 0, false);
    if (!done && m_enableErrorChecking)
        reportRefusal();
}

void Context3DObject::drawTrianglesInstanced(
    IndexBuffer3DObject* indexBuffer, int32_t numInstances, int32_t firstIndex, int32_t numTriangles)
{
    static const telemetry::Amf3StaticTraits traits(
        "Context3D_drawTrianglesInstanced", { "indexBufferId", "numInstances", "firstIndex", "numTriangles" });
    capture3DCall(playerCore().corePlayer(), ".3d.as.Context3D.drawTrianglesInstanced", traits,
        { CaptureField::ofId(indexBuffer), CaptureField::ofInt(numInstances), CaptureField::ofInt(firstIndex),
            CaptureField::ofInt(numTriangles) });
    // The instance count and the profile are checked before liveness, so these two errors appear
    // even with error checking off.
    PlayerToplevel(playerCore()).checkNonNegative(numInstances, "numInstances");
    // The comparison includes ProfileStandard itself: instancing needs a profile above it.
    if (m_engine && m_engine->profile() <= gpu3d::ProfileStandard)
        playerCore().toplevel()->throwError(kNeedsStandardExtendedProfileError);
    if (!mayExecute())
        return;
    if (!indexBuffer)
        playerCore().toplevel()->throwNullArgumentError("indexBuffer");
    if (!m_engine->countDrawCall()) {
        if (m_enableErrorChecking)
            playerCore().toplevel()->throwError(kTooManyDrawCallsError);
        return;
    }
    bool done = m_engine->drawTriangles(
        indexBuffer->engineBuffer(), numTriangles, uint32_t(firstIndex), uint32_t(numInstances), true);
    if (!done && m_enableErrorChecking)
        reportRefusal();
}

// A context whose device went away is replaced: the Stage3D asks for a new one.
void Context3DObject::present()
{
    static const telemetry::Amf3StaticTraits traits("Context3D_present", {});
    capture3DCall(playerCore().corePlayer(), ".3d.as.Context3D.present", traits, {});
    if (!mayExecute())
        return;
    // Resource metrics are written before the engine presents, and so before a lost device can
    // lead to the engine being replaced below.
    m_engine->writeResourceMetrics();
    bool firstPresent = false;
    m_errors.clear();
    m_engine->present(&m_errors, m_enableErrorChecking, firstPresent);
    // An error from the engine leaves here, so the owner is not given a frame whose present has
    // failed.
    m_errors.raise(playerCore());
    Stage3DObject* owner = m_owner;
    // Without an owner there is nobody to show the frame or to ask for a new context.
    if (!owner)
        return;
    if (m_engine->isContextLost())
        dispose(true);
    else
        owner->presentFrame(*m_engine);
}

void Context3DObject::setProgram(Program3DObject* program)
{
    static const telemetry::Amf3StaticTraits traits("Context3D_setProgram", { "programId" });
    capture3DCall(playerCore().corePlayer(), ".3d.as.Context3D.setProgram", traits, { CaptureField::ofId(program) });
    // Null takes the program away. Like the other state setters this one makes no liveness check
    // and after dispose talks to the replacement engine.
    m_engine->setProgram(program ? program->engineProgram() : nullptr);
}

// The record of constants set from floats (a matrix or a byte array): four floats a register.
void Context3DObject::captureProgramConstants(uint32_t type, int32_t firstRegister, const float* values, uint32_t registers)
{
    // Asked first because the record below copies the constants, which would be wasted work on a
    // frequent call while nobody records.
    if (!isCapturing3D(playerCore().corePlayer()))
        return;
    static const telemetry::Amf3StaticTraits traits(
        "Context3D_setProgramConstants", { "programType", "firstRegister", "data", "numRegisters" });
    // A register is four floats of 4 bytes, hence 16 bytes each: a matrix with its 4 registers
    // gives 64 bytes of data.
    capture3DCall(playerCore().corePlayer(), ".3d.as.Context3D.setProgramConstants", traits,
        { CaptureField::ofInt(int32_t(type)), CaptureField::ofUint(uint32_t(firstRegister)),
            CaptureField::ofBytes(values, size_t(registers) * 16), CaptureField::ofUint(registers) });
}

void Context3DObject::setProgramConstantsFromVector(
    pondrak::String* programType, int32_t firstRegister, pondrak::Atom data, int32_t numRegisters)
{
    PlayerAvmCore& core = playerCore();
    auto* vector = display3DArgument<pondrak::DoubleVectorObject>(core, data);
    if (!vector)
        core.toplevel()->throwNullArgumentError("data");
    // Four numbers make one register and a remainder is left out: a vector of 10 numbers holds 2
    // registers.
    uint32_t available = vector->get_length() / 4;
    uint32_t count = available;
    // A negative count means all whole registers of the vector. With 2 available, -1 sets 2, 0
    // sets none and 3 throws.
    if (numRegisters >= 0) {
        if (uint32_t(numRegisters) > available)
            core.toplevel()->throwRangeError(kBadInputSizeError);
        count = uint32_t(numRegisters);
    }
    uint32_t type = uint32_t(lookup(kProgramTypes, "programType", programType));
    // The scratch buffer is a member, so its storage is reused from call to call and is not lost
    // when raise throws past this frame without running destructors.
    m_constantScratch.resize(size_t(count) * 4);
    for (size_t i = 0; i < m_constantScratch.size(); ++i)
        m_constantScratch[i] = vector->elementAt(uint32_t(i));
    // The values are recorded as doubles of 8 bytes, 32 bytes a register, under a metric and class
    // name of their own, so a reader does not take them for the float form.
    if (isCapturing3D(core.corePlayer())) {
        static const telemetry::Amf3StaticTraits traits(
            "Context3D_setProgramConstantsDouble", { "programType", "firstRegister", "data", "numRegisters" });
        capture3DCall(core.corePlayer(), ".3d.as.Context3D.setProgramConstantsDouble", traits,
            { CaptureField::ofInt(int32_t(type)), CaptureField::ofUint(uint32_t(firstRegister)),
                CaptureField::ofBytes(m_constantScratch.data(), m_constantScratch.size() * 8), CaptureField::ofUint(count) });
    }
    // The record is emptied before the engine call because keep ignores new errors while it holds
    // one: a leftover would hide the error of this call and be thrown in its place.
    m_errors.clear();
    m_engine->setProgramConstantsFromVector(type, m_constantScratch.data(), firstRegister, count, &m_errors);
    m_errors.raise(core);
}

void Context3DObject::setProgramConstantsFromMatrix(
    pondrak::String* programType, int32_t firstRegister, api::display::Matrix3DObject* matrix, bool transposedMatrix)
{
    PlayerAvmCore& core = playerCore();
    if (!matrix)
        core.toplevel()->throwNullArgumentError("matrix");
    uint32_t type = uint32_t(lookup(kProgramTypes, "programType", programType));
    float values[16];
    const float* raw = matrix->matrix().m;
    // The transposed copy swaps rows and columns: element 1 is taken from raw[4] and element 4
    // from raw[1], while 0, 5, 10 and 15 stay where they are. The script's matrix itself is not
    // changed.
    for (int i = 0; i < 16; ++i)
        values[i] = transposedMatrix ? raw[4 * (i % 4) + i / 4] : raw[i];
    captureProgramConstants(type, firstRegister, values, 4);
    m_errors.clear();
    m_engine->setProgramConstants(type, values, firstRegister, 4, &m_errors);
    m_errors.raise(core);
}

// The bytes are read as little-endian floats whatever the byte array's endian and position.
void Context3DObject::setProgramConstantsFromByteArray(pondrak::String* programType, int32_t firstRegister,
    int32_t numRegisters, pondrak::Atom data, uint32_t byteArrayOffset)
{
    PlayerAvmCore& core = playerCore();
    pondrak::ByteArrayObject* bytes = display3DArgument<pondrak::ByteArrayObject>(core, data);
    if (!bytes)
        core.toplevel()->throwNullArgumentError("data");
    uint32_t type = uint32_t(lookup(kProgramTypes, "programType", programType));
    uint32_t length = bytes->get_length();
    // The order matters: the first test makes sure that the unsigned subtraction in the second
    // cannot wrap, and the product is taken in 64 bits. With 100 bytes and offset 40, 60 bytes
    // remain: 3 registers (48 bytes) pass and 4 (64) throw. An offset at or past the end throws
    // even for 0 registers.
    if (length <= byteArrayOffset || int64_t(length - byteArrayOffset) < int64_t(numRegisters) * 16
        || numRegisters < 0)
        core.toplevel()->throwRangeError(kBadInputSizeError);
    std::vector<float>& floats = m_floatScratch;
    floats.resize(size_t(numRegisters) * 4);
    // Copying bytes allows an offset that is not a multiple of 4, which reading through a float
    // pointer would not.
    if (!floats.empty())
        std::memcpy(floats.data(), bytes->store().data() + byteArrayOffset, floats.size() * 4);
    captureProgramConstants(type, firstRegister, floats.data(), uint32_t(numRegisters));
    m_errors.clear();
    m_engine->setProgramConstants(type, floats.data(), firstRegister, numRegisters, &m_errors);
    m_errors.raise(core);
}

void Context3DObject::setVertexBufferAt(
    int32_t index, VertexBuffer3DObject* buffer, int32_t bufferOffset, pondrak::String* format)
{
    static const telemetry::Amf3StaticTraits traits(
        "Context3D_setVertexBufferAt", { "index", "vertexBufferId", "bufferOffset", "format" });
    m_errors.clear();
    // A null buffer, or one without an engine buffer, empties the stream at this index. The format
    // is not looked up then, so its name has no effect, and the record shows zeros.
    if (buffer && buffer->engineBuffer()) {
        uint32_t value = uint32_t(lookup(kStreamFormats, "vertexStreamFormat", format));
        capture3DCall(playerCore().corePlayer(), ".3d.as.Context3D.setVertexBufferAt", traits,
            { CaptureField::ofInt(index), CaptureField::ofId(buffer), CaptureField::ofInt(bufferOffset),
                CaptureField::ofInt(int32_t(value)) });
        m_engine->setVertexBufferAt(uint32_t(index), buffer->engineBuffer(), bufferOffset, value, &m_errors);
    } else {
        capture3DCall(playerCore().corePlayer(), ".3d.as.Context3D.setVertexBufferAt", traits,
            { CaptureField::ofInt(index), CaptureField::ofId(nullptr), CaptureField::ofInt(0), CaptureField::ofInt(0) });
        m_engine->setVertexBufferAt(uint32_t(index), nullptr, 0, 0, &m_errors);
    }
    m_errors.raise(playerCore());
}

void Context3DObject::setBlendFactors(pondrak::String* sourceFactor, pondrak::String* destinationFactor)
{
    // Both names are resolved before anything is recorded or set, so the record holds the engine's
    // numbers and not the script's strings.
    uint32_t source = uint32_t(lookup(kBlendFactors, "sourceFactor", sourceFactor));
    uint32_t destination = uint32_t(lookup(kBlendFactors, "destinationFactor", destinationFactor));
    static const telemetry::Amf3StaticTraits traits("Context3D_setBlendFactors", { "sourceFactor", "destFactor" });
    capture3DCall(playerCore().corePlayer(), ".3d.as.Context3D.setBlendFactors", traits,
        { CaptureField::ofInt(int32_t(source)), CaptureField::ofInt(int32_t(destination)) });
    m_engine->setBlendFactors(source, destination);
}

void Context3DObject::setColorMask(bool red, bool green, bool blue, bool alpha)
{
    static const telemetry::Amf3StaticTraits traits("Context3D_setColorMask", { "red", "green", "blue", "alpha" });
    capture3DCall(playerCore().corePlayer(), ".3d.as.Context3D.setColorMask", traits,
        { CaptureField::ofBool(red), CaptureField::ofBool(green), CaptureField::ofBool(blue), CaptureField::ofBool(alpha) });
    m_engine->setColorMask(red, green, blue, alpha);
}

void Context3DObject::setDepthTest(bool depthMask, pondrak::String* passCompareMode)
{
    uint32_t compare = uint32_t(lookup(kCompareModes, "passCompareMode", passCompareMode));
    static const telemetry::Amf3StaticTraits traits("Context3D_setDepthTest", { "depthMask", "passCompareMode" });
    capture3DCall(playerCore().corePlayer(), ".3d.as.Context3D.setDepthTest", traits,
        { CaptureField::ofBool(depthMask), CaptureField::ofInt(int32_t(compare)) });
    m_engine->setDepthTest(depthMask, compare);
}

void Context3DObject::setCulling(pondrak::String* triangleFaceToCull)
{
    uint32_t face = uint32_t(lookup(kTriangleFaces, "triangleFaceToCull", triangleFaceToCull));
    static const telemetry::Amf3StaticTraits traits("Context3D_setCulling", { "triangleFaceToCull" });
    capture3DCall(playerCore().corePlayer(), ".3d.as.Context3D.setCulling", traits, { CaptureField::ofUint(face) });
    m_engine->setCulling(face);
}

void Context3DObject::setFillMode(pondrak::String* fillMode)
{
    // This setter writes no capture record.
    m_engine->setFillMode(uint32_t(lookup(kFillModes, "fillmode", fillMode)));
}

void Context3DObject::setStencilActions(pondrak::String* triangleFace, pondrak::String* compareMode,
    pondrak::String* actionOnBothPass, pondrak::String* actionOnDepthFail, pondrak::String* actionOnDepthPassStencilFail)
{
    uint32_t face = uint32_t(lookup(kTriangleFaces, "triangleFace", triangleFace));
    uint32_t compare = uint32_t(lookup(kCompareModes, "compareMode", compareMode));
    uint32_t bothPass = uint32_t(lookup(kStencilActions, "actionOnBothPass", actionOnBothPass));
    uint32_t depthFail = uint32_t(lookup(kStencilActions, "actionOnDepthFail", actionOnDepthFail));
    uint32_t stencilFail = uint32_t(lookup(kStencilActions, "actionOnDepthPassStencilFail", actionOnDepthPassStencilFail));
    static const telemetry::Amf3StaticTraits traits("Context3D_setStencilActions",
        { "triangleFace", "compareMode", "actionOnBothPass", "actionOnDepthFail", "actionOnDepthPassStencilFail" });
    capture3DCall(playerCore().corePlayer(), ".3d.as.Context3D.setStencilActions", traits,
        { CaptureField::ofUint(face), CaptureField::ofUint(compare), CaptureField::ofUint(bothPass),
            CaptureField::ofUint(depthFail), CaptureField::ofUint(stencilFail) });
    // The engine takes the actions as depth fail, stencil fail, both pass, while the script and
    // the record put both pass first. All of them are plain uint32_t, so the compiler would not
    // notice a swap.
    m_engine->setStencilActions(face, compare, depthFail, stencilFail, bothPass);
}

void Context3DObject::setStencilReferenceValue(uint32_t referenceValue, uint32_t readMask, uint32_t writeMask)
{
    static const telemetry::Amf3StaticTraits traits(
        "Context3D_setStencilReferenceValue", { "referenceValue", "readMask", "writeMask" });
    capture3DCall(playerCore().corePlayer(), ".3d.as.Context3D.setStencilReferenceValue", traits,
        { CaptureField::ofUint(referenceValue), CaptureField::ofUint(readMask), CaptureField::ofUint(writeMask) });
    // The masks are cut to their low eight bits, 0x1FF to 0xFF, while the reference value goes on
    // whole. The record above holds all three uncut.
    m_engine->setStencilReferenceValue(referenceValue, uint8_t(readMask), uint8_t(writeMask));
}

void Context3DObject::setScissorRectangle(pondrak::ScriptObject* rectangle)
{
    static const telemetry::Amf3StaticTraits traits("Context3D_setScissorRectangle", { "x", "y", "w", "h" });
    auto capture = [&](int32_t x, int32_t y, int32_t w, int32_t h) {
        capture3DCall(playerCore().corePlayer(), ".3d.as.Context3D.setScissorRectangle", traits,
            { CaptureField::ofInt(x), CaptureField::ofInt(y), CaptureField::ofInt(w), CaptureField::ofInt(h) });
    };
    // A null rectangle reaches the engine as four zeros.
    if (!rectangle) {
        capture(0, 0, 0, 0);
        m_engine->setScissorRectangle(0, 0, 0, 0);
        return;
    }
    PlayerAvmCore& core = playerCore();
    double x = numberOf(core, rectangle, "x");
    double y = numberOf(core, rectangle, "y");
    double width = numberOf(core, rectangle, "width");
    double height = numberOf(core, rectangle, "height");
    // The edges are rounded, not the sizes, so rectangles that touch still touch afterwards. With
    // x 0.4 and width 1.4 the edges become 0 and 2 and the width 2, where rounding the width alone
    // would give 1. An edge that is not finite becomes 0.
    auto edge = [](double value) { return std::isfinite(value) ? int32_t(std::lrint(value)) : 0; };
    int32_t x0 = edge(x), x1 = edge(x + width), y0 = edge(y), y1 = edge(y + height);
    capture(x0, y0, x1 - x0, y1 - y0);
    m_engine->setScissorRectangle(x0, y0, x1 - x0, y1 - y0);
}

void Context3DObject::setSamplerStateAt(
    int32_t sampler, pondrak::String* wrap, pondrak::String* filter, pondrak::String* mipfilter)
{
    uint32_t wrapValue = uint32_t(lookup(kWrapModes, "wrap", wrap));
    uint32_t filterValue = uint32_t(lookup(kFilters, "filter", filter));
    uint32_t mipValue = uint32_t(lookup(kMipFilters, "mipfilter", mipfilter));
    static const telemetry::Amf3StaticTraits traits("Context3D_setSamplerStateAt", { "sampler", "wrapi", "filteri", "mipfilteri" });
    capture3DCall(playerCore().corePlayer(), ".3d.as.Context3D.setSamplerStateAt", traits,
        { CaptureField::ofInt(sampler), CaptureField::ofInt(int32_t(wrapValue)), CaptureField::ofInt(int32_t(filterValue)),
            CaptureField::ofInt(int32_t(mipValue)) });
    m_errors.clear();
    m_engine->setSamplerStateAt(uint32_t(sampler), wrapValue, filterValue, mipValue, &m_errors);
    m_errors.raise(playerCore());
}

// The shared end of the four typed setters below. object is the script-side wrapper, and its
// address is recorded because the create calls record the same address as "resultId", which links
// the two records.
void Context3DObject::setTextureOn(int32_t sampler, Resource3D* texture, const void* object)
{
    static const telemetry::Amf3StaticTraits traits("Context3D_setTextureAt", { "sampler", "textureId" });
    capture3DCall(playerCore().corePlayer(), ".3d.as.Context3D.setTextureAt", traits,
        { CaptureField::ofInt(sampler), CaptureField::ofId(object) });
    m_errors.clear();
    m_engine->setTextureAt(uint32_t(sampler), texture, &m_errors);
    m_errors.raise(playerCore());
}

// The setters for the texture classes differ only in the wrapper type. A null texture is passed on
// as null and empties the sampler.
void Context3DObject::setTextureInternal(int32_t sampler, Texture3DObject* texture)
{
    setTextureOn(sampler, texture ? texture->engineTexture() : nullptr, texture);
}

void Context3DObject::setCubeTextureInternal(int32_t sampler, TextureCube3DObject* texture)
{
    setTextureOn(sampler, texture ? texture->engineTexture() : nullptr, texture);
}

void Context3DObject::setRectangleTextureInternal(int32_t sampler, TextureRectangle3DObject* texture)
{
    setTextureOn(sampler, texture ? texture->engineTexture() : nullptr, texture);
}

void Context3DObject::setVideoTextureInternal(int32_t sampler, TextureVideo3DObject* texture)
{
    setTextureOn(sampler, texture ? texture->engineTexture() : nullptr, texture);
}

// Every render target slot is reset, as a texture left in a higher slot would stay bound as a
// colour output.
void Context3DObject::setRenderToBackBuffer()
{
    for (uint32_t slot = 0; slot < gpu3d::kRenderTargetSlots; ++slot)
        m_engine->setRenderToTexture(nullptr, false, 0, 0, slot);
}

void Context3DObject::setRenderToTextureInternal(TextureBase3DObject* texture, int32_t targetType,
    bool enableDepthAndStencil, int32_t antiAlias, int32_t surfaceSelector, int32_t colorOutputIndex)
{
    PlayerAvmCore& core = playerCore();
    pondrak::Toplevel* toplevel = core.toplevel();
    uint32_t version = pondrak::playerlib::runningContentVersion(core);
    uint32_t antiAliasing = uint32_t(std::clamp(antiAlias, 0, 8));
    if (version < kRenderTargetAntiAliasVersion)
        antiAliasing = 0;
    Resource3D* target = nullptr;
    // Without a texture the selector checks are skipped and the null target goes to the engine;
    // the output index is still checked.
    if (texture) {
        if (targetType == 1 && surfaceSelector != 0)
            toplevel->throwArgumentError(kTextureSurfaceSelectorError);
        // The cast turns negative selectors into huge numbers, so one comparison admits exactly 0
        // to 5, the six faces of a cube.
        if (targetType == 2 && uint32_t(surfaceSelector) > 5)
            toplevel->throwArgumentError(kCubeTextureSurfaceSelectorError);
        if (targetType == 3 && surfaceSelector != 0)
            toplevel->throwArgumentError(kRectangleTextureSurfaceSelectorError);
        // An unknown target type is ignored silently, before the output index is looked at and
        // without a record.
        if (targetType < 1 || targetType > 3)
            return;
        target = texture->engineTexture();
    }
    // Admits 0 to 3, with negative values caught by the cast as well.
    if (uint32_t(colorOutputIndex) > 3)
        toplevel->throwArgumentError(kColorOutputIndexRangeError);
    // Output 0 works in every profile; the further ones need a profile above standardConstrained.
    // The content version only selects which error number is used.
    if (colorOutputIndex >= 1 && m_engine->profile() <= gpu3d::ProfileStandardConstrained) {
        toplevel->throwArgumentError(
            version >= kRangeErrorsVersion ? kNeedsStandardProfileOrAboveError : kNeedsStandardProfileError);
    }
    static const telemetry::Amf3StaticTraits traits("Context3D_setRenderToTexture",
        { "textureId", "enableDepthAndStencil", "surfaceSelector", "antiAlias", "coloroutputindex" });
    // Written after the checks, unlike the record of a clear or a draw, so refused calls do not
    // appear. The anti-aliasing value is the one after the clamp and the version rule.
    capture3DCall(core.corePlayer(), ".3d.as.Context3D.setRenderToTexture", traits,
        { CaptureField::ofId(texture), CaptureField::ofBool(enableDepthAndStencil), CaptureField::ofUint(uint32_t(surfaceSelector)),
            CaptureField::ofUint(antiAliasing), CaptureField::ofUint(uint32_t(colorOutputIndex)) });
    m_engine->setRenderToTexture(target, enableDepthAndStencil, uint32_t(surfaceSelector), antiAliasing,
        uint32_t(colorOutputIndex));
}

IndexBuffer3DObject* Context3DObject::createIndexBuffer(int32_t numIndices, pondrak::String* bufferUsage)
{
    checkLive();
    pondrak::Toplevel* toplevel = playerCore().toplevel();
    if (numIndices < 0)
        toplevel->throwErrorOfClass(pondrak::BuiltinClassId::Error, pondrak::kInvalidParameterError);
    // The limit itself is refused: 0xF0000 is 983040, so 983039 indices are the most.
    if (numIndices >= kIndexLimit)
        toplevel->throwArgumentError(kBufferTooBigError);
    if (numIndices == 0)
        toplevel->throwArgumentError(kBufferZeroSizeError);
    // An index takes 2 bytes, so 300 indices count as 600.
    reserve(gpu3d::ResourceKindIndexBuffer, uint64_t(numIndices) * 2);
    uint32_t usage = uint32_t(lookup(kBufferUsages, "bufferUsage", bufferUsage));
    auto* made = makeObject<IndexBuffer3DObject>(playerCore(), api::display::ApiClass::IndexBuffer3D);
    made->setEngineBuffer(m_engine->createIndexBuffer(uint32_t(numIndices), usage));
    static const telemetry::Amf3StaticTraits traits("Context3D_createIndexBuffer", { "count", "resultId" });
    // The record comes last because it names the new object by its address.
    capture3DCall(playerCore().corePlayer(), ".3d.as.Context3D.createIndexBuffer", traits,
        { CaptureField::ofInt(numIndices), CaptureField::ofId(made) });
    return made;
}

VertexBuffer3DObject* Context3DObject::createVertexBuffer(
    int32_t numVertices, int32_t data32PerVertex, pondrak::String* bufferUsage)
{
    checkLive();
    // An instancesPerElement of 0 marks a plain buffer that advances with the vertices, and
    // makeVertexBuffer picks the record to write by it.
    return makeVertexBuffer(numVertices, data32PerVertex, 0, bufferUsage);
}

VertexBuffer3DObject* Context3DObject::createVertexBufferForInstances(
    int32_t numVertices, int32_t data32PerVertex, int32_t instancesPerElement, pondrak::String* bufferUsage)
{
    pondrak::Toplevel* toplevel = playerCore().toplevel();
    if (m_engine && m_engine->profile() <= gpu3d::ProfileStandard)
        toplevel->throwError(kNeedsStandardExtendedProfileError);
    checkLive();
    // makeVertexBuffer makes this check again; having it here puts a negative size ahead of a bad
    // instance count when both are wrong.
    if (numVertices < 0 || data32PerVertex < 0)
        toplevel->throwErrorOfClass(pondrak::BuiltinClassId::Error, pondrak::kInvalidParameterError);
    // 0 has to be refused here because makeVertexBuffer takes it to mean a buffer without
    // instancing.
    if (instancesPerElement <= 0)
        toplevel->throwError(kInstancesPerElementRangeError);
    return makeVertexBuffer(numVertices, data32PerVertex, instancesPerElement, bufferUsage);
}

VertexBuffer3DObject* Context3DObject::makeVertexBuffer(
    int32_t numVertices, int32_t data32PerVertex, int32_t instancesPerElement, pondrak::String* bufferUsage)
{
    pondrak::Toplevel* toplevel = playerCore().toplevel();
    if (numVertices < 0 || data32PerVertex < 0)
        toplevel->throwErrorOfClass(pondrak::BuiltinClassId::Error, pondrak::kInvalidParameterError);
    if (numVertices >= kVertexLimit || data32PerVertex > kWordsPerVertexLimit)
        toplevel->throwArgumentError(kBufferTooBigError);
    if (numVertices == 0 || data32PerVertex == 0)
        toplevel->throwArgumentError(kBufferZeroSizeError);
    // The data comes in words of 4 bytes: 100 vertices of 5 words count as 2000 bytes.
    reserve(gpu3d::ResourceKindVertexBuffer, uint64_t(numVertices) * uint64_t(data32PerVertex) * 4);
    uint32_t usage = uint32_t(lookup(kBufferUsages, "bufferUsage", bufferUsage));
    auto* made = makeObject<VertexBuffer3DObject>(playerCore(), api::display::ApiClass::VertexBuffer3D);
    made->setEngineBuffer(m_engine->createVertexBuffer(
        uint32_t(numVertices), uint32_t(data32PerVertex), usage, uint32_t(instancesPerElement)));
    if (instancesPerElement) {
        static const telemetry::Amf3StaticTraits traits(
            "Context3D_createVertexBufferForInstances", { "count", "dwordsPerVertex", "instancesPerElement", "resultId" });
        capture3DCall(playerCore().corePlayer(), ".3d.as.Context3D.createVertexBufferForInstances", traits,
            { CaptureField::ofInt(numVertices), CaptureField::ofInt(data32PerVertex), CaptureField::ofInt(instancesPerElement),
                CaptureField::ofId(made) });
    } else {
        static const telemetry::Amf3StaticTraits traits("Context3D_createVertexBuffer", { "count", "dwordsPerVertex", "resultId" });
        capture3DCall(playerCore().corePlayer(), ".3d.as.Context3D.createVertexBuffer", traits,
            { CaptureField::ofInt(numVertices), CaptureField::ofInt(data32PerVertex), CaptureField::ofId(made) });
    }
    return made;
}

Program3DObject* Context3DObject::createProgram()
{
    checkLive();
    // The engine program is created without any code, so it is counted with a token size of 1.
    reserve(gpu3d::ResourceKindProgram, 1);
    auto* made = makeObject<Program3DObject>(playerCore(), api::display::ApiClass::Program3D);
    made->setEngineProgram(m_engine->createProgram());
    static const telemetry::Amf3StaticTraits traits("Context3D_createProgram", { "resultId" });
    capture3DCall(playerCore().corePlayer(), ".3d.as.Context3D.createProgram", traits, { CaptureField::ofId(made) });
    return made;
}

Texture3DObject* Context3DObject::createTexture(int32_t width, int32_t height, pondrak::String* format,
    bool optimizeForRenderToTexture, int32_t streamingLevels)
{
    checkLive();
    PlayerAvmCore& core = playerCore();
    pondrak::Toplevel* toplevel = core.toplevel();
    // The format name is resolved before the sizes are checked, so it is the first argument to be
    // reported.
    uint32_t formatValue = uint32_t(lookup(kTextureFormats, "textureFormat", format));
    const gpu3d::TextureFormatInfo& info = gpu3d::textureFormatInfo(formatValue);
    // Tested before the casts to unsigned below, which would turn a negative size into a large
    // positive one.
    if (width < 1 || height < 1)
        toplevel->throwArgumentError(kTextureSizeZeroError);
    if (!gpu3d::isPowerOfTwo(uint32_t(width)) || !gpu3d::isPowerOfTwo(uint32_t(height)))
        toplevel->throwArgumentError(kTextureSizeNotPowerOfTwoError);
    uint32_t maximum = m_engine->maxTextureSize();
    if (uint32_t(width) > maximum || uint32_t(height) > maximum)
        toplevel->throwArgumentError(kTextureTooBigError, decimal(core, maximum));
    if (int32_t(info.minimumProfile) > m_engine->profile())
        toplevel->throwArgumentError(kTextureFormatNotInProfileError);
    if (streamingLevels < 0)
        toplevel->throwErrorOfClass(pondrak::BuiltinClassId::Error, pondrak::kInvalidParameterError);
    // For powers of two, width | height has the same highest bit as the larger side: 256 | 64 is
    // 320, which has as many mip levels as 256. The streamed levels must be fewer than that count,
    // so at least one level is not streamed.
    if (gpu3d::mipLevelCount(uint32_t(width) | uint32_t(height)) <= uint32_t(streamingLevels))
        toplevel->throwArgumentError(kStreamingLevelsTooLargeError);
    // Comes before reserve, so a format that cannot be stored takes nothing from the resource
    // limits.
    checkFormatStored(formatValue);
    uint64_t bytes = gpu3d::textureByteSize(uint32_t(width), uint32_t(height), formatValue, false);
    reserve(gpu3d::ResourceKindTexture, bytes);
    if (gpu3d::isCountedCompressed(formatValue))
        m_engine->addCompressedTexture(0, bytes);
    // The wish to render is dropped without an error when levels are streamed or the format cannot
    // be rendered to. The record further down keeps the flag as the script gave it.
    bool renderTarget = optimizeForRenderToTexture && streamingLevels == 0 && info.renderable;
    auto* made = makeObject<Texture3DObject>(core, api::display::ApiClass::Texture3D);
    made->setEngineTexture(m_engine->createTexture(uint32_t(width), uint32_t(height), formatValue, renderTarget,
                               uint32_t(streamingLevels)),
        this);
    // The amount that was reserved is kept with the engine texture. The engine may have returned
    // none, hence the test.
    if (gpu3d::TextureBase3DResource* texture = made->engineTexture())
        texture->setAccountedBytes(bytes);
    static const telemetry::Amf3StaticTraits traits("Context3D_createTexture",
        { "width", "height", "format", "optimizeForRenderToTexture", "streamingLevels", "resultId" });
    capture3DCall(core.corePlayer(), ".3d.as.Context3D.createTexture", traits,
        { CaptureField::ofInt(width), CaptureField::ofInt(height), CaptureField::ofInt(int32_t(formatValue)),
            CaptureField::ofBool(optimizeForRenderToTexture), CaptureField::ofUint(uint32_t(streamingLevels)),
            CaptureField::ofId(made) });
    return made;
}

TextureCube3DObject* Context3DObject::createCubeTexture(
    int32_t size, pondrak::String* format, bool optimizeForRenderToTexture, int32_t streamingLevels)
{
    checkLive();
    PlayerAvmCore& core = playerCore();
    pondrak::Toplevel* toplevel = core.toplevel();
    uint32_t formatValue = uint32_t(lookup(kTextureFormats, "textureFormat", format));
    const gpu3d::TextureFormatInfo& info = gpu3d::textureFormatInfo(formatValue);
    if (size <= 0)
        toplevel->throwArgumentError(kTextureSizeZeroError);
    if (!gpu3d::isPowerOfTwo(uint32_t(size)))
        toplevel->throwArgumentError(kTextureSizeNotPowerOfTwoError);
    // Comes after the test for a power of two: 2048 is reported as too big, 1500 as not a power of
    // two.
    if (size > kCubeSizeLimit)
        toplevel->throwArgumentError(kCubeTextureTooBigError);
    if (int32_t(info.minimumProfile) > m_engine->profile())
        toplevel->throwArgumentError(kTextureFormatNotInProfileError);
    if (streamingLevels < 0)
        toplevel->throwErrorOfClass(pondrak::BuiltinClassId::Error, pondrak::kInvalidParameterError);
    if (gpu3d::mipLevelCount(uint32_t(size)) <= uint32_t(streamingLevels))
        toplevel->throwArgumentError(kStreamingLevelsTooLargeError);
    checkFormatStored(formatValue);
    // Six faces of equal size are counted.
    uint64_t bytes = 6 * gpu3d::textureByteSize(uint32_t(size), uint32_t(size), formatValue, false);
    reserve(gpu3d::ResourceKindCubeTexture, bytes);
    // The first argument separates the texture kinds in this count: 0 for flat textures, 1 for
    // cubes, 2 for rectangles.
    if (gpu3d::isCountedCompressed(formatValue))
        m_engine->addCompressedTexture(1, bytes);
    bool renderTarget = optimizeForRenderToTexture && streamingLevels == 0 && info.renderable;
    auto* made = makeObject<TextureCube3DObject>(core, api::display::ApiClass::CubeTexture3D);
    made->setEngineTexture(
        m_engine->createCubeTexture(uint32_t(size), formatValue, renderTarget, uint32_t(streamingLevels)), this);
    if (gpu3d::TextureBase3DResource* texture = made->engineTexture())
        texture->setAccountedBytes(bytes);
    static const telemetry::Amf3StaticTraits traits(
        "Context3D_createCubeTexture", { "size", "format", "optimizeForRenderToTexture", "streamingLevels", "resultId" });
    capture3DCall(core.corePlayer(), ".3d.as.Context3D.createCubeTexture", traits,
        { CaptureField::ofInt(size), CaptureField::ofInt(int32_t(formatValue)), CaptureField::ofBool(optimizeForRenderToTexture),
            CaptureField::ofUint(uint32_t(streamingLevels)), CaptureField::ofId(made) });
    return made;
}

// Rectangle textures take any size from 1 up to the engine's maximum, with no power-of-two rule
// and no streamed levels.
TextureRectangle3DObject* Context3DObject::createRectangleTexture(
    int32_t width, int32_t height, pondrak::String* format, bool optimizeForRenderToTexture)
{
    checkLive();
    PlayerAvmCore& core = playerCore();
    pondrak::Toplevel* toplevel = core.toplevel();
    uint32_t formatValue = uint32_t(lookup(kTextureFormats, "textureFormat", format));
    const gpu3d::TextureFormatInfo& info = gpu3d::textureFormatInfo(formatValue);
    if (width < 1 || height < 1)
        toplevel->throwArgumentError(kTextureSizeZeroError);
    // The lowest profile has no rectangle textures, so it is refused before the format is judged.
    if (m_engine->profile() == gpu3d::ProfileBaselineConstrained) {
        toplevel->throwError(pondrak::playerlib::runningContentVersion(core) >= kRangeErrorsVersion
                ? kNeedsBaselineProfileOrAboveError
                : kNeedsBaselineProfileError);
    }
    if (int32_t(info.minimumProfile) > m_engine->profile())
        toplevel->throwArgumentError(kTextureFormatNotInProfileError);
    // Besides the formats that can be rendered to, the two packed ones named here are accepted.
    if (!info.renderable && formatValue != gpu3d::TextureFormatBgrPacked565
        && formatValue != gpu3d::TextureFormatBgraPacked4444)
        toplevel->throwArgumentError(kRectangleTextureFormatError);
    uint32_t maximum = m_engine->maxTextureSize();
    if (uint32_t(width) > maximum || uint32_t(height) > maximum)
        toplevel->throwArgumentError(kRectangleTextureTooBigError, decimal(core, maximum));
    uint64_t bytes = gpu3d::textureByteSize(uint32_t(width), uint32_t(height), formatValue, true);
    reserve(gpu3d::ResourceKindRectangleTexture, bytes);
    if (formatValue == gpu3d::TextureFormatCompressed || formatValue == gpu3d::TextureFormatCompressedAlpha)
        m_engine->addCompressedTexture(2, bytes);
    bool renderTarget = optimizeForRenderToTexture && info.renderable;
    auto* made = makeObject<TextureRectangle3DObject>(core, api::display::ApiClass::RectangleTexture3D);
    made->setEngineTexture(
        m_engine->createRectangleTexture(uint32_t(width), uint32_t(height), formatValue, renderTarget), this);
    if (gpu3d::TextureBase3DResource* texture = made->engineTexture())
        texture->setAccountedBytes(bytes);
    static const telemetry::Amf3StaticTraits traits(
        "Context3D_createRectangleTexture", { "width", "height", "format", "optimizeForRenderToTexture", "resultId" });
    capture3DCall(core.corePlayer(), ".3d.as.Context3D.createRectangleTexture", traits,
        { CaptureField::ofInt(width), CaptureField::ofInt(height), CaptureField::ofInt(int32_t(formatValue)),
            CaptureField::ofBool(optimizeForRenderToTexture), CaptureField::ofId(made) });
    return made;
}

// The two-plane compressed formats have no storage in this back end.
void Context3DObject::checkFormatStored(uint32_t format)
{
    if (format != gpu3d::TextureFormatCompressedYCoCgAlpha && format != gpu3d::TextureFormatCompressedYCoCgAlphaSrgb)
        return;
    // A fixed buffer: the throw does not unwind C++ frames.
    char feature[64];
    std::snprintf(feature, sizeof feature, "Texture format %s", gpu3d::textureFormatInfo(format).name);
    playerCore().toplevel()->throwNotImplementedError(feature);
}

// A video texture holds no pixels of its own until its source shows a picture: it counts
// against the four video textures a context may hold, not against memory.
TextureVideo3DObject* Context3DObject::createVideoTexture()
{
    checkLive();
    PlayerAvmCore& core = playerCore();
    // Zero bytes are reserved, so the request concerns the number of video textures alone.
    reserve(gpu3d::ResourceKindVideoTexture, 0);
    auto* made = makeObject<TextureVideo3DObject>(core, api::display::ApiClass::VideoTexture3D);
    made->setEngineTexture(m_engine->createVideoTexture(), this);
    return made;
}

void Context3DObject::drawToBitmapData(
    api::display::BitmapDataObject* destination, pondrak::ScriptObject* sourceRect, pondrak::ScriptObject* destinationPoint)
{
    checkLive();
    static const telemetry::Amf3StaticTraits traits("Context3D_drawToBitmapData", {});
    capture3DCall(playerCore().corePlayer(), ".3d.as.Context3D.drawToBitmapData", traits, {});
    // Finishes earlier drawing first, so the pixels read back include it.
    m_engine->finishPendingCommands();
    PlayerAvmCore& core = playerCore();
    pondrak::Toplevel* toplevel = core.toplevel();
    if (!destination)
        toplevel->throwNullArgumentError("destination");
    double bufferWidth = double(get_backBufferWidth());
    double bufferHeight = double(get_backBufferHeight());
    double sx = 0, sy = 0, sw = bufferWidth, sh = bufferHeight;
    if (sourceRect) {
        sx = numberOf(core, sourceRect, "x");
        sy = numberOf(core, sourceRect, "y");
        sw = numberOf(core, sourceRect, "width");
        sh = numberOf(core, sourceRect, "height");
        // A position past the edge throws, while one exactly on the edge passes here and makes the
        // call return without copying further down: with a width of 800, x 801 throws and x 800
        // copies nothing. Infinite sizes pass and are cut later.
        if (std::isnan(sx) || std::isnan(sy) || std::isnan(sw) || std::isnan(sh) || sx > bufferWidth
            || sy > bufferHeight || sx < 0 || sy < 0)
            toplevel->throwArgumentError(kOffsetOutsideStageError);
    }
    double dx = 0, dy = 0;
    // An invalid bitmap counts as 0 by 0. A point beyond its origin is then reported as an offset
    // error before the bitmap itself is found invalid.
    int32_t destinationWidth = destination->valid() ? destination->width() : 0;
    int32_t destinationHeight = destination->valid() ? destination->height() : 0;
    if (destinationPoint) {
        dx = numberOf(core, destinationPoint, "x");
        dy = numberOf(core, destinationPoint, "y");
        if (std::isnan(dx) || std::isnan(dy) || dx > destinationWidth || dy > destinationHeight || dx < 0 || dy < 0)
            toplevel->throwArgumentError(kOffsetOutsideStageError);
    }
    // An empty copy ends quietly, and before the validity test below, so it raises no error even
    // for an invalid bitmap. This also guarantees that the start positions lie strictly inside
    // both areas, which the subtractions further down rely on.
    if ((sourceRect && (sx == bufferWidth || sy == bufferHeight || sw <= 0 || sh <= 0))
        || (destinationPoint && (dx == destinationWidth || dy == destinationHeight)) || bufferWidth == 0
        || bufferHeight == 0)
        return;
    if (!destination->valid())
        toplevel->throwArgumentError(pondrak::kInvalidBitmapDataError);
    // No error record is passed, so a refused read-back ends without an error and leaves the
    // bitmap as it was.
    if (!m_engine->validateReadBack(nullptr))
        return;
    // The values are replaced only here, after the checks, so older content still gets the errors
    // for a bad rectangle or point.
    if (pondrak::playerlib::runningContentVersion(core) < kReadBackRectangleVersion) {
        sx = sy = dx = dy = 0;
        sw = bufferWidth;
        sh = bufferHeight;
    }
    // The engine reads the whole back buffer; the chosen part of it is then copied over.
    uint32_t width = uint32_t(bufferWidth), height = uint32_t(bufferHeight);
    m_readBackScratch.assign(size_t(width) * height, 0);
    gpu3d::Context3DSurface surface { m_readBackScratch.data(), width, height, width, 2 };
    bool read = false;
    // The read-back is reached through the concrete engine types. With any other engine, read
    // stays false and the bitmap is not touched.
    if (auto* gles = dynamic_cast<gpu3d::GLESContext3D*>(m_engine.get()))
        read = gles->drawToBitmapData(surface);
    else if (auto* none = dynamic_cast<gpu3d::NullContext3D*>(m_engine.get()))
        read = none->drawToBitmapData(surface);
    if (read) {
        // Fractions are cut off: 10.7 starts at pixel 10.
        uint32_t fromX = uint32_t(sx), fromY = uint32_t(sy), toX = uint32_t(dx), toY = uint32_t(dy);
        // The width is cut to what the source and the destination have left. With a back buffer of
        // 800, x 700, width 200 and a bitmap 50 wide, the least of 200, 100 and 50 is copied. The
        // minimum with bufferWidth is taken as a double first, so an infinite width can be
        // converted to an integer.
        uint32_t copyWidth = uint32_t(std::min<uint64_t>(
            { uint64_t(std::min(sw, bufferWidth)), width - fromX, uint32_t(destinationWidth) - toX }));
        uint32_t copyHeight = uint32_t(std::min<uint64_t>(
            { uint64_t(std::min(sh, bufferHeight)), height - fromY, uint32_t(destinationHeight) - toY }));
        for (uint32_t row = 0; row < copyHeight; ++row) {
            // Rows in the scratch buffer lie width pixels apart, the full back buffer width, even
            // when fewer columns are copied.
            const uint32_t* from = m_readBackScratch.data() + size_t(fromY + row) * width + fromX;
            uint32_t* to = destination->pixelAt(int32_t(toX), int32_t(toY + row));
            for (uint32_t column = 0; column < copyWidth; ++column) {
                // Colour channels above alpha are not valid premultiplied pixels: alpha is raised.
                uint32_t pixel = from[column];
                uint32_t alpha = pixel >> 24;
                uint32_t largest = std::max({ (pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF });
                // For pixel 0x40806020 alpha is 0x40 and the largest channel 0x80, so 0x80806020
                // is stored. A pixel whose alpha is large enough is copied unchanged.
                to[column] = alpha < largest ? (pixel & 0xFFFFFF) | largest << 24 : pixel;
            }
        }
        // The pixels were written directly through pixelAt, so the bitmap has to be told that they
        // changed.
        destination->changed();
    }
    // Starts the draw count afresh that countDrawCall checks. The early returns above leave the
    // count as it is.
    m_engine->resetDrawCallCount();
}

} // namespace player

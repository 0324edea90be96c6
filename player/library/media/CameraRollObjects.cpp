/*
 * Saves bitmaps as new PNG files in the user's pictures folder, and lets the user pick a picture
 * that comes back to the script as a stream inside a media promise. Requests check the permission
 * first, then create an operation whose posted result later calls one of the object's on...
 * methods, which dispatches the event. Bad arguments and missing permission are thrown at the
 * caller, whereas failures of the work itself arrive as "error" events. The promise and stream
 * helpers near the end also build media events for other callers, from a stream or from a file.
 */
#include "player/library/media/CameraRollObjects.h"
#include "player/library/media/MediaOperation.h"

#include "api/display/BitmapDataObject.h"
#include "api/display/BitmapEncoders.h"
#include "api/display/EventSystem.h"
#include "foundation/net/NetworkASync.h"
#include "gc/GCRootedMember.h"
#include "platform/xdg/XdgFolders.h"
#include "player/core/ComponentFactory.h"
#include "player/core/CorePlayer.h"
#include "player/core/PictureFiles.h"
#include "player/core/PlatformImagePicker.h"
#include "player/core/DevicePermissions.h"
#include "player/core/TaskMessage.h"
#include "player/globals/CTGlobals.h"
#include "shared/messages/PlayerErrors.h"
#include "player/script/LoadEvents.h"
#include "player/script/PlayerAvmCore.h"
#include "player/security/SecurityContext.h"
#include "vm/core/ErrorCodes.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/library/Serialization/NativeInstance.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <ctime>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace player {

namespace {


using CameraRollOperation = MediaOperation<CameraRollObject>;

// Repeats write until all bytes are out, since one call may take only part of them: if 4096 of
// 10000 bytes go out, the next call starts at offset 4096 with 5904 left. An interrupted call is
// retried. A result of zero counts as failure, as the loop might otherwise never end. The
// descriptor stays open for the caller to close.
bool writeWholeFile(int descriptor, const std::vector<uint8_t>& bytes)
{
    size_t written = 0;
    while (written < bytes.size()) {
        ssize_t step = ::write(descriptor, bytes.data() + written, bytes.size() - written);
        if (step < 0 && errno == EINTR)
            continue;
        if (step <= 0)
            return false;
        written += size_t(step);
    }
    return true;
}

// Free memory as the system counts it, in bytes; false when it cannot tell.
bool freeMemoryBytes(uint64_t& bytes)
{
    long pages = sysconf(_SC_AVPHYS_PAGES);
    long pageSize = sysconf(_SC_PAGESIZE);
    // sysconf answers -1 when it cannot tell. Zero free pages is a valid answer, a zero page size
    // is not. For example, 262144 pages of 4096 bytes give 1073741824 bytes.
    if (pages < 0 || pageSize <= 0)
        return false;
    bytes = uint64_t(pages) * uint64_t(pageSize);
    return true;
}

// Saves the bitmap's pixels and answers the result; nothing here throws a script error.
[[gnu::noinline]] int32_t saveBitmap(api::display::BitmapDataObject& bitmap)
{
    api::display::PixelRows rows = bitmap.rows(bitmap.bounds());
    return savePictureInto(platform::xdg::picturesFolder(), rows.first, rows.stride, rows.width, rows.height,
        rows.transparent);
}

} // namespace

// --- The album

std::string PlatformMediaManager::permissionStatus()
{
    DevicePermissions* permissions = DevicePermissions::installed();
    // A host without permission services cannot grant the album.
    return permissions ? permissions->status(DevicePermissions::PhotoLibrary) : std::string("unknown");
}

// Builds a name from the local time, to the second. When it is taken, " 2", then " 3" and so on is
// added before ".png", so two pictures saved within one second get different names. lstat does not
// follow links, so even a dangling link counts as taken. The name is not reserved: another process
// may create it before the caller does, which savePictureInto handles when opening.
std::string PlatformMediaManager::newPictureName(const std::string& folder)
{
    std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "Photo %Y-%m-%d %H.%M.%S", &local);
    std::string name = folder + "/" + stamp + ".png";
    struct stat info;
    for (int number = 2; ::lstat(name.c_str(), &info) == 0; ++number)
        name = folder + "/" + stamp + " " + std::to_string(number) + ".png";
    return name;
}

// Encodes the whole picture in memory before touching the disk, so a picture that cannot be
// encoded leaves no file behind. Returns 0 or an error number and turns a failed allocation into
// kFileNoSpaceError. savedPath is optional and is written only once the file is complete.
int32_t savePictureInto(const std::string& folder, const uint32_t* pixels, ptrdiff_t stride, int32_t width,
    int32_t height, bool transparent, std::string* savedPath)
{
    uint64_t freeBytes = 0;
    // Four bytes per pixel, multiplied in 64 bits so that large sizes do not wrap: 4000 by 3000
    // needs 48000000 bytes. The test comes before encoding, and a system that cannot tell its free
    // memory is treated as having too little.
    uint64_t pictureBytes = uint64_t(uint32_t(height)) * uint64_t(uint32_t(width)) * 4;
    if (!freeMemoryBytes(freeBytes) || freeBytes < pictureBytes)
        return kFileNoSpaceError;
    try {
        std::vector<uint8_t> encoded;
        api::display::PixelRows rows { pixels, stride, width, height, transparent };
        if (!pixels || width <= 0 || height <= 0 || !api::display::writePng(rows, false, encoded))
            return pondrak::kInvalidBitmapDataError;
        if (!platform::xdg::makeFolders(folder))
            return kFileIOError;
        // A new file only: a picture never replaces another.
        std::string path;
        int descriptor = -1;
        // O_EXCL makes open fail if the name was taken after newPictureName looked. Only that case
        // is worth another try with a fresh name, up to 16 in all; other errors, such as a folder
        // that cannot be written, end the loop at once.
        for (int attempt = 0; attempt < 16 && descriptor < 0; ++attempt) {
            path = PlatformMediaManager::newPictureName(folder);
            descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            if (descriptor < 0 && errno != EEXIST)
                break;
        }
        if (descriptor < 0)
            return kFileIOError;
        bool written = writeWholeFile(descriptor, encoded);
        // close can report a write error that write itself did not, so its failure counts as a
        // failed save. It runs whether or not the writing succeeded, so the descriptor is not
        // leaked.
        if (::close(descriptor) != 0)
            written = false;
        // A partly written picture is removed, so that the user does not find a broken file in the
        // folder.
        if (!written) {
            ::unlink(path.c_str());
            return kFileIOError;
        }
        if (savedPath)
            *savedPath = path;
        return 0;
    } catch (const std::bad_alloc&) {
        return kFileNoSpaceError;
    }
}

// --- CameraRoll

namespace {

// The memory comes from the collector that owns the class, and the object is then built in place.
// The cast of cls holds because createClassClosure passes this function to CameraRollClass only.
pondrak::ScriptObject* createCameraRoll(pondrak::ClassClosure* cls)
{
    pondrak::Traits* traits = cls->instanceTraits();
    void* memory = pondrak::ScriptObject::allocInstance(grumel::collectorOf(cls), traits, sizeof(CameraRollObject));
    return new (memory) CameraRollObject(traits, cls->prototypePtr(), static_cast<CameraRollClass*>(cls));
}

} // namespace

pondrak::ClassClosure* CameraRollClass::createClassClosure(pondrak::VTable* cvtable)
{
    ClassClosure* made = new (ClassClosure::allocClassObject(cvtable, sizeof(CameraRollClass)))
        CameraRollClass(cvtable, createCameraRoll);
    made->createVanillaPrototype();
    return made;
}

// The worker test comes first, so a worker gets false without the platform being asked.
bool CameraRollClass::get_supportsAddBitmapData()
{
    return !static_cast<PlayerAvmCore*>(core())->isWorkerCore() && PlatformMediaManager::supportsAddBitmapData();
}

bool CameraRollClass::get_supportsBrowseForImage()
{
    auto* core = static_cast<PlayerAvmCore*>(this->core());
    return !core->isWorkerCore() && core->corePlayer().componentFactory().imagePicker() != nullptr;
}

pondrak::String* CameraRollClass::get_permissionStatus()
{
    auto* core = static_cast<PlayerAvmCore*>(this->core());
    // A worker reads "denied" whatever the user has granted, matching the constructor, which
    // refuses workers.
    if (core->isWorkerCore())
        return core->internStringLatin1("denied");
    std::string status = PlatformMediaManager::permissionStatus();
    return core->internStringLatin1(status.c_str());
}

// Throws SecurityError unless the calling code is in the Application or Runtime sandbox. A call
// without a known security context is treated as Remote and therefore refused.
void checkApplicationSandbox(PlayerAvmCore& core)
{
    SecurityContext* caller = core.callerSecurityContext();
    SandboxType type = caller ? caller->sandboxType() : SandboxType::Remote;
    if (type != SandboxType::Application && type != SandboxType::Runtime)
        core.throwFormattedError(pondrak::BuiltinClassId::SecurityError, kApplicationSandboxOnlyError, {});
}

void throwPermissionError(PlayerAvmCore& core, pondrak::ClassClosure* errorClass, const char* className)
{
    // Without a PermissionError class the plain Error class stands in, so the caller still gets an
    // exception with the same message and number.
    if (!errorClass)
        errorClass = mediaToplevel(&core)->builtinClass(pondrak::BuiltinClassId::Error);
    // The first slot is the receiver and is not counted, hence three atoms but an argument count
    // of 2: the message, then the error number.
    pondrak::Atom argv[] = { pondrak::nullObjectAtom,
        core.formatErrorMessage(kPermissionRequiredError, { core.internStringLatin1(className) })->toAtom(),
        pondrak::AvmCore::intToAtom(kPermissionRequiredError) };
    core.throwAtom(errorClass->construct(2, argv));
}

PlayerAvmCore* CameraRollObject::playerCore() const
{
    return static_cast<PlayerAvmCore*>(core());
}

// Prefers the toplevel of the script now running, so errors are made from that code's classes.
// When no script is running there is none, and the core's own toplevel is used.
pondrak::Toplevel* mediaToplevel(pondrak::AvmCore* core)
{
    pondrak::Toplevel* running = api::display::toplevelOfRunningCode(core);
    return running ? running : static_cast<PlayerAvmCore*>(core)->toplevel();
}

PlayerAvmCore* CameraRollBrowseOptionsObject::playerCore() const
{
    return static_cast<PlayerAvmCore*>(core());
}

void CameraRollObject::checkConstruction()
{
    PlayerAvmCore& core = *playerCore();
    if (core.isWorkerCore())
        core.throwFormattedError(pondrak::BuiltinClassId::IllegalOperationError, kNotAvailableInContextError, {});
    checkApplicationSandbox(core);
}

// PermissionError 3800 naming the class unless the album is granted ("unknown" too).
void CameraRollObject::checkPermission()
{
    if (PlatformMediaManager::permissionStatus() != "granted")
        throwPermissionError(*playerCore(), m_class->permissionErrorClass(), "CameraRoll");
}

// The picture is encoded and written during this call, so a large bitmap holds up the script; only
// the "complete" or "error" event comes later. The checks throw and must stay ahead of the
// operation's creation, so that a refused call leaves no operation without a result.
void CameraRollObject::addBitmapData(api::display::BitmapDataObject* bitmapData)
{
    checkPermission();
    if (!bitmapData)
        mediaToplevel(core())->throwNullArgumentError("bitmapData");
    if (!bitmapData->valid())
        mediaToplevel(core())->throwArgumentError(pondrak::kInvalidBitmapDataError);
    auto* operation = new CameraRollOperation(*this);
    int32_t result = saveBitmap(*bitmapData);
    operation->postResult([result](CameraRollObject& target) { target.onSaveResult(result); });
}

namespace {

// One browse at a time in the whole process, whichever player or object asked; main thread only.
bool s_browsing = false;

// Content of later versions gets picked pictures redrawn upright; earlier content gets them
// as the picker delivered them.
constexpr int32_t kUprightPicturesAfterVersion = 55;

// Turns the script's options into the picker's placement. Null options, or options with no width,
// no height and an empty origin, return the default placement with customized left as it was. An
// empty origin is judged by its size alone, so one at 5, 5 with no extent still asks for nothing.
ImagePickerPlacement placementOf(CameraRollBrowseOptionsObject* options)
{
    ImagePickerPlacement placement;
    if (!options)
        return placement;
    const foundation::SRECT& origin = options->origin();
    double width = options->get_width();
    double height = options->get_height();
    // The same test as the script's: options all zero ask for nothing.
    if (width == 0 && height == 0 && origin.xmin == origin.xmax && origin.ymin == origin.ymax)
        return placement;
    placement.customized = true;
    // Only the width is brought into the picker's range. This also applies when the script set
    // just a height or an origin, so a width of 0 below kMinimumWidth is raised to it.
    placement.width = std::clamp(width, ImagePickerPlacement::kMinimumWidth, ImagePickerPlacement::kMaximumWidth);
    placement.height = height;
    placement.x = origin.xmin;
    placement.y = origin.ymin;
    // The origin is stored as edges while the placement wants sizes; edges 10 and 110 give a width
    // of 100.
    placement.originWidth = double(origin.xmax) - double(origin.xmin);
    placement.originHeight = double(origin.ymax) - double(origin.ymin);
    return placement;
}

} // namespace

bool CameraRollObject::isBrowsing()
{
    return s_browsing;
}

// The factory's picker shows the user's pictures; without one the request ends in error 2037.
// The result always arrives as a message: "select" with the picture's stream, "cancel", or
// "error" 2041 while another browse is up.
void CameraRollObject::browseForImage(CameraRollBrowseOptionsObject* options)
{
    checkPermission();
    ImagePickerPlacement placement = placementOf(options);
    auto* operation = new CameraRollOperation(*this);
    PlayerAvmCore& core = *playerCore();
    PlatformImagePicker* picker = core.corePlayer().componentFactory().imagePicker();
    // A missing picker and a browse already under way are answered through the operation rather
    // than thrown, so the script learns of them by event.
    if (!picker) {
        operation->postResult([](CameraRollObject& target) { target.onBrowseResult(kIncorrectSequenceError); });
        return;
    }
    if (s_browsing) {
        operation->postResult([](CameraRollObject& target) { target.onBrowseResult(kOneFileBrowseSessionError); });
        return;
    }
    // Must be set before browse is called: a picker that answers within the call clears the flag
    // in its callback, and setting it afterwards would block further browsing.
    s_browsing = true;
    // The callback keeps the registry and the operation's number instead of a pointer to this
    // object or the operation, since the picker may answer long after this method has returned.
    foundation::ASyncManager* registry = operation->registry();
    int64_t id = operation->id();
    // Decided when the request is made and carried into the callback. The comparison is strict:
    // version 55 gets the picture as delivered, 56 gets it upright.
    bool upright = core.corePlayer().contentVersion() > kUprightPicturesAfterVersion;
    picker->browse(placement, [registry, id, upright](const PlatformImagePicker::Choice& choice) {
        // Cleared before the picture is read, whatever the user chose, so a cancelled or
        // unreadable choice also lets the next browse begin.
        s_browsing = false;
        auto picture = std::make_shared<PictureFile>();
        // A picture that cannot be read ends the browse as a cancel, as no picture came.
        if (!choice.picked || !readPictureFile(choice.path, *picture)) {
            CameraRollOperation::postResult(registry, id, [](CameraRollObject& target) { target.onBrowseResult(0); });
            return;
        }
        if (upright)
            picture->standUpright();
        // The picture is shared with the posted function because reading ends before the result is
        // delivered. Its pixels are moved out, not copied, so this function can deliver them only
        // once.
        CameraRollOperation::postResult(registry, id, [picture](CameraRollObject& target) {
            target.onImageSelected(std::make_unique<MediaBufferSource>(
                std::move(picture->pixels), picture->width, picture->height, picture->transparent));
        });
    });
}

// Needs no permission beforehand, unlike the other requests. Both branches use the same answer
// function, so the script gets a "permissionStatus" event even where the host has no permission
// services.
void CameraRollObject::requestPermission()
{
    auto* operation = new CameraRollOperation(*this);
    foundation::ASyncManager* registry = operation->registry();
    int64_t id = operation->id();
    auto answer = [registry, id](const std::string& status) {
        CameraRollOperation::postResult(registry, id, [status](CameraRollObject& target) {
            // The event knows only two outcomes: a status other than "granted", for instance
            // "unknown", is reported as "denied".
            target.onPermissionStatus(status == "granted" ? "granted" : "denied");
        });
    };
    if (DevicePermissions* permissions = DevicePermissions::installed())
        permissions->request(DevicePermissions::PhotoLibrary, answer);
    else
        answer("denied");
}

// Ends a save with "complete" for 0, otherwise with an "error" event carrying the message and the
// number. onBrowseResult uses it for its errors too.
void CameraRollObject::onSaveResult(int32_t error)
{
    PlayerAvmCore& core = *playerCore();
    if (error == 0) {
        dispatchLoadEvent(core, this, "complete");
        return;
    }
    dispatchNewLoadEvent(core, this, api::display::ApiClass::ErrorEvent, "error", [&](pondrak::Atom* arguments) {
        arguments[0] = core.getErrorMessage(error)->toAtom();
        arguments[1] = pondrak::AvmCore::intToAtom(error);
        // The function fills the event's extra arguments and returns how many it set.
        return 2;
    });
}

void CameraRollObject::onBrowseResult(int32_t error)
{
    // Here 0 means that no picture came, so it must not reach onSaveResult, which would report
    // "complete".
    if (error == 0) {
        dispatchLoadEvent(*playerCore(), this, "cancel");
        return;
    }
    onSaveResult(error);
}

// Wraps the picture in a stream and dispatches "select" with a promise for it. If no stream can be
// made, the browse ends as a cancel, so the script still hears of its end.
void CameraRollObject::onImageSelected(std::unique_ptr<MediaBufferSource> source)
{
    PlayerAvmCore& core = *playerCore();
    InputMediaStreamObject* stream = newInputMediaStream(m_class->inputMediaStreamClass(), std::move(source));
    if (!stream) {
        onBrowseResult(0);
        return;
    }
    dispatchMediaStreamEvent(core, m_class->mediaPromiseClass(), this, "select", stream, "image");
}

void CameraRollObject::onPermissionStatus(const std::string& status)
{
    PlayerAvmCore& core = *playerCore();
    dispatchNewLoadEvent(core, this, api::display::ApiClass::PermissionEvent, "permissionStatus",
        [&](pondrak::Atom* arguments) {
            arguments[0] = core.internStringLatin1(status.c_str())->toAtom();
            return 1;
        });
}

// --- CameraRollBrowseOptions

pondrak::ClassClosure* CameraRollBrowseOptionsClass::createClassClosure(pondrak::VTable* cvtable)
{
    return pondrak::newClassOfNativeInstances<CameraRollBrowseOptionsClass, CameraRollBrowseOptionsObject>(cvtable);
}

void CameraRollBrowseOptionsObject::checkConstruction()
{
    checkApplicationSandbox(*playerCore());
}

double CameraRollBrowseOptionsObject::get_width()
{
    return m_width;
}

double CameraRollBrowseOptionsObject::get_height()
{
    return m_height;
}

void CameraRollBrowseOptionsObject::set_width(double value)
{
    // NaN needs its own test because every comparison with it is false, so value < 0 alone would
    // let it in. On an error the old width stays.
    if (std::isnan(value) || value < 0)
        mediaToplevel(core())->throwArgumentError(pondrak::kInvalidParameterError);
    m_width = value;
}

void CameraRollBrowseOptionsObject::set_height(double value)
{
    if (std::isnan(value) || value < 0)
        mediaToplevel(core())->throwArgumentError(pondrak::kInvalidParameterError);
    m_height = value;
}

// Builds a new Rectangle on each call, so changing the returned one does not move the stored
// origin; the script has to assign it back. The values are the rounded ones that set_origin kept.
pondrak::ScriptObject* CameraRollBrowseOptionsObject::get_origin()
{
    PlayerAvmCore& core = *playerCore();
    pondrak::Atom argv[] = { pondrak::nullObjectAtom, pondrak::AvmCore::intToAtom(m_origin.xmin),
        pondrak::AvmCore::intToAtom(m_origin.ymin), core.doubleToAtom(double(m_origin.xmax) - m_origin.xmin),
        core.doubleToAtom(double(m_origin.ymax) - m_origin.ymin) };
    return api::display::objectOfAtom(core.events().apiClass(api::display::ApiClass::Rectangle)->construct(4, argv));
}

// Reads the four numbers by property name, so what matters is that the object has them, not its
// class. A missing property reads as undefined, becomes NaN and is refused. Reading may run script
// getters that throw, and m_origin is assigned only after all four have passed, so a failure
// leaves the old origin whole.
void CameraRollBrowseOptionsObject::set_origin(pondrak::ScriptObject* value)
{
    if (!value)
        mediaToplevel(core())->throwNullArgumentError("origin");
    pondrak::AvmCore* scriptCore = core();
    pondrak::Toplevel* toplevel = mediaToplevel(scriptCore);
    auto number = [&](const char* name) {
        return scriptCore->atomToNumber(toplevel->getPublicProperty(value->toAtom(), scriptCore->internConstantStringLatin1(name)));
    };
    double x = number("x"), y = number("y"), width = number("width"), height = number("height");
    if (std::isnan(x) || std::isnan(y) || std::isnan(width) || std::isnan(height) || width < 0 || height < 0)
        toplevel->throwArgumentError(pondrak::kInvalidParameterError);
    m_origin = rectangleToSRECT(x, y, width, height);
}

foundation::SRECT rectangleToSRECT(double x, double y, double width, double height)
{
    auto edge = [](double value) {
        constexpr double limit = 1073741823.0;
        // fmax returns its other argument when given NaN, so an edge that is not a number, such as
        // negative infinity plus infinity, becomes the lower limit instead of reaching the
        // conversion.
        return int32_t(std::nearbyint(std::fmin(std::fmax(value, -limit), limit)));
    };
    return { edge(x), edge(x + width), edge(y), edge(y + height) };
}

// --- MediaPromise

pondrak::ClassClosure* MediaPromiseClass::createClassClosure(pondrak::VTable* cvtable)
{
    return pondrak::newClassOfNativeInstances<MediaPromiseClass, MediaPromiseObject>(cvtable);
}

pondrak::String* MediaPromiseObject::get_relativePath()
{
    return m_relativePath;
}

pondrak::String* MediaPromiseObject::get_mediaType()
{
    return m_mediaType;
}

pondrak::String* MediaPromiseObject::getURI()
{
    return m_uri;
}

InputMediaStreamObject* MediaPromiseObject::getMediaStreamObject()
{
    return m_mediaStream;
}

// Describes a picture or video by its file and leaves the stream alone. A promise filled only this
// way has no stream, which is how open and isAsync tell it apart.
void MediaPromiseObject::setFile(pondrak::String* uri, pondrak::String* mediaType, pondrak::String* relativePath)
{
    m_uri = uri;
    m_mediaType = mediaType;
    m_relativePath = relativePath;
}

// The counterpart of setFile for media held in memory: the URI and relative path are not touched.
void MediaPromiseObject::setStream(InputMediaStreamObject* stream, pondrak::String* mediaType)
{
    m_mediaStream = stream;
    m_mediaType = mediaType;
}

namespace {

// A MediaEvent of the type at the target carrying a new promise that fill completes.
template <typename Fill>
void dispatchPromiseEvent(PlayerAvmCore& core, pondrak::ClassClosure* promiseClass, pondrak::ScriptObject* target,
    const char* type, const Fill& fill)
{
    dispatchNewLoadEvent(core, target, api::display::ApiClass::MediaEvent, type, [&](pondrak::Atom* arguments) {
        pondrak::Atom argv[] = { pondrak::nullObjectAtom };
        // The promise is constructed while the event's arguments are being gathered and is filled
        // before it is handed over, so listeners see it complete.
        auto* promise = static_cast<MediaPromiseObject*>(api::display::objectOfAtom(promiseClass->construct(0, argv)));
        fill(*promise);
        arguments[0] = promise->toAtom();
        return 1;
    });
}

} // namespace

void dispatchMediaStreamEvent(PlayerAvmCore& core, pondrak::ClassClosure* promiseClass, pondrak::ScriptObject* target,
    const char* type, InputMediaStreamObject* stream, const char* mediaType)
{
    dispatchPromiseEvent(core, promiseClass, target, type,
        [&](MediaPromiseObject& promise) { promise.setStream(stream, core.internStringLatin1(mediaType)); });
}

void dispatchMediaFileEvent(PlayerAvmCore& core, pondrak::ClassClosure* promiseClass, pondrak::ScriptObject* target,
    const char* type, const std::string& uri, const std::string& mediaType, const std::string& relativePath)
{
    // The lengths are passed explicitly, and the strings are created only when the promise is
    // filled.
    auto text = [&](const std::string& value) {
        return pondrak::String::createUTF8(&core, reinterpret_cast<const uint8_t*>(value.data()), int32_t(value.size()));
    };
    dispatchPromiseEvent(core, promiseClass, target, type,
        [&](MediaPromiseObject& promise) { promise.setFile(text(uri), text(mediaType), text(relativePath)); });
}

// Returns null when the class or the source is missing, or when the constructed object is not an
// InputMediaStreamObject. Callers must test for it, as onImageSelected does. The source is owned
// by this call, so it is freed if no stream takes it.
InputMediaStreamObject* newInputMediaStream(pondrak::ClassClosure* streamClass, std::unique_ptr<MediaBufferSource> source)
{
    if (!streamClass || !source)
        return nullptr;
    // Only the receiver slot is passed, with a count of 0; the source cannot travel as a script
    // argument and is attached after construction.
    pondrak::Atom argv[] = { pondrak::nullObjectAtom };
    auto* stream = dynamic_cast<InputMediaStreamObject*>(api::display::objectOfAtom(streamClass->construct(0, argv)));
    if (stream)
        stream->attachSource(std::move(source));
    return stream;
}

} // namespace player

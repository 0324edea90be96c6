#pragma once

#include "foundation/geometry/Geometry.h"
#include "gc/GC.h"
#include "vm/core/Atom.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/PlainObject.h"
#include "vm/library/Serialization/DataStream.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pondrak {
class String;
class Toplevel;
}

namespace api::display {
class BitmapDataObject;
}

namespace player {

class CameraRollBrowseOptionsObject;
class InputMediaStreamObject;
class MediaBufferSource;
class MediaStreamReader;
class PlayerAvmCore;

// The album's services on this platform: saving pictures into the user's pictures folder and
// the photo-library permission of the host. Browsing goes through the picker of the player's
// component factory.
class PlatformMediaManager {
public:
    static bool supportsAddBitmapData() { return true; }
    // "granted", "denied" or "unknown".
    static std::string permissionStatus();
    // The PNG file name a new picture takes in the folder: the time of the save, numbered
    // when a file of that name exists.
    static std::string newPictureName(const std::string& folder);
};

// The class object of CameraRoll; it knows the library classes its objects make (the error of
// a missing permission, the promises of picked images).
class CameraRollClass : public pondrak::ClassClosure {
public:
    using pondrak::ClassClosure::ClassClosure;
    static pondrak::ClassClosure* createClassClosure(pondrak::VTable* cvtable);

    void setMadeClasses(pondrak::ClassClosure* permissionError, pondrak::ClassClosure* mediaPromise,
        pondrak::ClassClosure* inputMediaStream)
    {
        m_permissionErrorClass = permissionError;
        m_mediaPromiseClass = mediaPromise;
        m_inputMediaStreamClass = inputMediaStream;
    }
    pondrak::ClassClosure* permissionErrorClass() const { return m_permissionErrorClass; }
    pondrak::ClassClosure* mediaPromiseClass() const { return m_mediaPromiseClass; }
    pondrak::ClassClosure* inputMediaStreamClass() const { return m_inputMediaStreamClass; }

    // Natives. A worker supports nothing and is always denied.
    bool get_supportsAddBitmapData();
    bool get_supportsBrowseForImage();
    pondrak::String* get_permissionStatus();

private:
    // Made with the library block, which keeps them as long as this class.
    pondrak::ClassClosure* m_permissionErrorClass { nullptr };
    pondrak::ClassClosure* m_mediaPromiseClass { nullptr };
    pondrak::ClassClosure* m_inputMediaStreamClass { nullptr };
};

// The native half of CameraRoll. Every request becomes an operation of the player whose one
// result arrives later as an event on this object: "complete" or "error" for a save, "select",
// "cancel" or "error" for a browse, "permissionStatus" for a request.
class CameraRollObject : public pondrak::PlainObject {
public:
    CameraRollObject(pondrak::Traits* traits, pondrak::ScriptObject* prototype, CameraRollClass* cls)
        : PlainObject(traits, prototype)
        , m_class(cls)
    {
    }

    // IllegalOperationError 3731 in a worker; SecurityError 3205 outside application and
    // runtime content.
    void checkConstruction();

    // Natives.
    void addBitmapData(api::display::BitmapDataObject* bitmapData);
    void browseForImage(CameraRollBrowseOptionsObject* options);
    void requestPermission();

    // The results, on the main thread.
    void onSaveResult(int32_t error);
    // 0: "cancel"; otherwise the ErrorEvent of the error.
    void onBrowseResult(int32_t error);
    void onImageSelected(std::unique_ptr<MediaBufferSource> source);
    void onPermissionStatus(const std::string& status);

    // Whether a browse is up somewhere in the process.
    static bool isBrowsing();

    PlayerAvmCore* playerCore() const;

private:
    void checkPermission();

    CameraRollClass* m_class;
};

// The toplevel of the running code, else the core's: where the media classes raise errors.
pondrak::Toplevel* mediaToplevel(pondrak::AvmCore* core);
// SecurityError 3205 unless the running code is application or runtime content.
void checkApplicationSandbox(PlayerAvmCore& core);
// PermissionError 3800 naming the class (of the error class given, else Error).
[[noreturn]] void throwPermissionError(PlayerAvmCore& core, pondrak::ClassClosure* errorClass, const char* className);

// The result of saving pixels as a PNG picture in a folder: 0, 3004 (too little memory to
// hold the picture), 2015 (it cannot be encoded) or 2038 (the file cannot be written).
// pixels are 0xAARRGGBB words, premultiplied when transparent.
int32_t savePictureInto(const std::string& folder, const uint32_t* pixels, ptrdiff_t stride, int32_t width,
    int32_t height, bool transparent, std::string* savedPath = nullptr);

class CameraRollBrowseOptionsClass : public pondrak::ClassClosure {
public:
    using pondrak::ClassClosure::ClassClosure;
    static pondrak::ClassClosure* createClassClosure(pondrak::VTable* cvtable);
};

// Where a tablet's picker points (origin, in the root view's coordinates) and its size.
class CameraRollBrowseOptionsObject : public pondrak::PlainObject {
public:
    using pondrak::PlainObject::PlainObject;

    void checkConstruction();

    // Natives: ArgumentError 2004 for a negative or NaN size or a Rectangle with a negative or
    // NaN part.
    double get_width();
    void set_width(double value);
    double get_height();
    void set_height(double value);
    pondrak::ScriptObject* get_origin();
    void set_origin(pondrak::ScriptObject* value);

    const foundation::SRECT& origin() const { return m_origin; }

private:
    PlayerAvmCore* playerCore() const;

    double m_width { 0 };
    double m_height { 0 };
    foundation::SRECT m_origin { 0, 0, 0, 0 };
};

// The edges of a rectangle as the picker's origin keeps them: each clamped to
// -1073741823..1073741823 and rounded to the nearest integer, halves to even.
foundation::SRECT rectangleToSRECT(double x, double y, double width, double height);

class MediaPromiseClass : public pondrak::ClassClosure {
public:
    using pondrak::ClassClosure::ClassClosure;
    static pondrak::ClassClosure* createClassClosure(pondrak::VTable* cvtable);
};

// A picked or captured medium: the URI, media type and relative path of a file, or the stream
// of an image's bytes. Only the system fills a promise.
class MediaPromiseObject : public pondrak::PlainObject {
public:
    using pondrak::PlainObject::PlainObject;

    pondrak::String* get_relativePath();
    pondrak::String* get_mediaType();
    pondrak::String* getURI();
    InputMediaStreamObject* getMediaStreamObject();

    void setFile(pondrak::String* uri, pondrak::String* mediaType, pondrak::String* relativePath);
    void setStream(InputMediaStreamObject* stream, pondrak::String* mediaType);

private:
    grumel::GCMember<pondrak::String> m_relativePath;
    grumel::GCMember<pondrak::String> m_mediaType;
    grumel::GCMember<pondrak::String> m_uri;
    grumel::GCMember<InputMediaStreamObject> m_mediaStream;
};

// A MediaEvent of the type at the target carrying a new promise of the stream ("select" of a
// picked image).
void dispatchMediaStreamEvent(PlayerAvmCore& core, pondrak::ClassClosure* promiseClass, pondrak::ScriptObject* target,
    const char* type, InputMediaStreamObject* stream, const char* mediaType);
// A MediaEvent of the type at the target carrying a new promise of a file (UTF-8 texts).
void dispatchMediaFileEvent(PlayerAvmCore& core, pondrak::ClassClosure* promiseClass, pondrak::ScriptObject* target,
    const char* type, const std::string& uri, const std::string& mediaType, const std::string& relativePath);
// A new InputMediaStream reading the source; null when none could be made.
InputMediaStreamObject* newInputMediaStream(pondrak::ClassClosure* streamClass, std::unique_ptr<MediaBufferSource> source);

// The bytes of a picked image: the picture until it is encoded (PNG when it has transparent
// pixels, JPEG at quality 90 when it is opaque), then the encoded bytes. load runs on the
// reader's worker; the bytes are read on the main thread only once loaded.
class MediaBufferSource {
public:
    // pixels are 0xAARRGGBB words, premultiplied when transparent, width × height of them.
    MediaBufferSource(std::vector<uint32_t> pixels, int32_t width, int32_t height, bool transparent);
    // Bytes already encoded (a medium of another kind).
    explicit MediaBufferSource(std::vector<uint8_t> encoded);
    virtual ~MediaBufferSource() = default;

    virtual bool load();
    bool isLoaded() const { return m_loaded; }
    size_t availableSize() const { return m_encoded.size(); }
    const uint8_t* data() const { return m_encoded.data(); }

private:
    std::vector<uint32_t> m_pixels;
    int32_t m_width { 0 };
    int32_t m_height { 0 };
    bool m_transparent { false };
    std::vector<uint8_t> m_encoded;
    bool m_loaded { false };
};

class InputMediaStreamClass : public pondrak::ClassClosure {
public:
    using pondrak::ClassClosure::ClassClosure;
    static pondrak::ClassClosure* createClassClosure(pondrak::VTable* cvtable);
};

// The native half of InputMediaStream: a read-only byte stream over its reader. Without a
// reader (a stream a script made) open and close do nothing and every read is IOError 2029.
class InputMediaStreamObject : public pondrak::PlainObject {
public:
    InputMediaStreamObject(pondrak::Traits* traits, pondrak::ScriptObject* prototype);
    ~InputMediaStreamObject() override;

    PlayerAvmCore* playerCore() const;
    // Gives the stream its reader over the source.
    void attachSource(std::unique_ptr<MediaBufferSource> source);
    MediaStreamReader* reader() const { return m_reader; }
    // The reader was taken away (its player shut down): reads find no stream.
    void readerGone(MediaStreamReader* reader);

    // Natives.
    void open();
    void close();
    uint32_t get_bytesAvailable();
    pondrak::String* get_endian();
    void set_endian(pondrak::String* type);
    uint32_t get_objectEncoding();
    void set_objectEncoding(uint32_t version);
    void readBytes(pondrak::Atom bytes, uint32_t offset, uint32_t length);
    bool readBoolean();
    int32_t readByte();
    uint32_t readUnsignedByte();
    int32_t readShort();
    uint32_t readUnsignedShort();
    int32_t readInt();
    uint32_t readUnsignedInt();
    double readFloat();
    double readDouble();
    pondrak::String* readMultiByte(uint32_t length, pondrak::String* charSet);
    pondrak::String* readUTF();
    pondrak::String* readUTFBytes(uint32_t length);
    pondrak::Atom readObject();

private:
    // IOError 2029 unless the reader's source is loaded; the readable bytes brought up to
    // what the worker made available.
    void checkOpen();
    template <typename T> T readValue();

    MediaStreamReader* m_reader { nullptr };
    pondrak::serialization::DataSettings m_settings;
};

} // namespace player

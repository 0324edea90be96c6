// The native halves of the buffers, programs and textures a 3D context creates: their upload
// checks and the engine uploads, and dispose.
#include "player/library/display3D/Context3DObjects.h"
#include "player/library/display3D/Context3DCapture.h"

#include "api/display/BitmapDataObject.h"
#include "api/display/EventSystem.h"
#include "bitmap/Canvas.h"
#include "gpu3d/gles/GLESContext3D.h"
#include "gpu3d/gles/GLESTextures3D.h"
#include "media/streams/DecodedFrameConsumers.h"
#include "movie/display/VideoNode.h"
#include "player/library/display3D/Display3DArguments.h"
#include "player/library/display3D/TextureContainerUpload.h"
#include "player/library/loader/LoaderCompiled.h"
#include "player/library/media/CameraObject.h"
#include "player/library/net/NetStreamObject.h"
#include "player/library/net/NetStreamPlayback.h"
#include "player/library/video/StageVideoContent.h"
#include "shared/messages/PlayerErrors.h"
#include "player/script/PlayerAvmCore.h"
#include "player/view/GLES2VideoSink.h"
#include "vm/core/ErrorCodes.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/library/ByteArray/ByteArrayNatives.h"
#include "vm/library/Serialization/NativeInstance.h"
#include "vm/library/Vector/VectorNatives.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace player {

using glimt::gpu3d::Resource3D;
namespace gpu3d = glimt::gpu3d;

namespace {

// The cast is unchecked: it relies on the objects of this library living in a PlayerAvmCore.
PlayerAvmCore& playerCoreOf(pondrak::AvmCore* core)
{
    return *static_cast<PlayerAvmCore*>(core);
}

// Being noreturn, it lets a failed check stand as a plain guard, and lets the TooShort case in
// uploadContainer end without a break.
[[noreturn]] void throwBadInputSize(PlayerAvmCore& core)
{
    core.toplevel()->throwRangeError(kBadInputSizeError);
}

// Whether start and count lie within the size, as unsigned numbers (count 0 always does when
// the start is at most the size).
bool rangeFits(uint32_t start, uint32_t count, uint32_t size)
{
    // The sum is made in 64 bits so that it cannot wrap. A script's start of -1 arrives as
    // 4294967295; with a count of 1 the sum is 4294967296, above any 32-bit size, while in 32 bits
    // it would be 0 and pass.
    return uint64_t(start) + count <= size;
}

// An upload's source argument, refused when null; then null when the object holds no engine
// resource (the upload does nothing), and refused when the resource's context is gone.
template <typename Source, typename Resource>
Source* uploadSource(PlayerAvmCore& core, pondrak::Atom data, const Resource* resource)
{
    // A value of another class has already thrown inside display3DArgument, so null here means
    // that the script passed null or undefined. That is refused even after dispose(), because the
    // resource is looked at only afterwards.
    auto* source = display3DArgument<Source>(core, data);
    if (!source)
        core.toplevel()->throwNullArgumentError("data");
    if (!resource)
        return nullptr;
    // The resource can outlive its context, as the script object still holds a reference to it. A
    // missing owner is how that shows.
    if (!resource->owner())
        core.toplevel()->throwError(kContext3DDisposedError);
    return source;
}

// Drops the script object's reference; the engine deletes the resource once nothing uses it.
template <typename Resource> void releaseReference(Resource*& resource)
{
    // The field is cleared before the release, so nothing that runs during the release finds the
    // old pointer. A second call sees null and does nothing, which lets a destructor run after
    // dispose().
    if (Resource* held = resource) {
        resource = nullptr;
        Resource3D::release(held);
    }
}

} // namespace

// --- IndexBuffer3D

pondrak::ClassClosure* IndexBuffer3DClass::createClassClosure(pondrak::VTable* cvtable)
{
    return pondrak::newClassOfNativeInstances<IndexBuffer3DClass, IndexBuffer3DObject>(cvtable);
}

IndexBuffer3DObject::~IndexBuffer3DObject()
{
    // Gives the reference back when the script never called dispose(), and does nothing when it
    // did. No capture record is written on this path.
    releaseReference(m_engineBuffer);
}

void IndexBuffer3DObject::setEngineBuffer(Resource3D* buffer)
{
    // The object takes over the reference that releaseReference later gives back. The pointer is
    // stored before it is tested, so a buffer that turns out invalid is still released when this
    // object goes.
    m_engineBuffer = static_cast<gpu3d::IndexBuffer3DResource*>(buffer);
    if (!m_engineBuffer || !m_engineBuffer->isValid())
        playerCoreOf(core()).toplevel()->throwArgumentError(kBufferCreationFailedError);
    // Starts the buffer's record of pending ranges afresh for its full number of indices. It has
    // to follow the test above, since the pointer may be null until then.
    m_engineBuffer->pendingRanges().reset(m_engineBuffer->numIndices());
}

void IndexBuffer3DObject::uploadFromVector(pondrak::Atom data, int32_t startOffset, int32_t count)
{
    PlayerAvmCore& core = playerCoreOf(this->core());
    auto* vector = uploadSource<pondrak::UIntVectorObject>(core, data, m_engineBuffer);
    if (!vector)
        return;
    // The sign is tested first, because the cast would turn -1 into 4294967295. A vector longer
    // than count is accepted and only its first count elements are used. A negative startOffset
    // has no test of its own: as an unsigned number it is too large for rangeFits.
    if (count < 0 || uint32_t(count) > vector->get_length())
        throwBadInputSize(core);
    if (!rangeFits(uint32_t(startOffset), uint32_t(count), m_engineBuffer->numIndices()))
        throwBadInputSize(core);
    // Recorded ahead of the cast to the GL buffer and of the narrowing below, so a capture shows
    // the 32-bit indices as the script gave them. The copy is made only while a capture runs.
    if (isCapturing3D(core.corePlayer())) {
        // The field names here and the values in the call below pair up by position, so both lists
        // have to change together.
        static const telemetry::Amf3StaticTraits traits(
            "IndexBuffer3D_upload32", { "indexBufferId", "source", "offset", "count" });
        std::vector<uint32_t> source(static_cast<size_t>(count));
        for (uint32_t i = 0; i < uint32_t(count); ++i)
            source[i] = vector->elementAt(i);
        capture3DCall(core.corePlayer(), ".3d.as.IndexBuffer.upload32", traits,
            { CaptureField::ofId(this), CaptureField::ofBytes(source.data(), source.size() * 4),
                CaptureField::ofInt(startOffset), CaptureField::ofInt(count) });
    }
    // An engine buffer that is not the GL one gives null here, and the upload then ends quietly,
    // with its arguments checked and recorded.
    auto* buffer = dynamic_cast<gpu3d::GLESIndexBuffer3D*>(m_engineBuffer);
    if (!buffer)
        return;
    // Indices are 16 bits wide on the GPU: larger values keep their low 16 bits.
    std::vector<uint16_t> indices(static_cast<size_t>(count));
    // An index of 65535 stays as it is, while 65536 is stored as 0 and 65537 as 1.
    for (uint32_t i = 0; i < uint32_t(count); ++i)
        indices[i] = uint16_t(vector->elementAt(i));
    buffer->upload(indices.data(), uint32_t(startOffset), uint32_t(count));
}

// The bytes are copied out before the upload, so that a worker sharing the storage cannot
// change them meanwhile.
void IndexBuffer3DObject::uploadFromByteArray(pondrak::Atom data, int32_t byteArrayOffset, int32_t startOffset,
    int32_t count)
{
    PlayerAvmCore& core = playerCoreOf(this->core());
    auto* bytes = uploadSource<pondrak::ByteArrayObject>(core, data, m_engineBuffer);
    if (!bytes)
        return;
    uint32_t length = bytes->get_length();
    // The subtraction is reached only when the offset lies below the length, so it cannot wrap. An
    // index takes two bytes: a 10-byte array read from offset 4 has 6 bytes left, so a count of 3
    // passes and 4 is refused. An offset equal to the length is refused even for a count of 0, and
    // so an empty array always is.
    if (byteArrayOffset < 0 || startOffset < 0 || count < 0 || length <= uint32_t(byteArrayOffset)
        || length - uint32_t(byteArrayOffset) < 2 * uint64_t(count))
        throwBadInputSize(core);
    if (!rangeFits(uint32_t(startOffset), uint32_t(count), m_engineBuffer->numIndices()))
        throwBadInputSize(core);
    const uint8_t* source = bytes->store().data() + byteArrayOffset;
    if (isCapturing3D(core.corePlayer())) {
        static const telemetry::Amf3StaticTraits traits(
            "IndexBuffer3D_upload16", { "indexBufferId", "source", "offset", "count" });
        // The record takes two bytes per index straight from the array, where uploadFromVector
        // records four.
        capture3DCall(core.corePlayer(), ".3d.as.IndexBuffer.upload16", traits,
            { CaptureField::ofId(this), CaptureField::ofBytes(source, size_t(count) * 2),
                CaptureField::ofUint(uint32_t(startOffset)), CaptureField::ofUint(uint32_t(count)) });
    }
    auto* buffer = dynamic_cast<gpu3d::GLESIndexBuffer3D*>(m_engineBuffer);
    if (!buffer)
        return;
    std::vector<uint16_t> indices(static_cast<size_t>(count));
    // Each index is put together low byte first, whatever the array's endian setting: the bytes
    // 0x34 0x12 give 0x1234.
    for (uint32_t i = 0; i < uint32_t(count); ++i)
        indices[i] = uint16_t(source[2 * i] | source[2 * i + 1] << 8);
    buffer->upload(indices.data(), uint32_t(startOffset), uint32_t(count));
}

void IndexBuffer3DObject::dispose()
{
    // No isCapturing3D test is needed before the call, as there are no bytes to prepare for it.
    // Calling dispose() again repeats the capture call but releases nothing, and later uploads
    // find the null buffer and return without an error.
    static const telemetry::Amf3StaticTraits traits("IndexBuffer3D_dispose", { "indexBufferId", "disposedByGC" });
    capture3DCall(playerCoreOf(core()).corePlayer(), ".3d.as.IndexBuffer.dispose", traits,
        { CaptureField::ofId(this), CaptureField::ofBool(false) });
    releaseReference(m_engineBuffer);
}

// --- VertexBuffer3D

pondrak::ClassClosure* VertexBuffer3DClass::createClassClosure(pondrak::VTable* cvtable)
{
    return pondrak::newClassOfNativeInstances<VertexBuffer3DClass, VertexBuffer3DObject>(cvtable);
}

VertexBuffer3DObject::~VertexBuffer3DObject()
{
    releaseReference(m_engineBuffer);
}

void VertexBuffer3DObject::setEngineBuffer(Resource3D* buffer)
{
    // As with an index buffer, the pointer is stored before the test, so that an invalid buffer is
    // released too.
    m_engineBuffer = static_cast<gpu3d::VertexBuffer3DResource*>(buffer);
    if (!m_engineBuffer || !m_engineBuffer->isValid())
        playerCoreOf(core()).toplevel()->throwArgumentError(kBufferCreationFailedError);
    // The pending ranges of a vertex buffer are counted in vertices, not in words or bytes.
    m_engineBuffer->pendingRanges().reset(m_engineBuffer->numVertices());
}

void VertexBuffer3DObject::uploadFromVector(pondrak::Atom data, int32_t startVertex, int32_t numVertices)
{
    PlayerAvmCore& core = playerCoreOf(this->core());
    auto* vector = uploadSource<pondrak::DoubleVectorObject>(core, data, m_engineBuffer);
    if (!vector)
        return;
    // A vertex is measured in 32-bit words, and one vector element fills one word. With 5 words
    // per vertex, 4 vertices need at least 20 elements.
    uint32_t words = m_engineBuffer->data32PerVertex();
    // The product is made in 64 bits. A negative numVertices has no test of its own: it becomes a
    // count above two billion, which this test or the range test below refuses.
    if (vector->get_length() < uint64_t(words) * uint32_t(numVertices))
        throwBadInputSize(core);
    if (!rangeFits(uint32_t(startVertex), uint32_t(numVertices), m_engineBuffer->numVertices()))
        throwBadInputSize(core);
    if (isCapturing3D(core.corePlayer())) {
        static const telemetry::Amf3StaticTraits traits(
            "VertexBuffer3D_uploadDouble", { "vertexBufferId", "source", "startVertex", "countVertices" });
        // The capture keeps the doubles as the script gave them, eight bytes each, while the GPU
        // buffer below gets floats of four.
        std::vector<double> source(size_t(words) * uint32_t(numVertices));
        for (size_t i = 0; i < source.size(); ++i)
            source[i] = vector->elementAt(uint32_t(i));
        capture3DCall(core.corePlayer(), ".3d.as.VertexBuffer.uploadDouble", traits,
            { CaptureField::ofId(this), CaptureField::ofBytes(source.data(), source.size() * 8),
                CaptureField::ofInt(startVertex), CaptureField::ofInt(numVertices) });
    }
    auto* buffer = dynamic_cast<gpu3d::GLESVertexBuffer3D*>(m_engineBuffer);
    if (!buffer)
        return;
    std::vector<float> values(size_t(words) * uint32_t(numVertices));
    // The values lose precision here: a double that no float can represent is rounded, so the GPU
    // does not see exactly what the vector holds.
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = float(vector->elementAt(uint32_t(i)));
    buffer->upload(values.data(), uint32_t(startVertex), uint32_t(numVertices));
}

void VertexBuffer3DObject::uploadFromByteArray(
    pondrak::Atom data, int32_t byteArrayOffset, int32_t startVertex, int32_t numVertices)
{
    PlayerAvmCore& core = playerCoreOf(this->core());
    auto* bytes = uploadSource<pondrak::ByteArrayObject>(core, data, m_engineBuffer);
    if (!bytes)
        return;
    uint32_t length = bytes->get_length();
    uint32_t words = m_engineBuffer->data32PerVertex();
    // The need is counted in bytes, four to a word: 4 vertices of 5 words take 80 bytes after the
    // offset. A negative numVertices is read as a very large count, and an offset equal to the
    // length is refused even for no vertices at all.
    if (byteArrayOffset < 0 || length <= uint32_t(byteArrayOffset)
        || length - uint32_t(byteArrayOffset) < uint64_t(uint32_t(numVertices)) * words * 4)
        throwBadInputSize(core);
    if (!rangeFits(uint32_t(startVertex), uint32_t(numVertices), m_engineBuffer->numVertices()))
        throwBadInputSize(core);
    if (isCapturing3D(core.corePlayer())) {
        static const telemetry::Amf3StaticTraits traits(
            "VertexBuffer3D_upload", { "vertexBufferId", "src", "bytesPerVertex", "startVertex", "numVertices" });
        // Recorded as raw bytes along with the size of a vertex, since bytes alone would not show
        // where one vertex ends. The vector upload records doubles under another name.
        capture3DCall(core.corePlayer(), ".3d.as.VertexBuffer.upload", traits,
            { CaptureField::ofId(this),
                CaptureField::ofBytes(bytes->store().data() + byteArrayOffset, size_t(words) * 4 * uint32_t(numVertices)),
                CaptureField::ofUint(words * 4), CaptureField::ofUint(uint32_t(startVertex)),
                CaptureField::ofUint(uint32_t(numVertices)) });
    }
    auto* buffer = dynamic_cast<gpu3d::GLESVertexBuffer3D*>(m_engineBuffer);
    if (!buffer)
        return;
    // The bytes are taken as floats in the machine's own order, without regard to the array's
    // endian setting. Copying them also gives the upload properly aligned floats, which an array
    // offset such as 3 would not.
    std::vector<float> values(size_t(words) * uint32_t(numVertices));
    // An empty vector may have a null data pointer, which memcpy must not be given even for a size
    // of 0.
    if (!values.empty())
        std::memcpy(values.data(), bytes->store().data() + byteArrayOffset, values.size() * 4);
    buffer->upload(values.data(), uint32_t(startVertex), uint32_t(numVertices));
}

void VertexBuffer3DObject::dispose()
{
    static const telemetry::Amf3StaticTraits traits("VertexBuffer3D_dispose", { "vertexBufferId", "disposedByGC" });
    // The id is taken from the script object, as in the upload records, so a capture can match a
    // dispose to the uploads before it.
    capture3DCall(playerCoreOf(core()).corePlayer(), ".3d.as.VertexBuffer.dispose", traits,
        { CaptureField::ofId(this), CaptureField::ofBool(false) });
    releaseReference(m_engineBuffer);
}

// --- Program3D

pondrak::ClassClosure* Program3DClass::createClassClosure(pondrak::VTable* cvtable)
{
    return pondrak::newClassOfNativeInstances<Program3DClass, Program3DObject>(cvtable);
}

Program3DObject::~Program3DObject()
{
    releaseReference(m_engineProgram);
}

void Program3DObject::setEngineProgram(Resource3D* program)
{
    // Unlike a buffer or a texture, a program is not tested here. A null one is accepted: upload
    // then returns at once, and dispose and the destructor release nothing.
    m_engineProgram = static_cast<gpu3d::Program3DResource*>(program);
}

// Validation, translation and linking raise their errors once the engine call has returned.
void Program3DObject::upload(pondrak::Atom vertexProgram, pondrak::Atom fragmentProgram)
{
    PlayerAvmCore& core = playerCoreOf(this->core());
    pondrak::Toplevel* toplevel = core.toplevel();
    // A disposed program returns before its arguments are looked at, so even null sources raise
    // nothing. The buffer uploads go the other way round and refuse null data first.
    if (!m_engineProgram)
        return;
    if (!m_engineProgram->owner())
        toplevel->throwError(kContext3DDisposedError);
    // The two sources are converted and tested one after the other, so when both are null the
    // error names source_vertex.
    pondrak::ByteArrayObject* vertex = display3DArgument<pondrak::ByteArrayObject>(core, vertexProgram);
    if (!vertex)
        toplevel->throwNullArgumentError("source_vertex");
    pondrak::ByteArrayObject* fragment = display3DArgument<pondrak::ByteArrayObject>(core, fragmentProgram);
    if (!fragment)
        toplevel->throwNullArgumentError("source_fragment");
    // Another worker could change a shareable array during the upload, and the engine call below
    // is given the arrays' own storage, not a copy.
    if (vertex->isShareable() || fragment->isShareable())
        toplevel->throwArgumentError(kSharedByteArrayRefusedError);
    // Tested ahead of the byte order, so an empty array that is also big-endian raises this error
    // and not the endian one.
    if (vertex->get_length() == 0 || fragment->get_length() == 0)
        toplevel->throwArgumentError(3615);
    // Interned strings with the same text are the same object, so the pointers can be compared
    // directly. That holds only because both sides of each comparison are interned.
    pondrak::String* little = core.internConstantStringLatin1("littleEndian");
    if (core.internString(vertex->get_endian()) != little || core.internString(fragment->get_endian()) != little)
        toplevel->throwArgumentError(kProgramNotLittleEndianError);
    // The programs are recorded before they are validated, so a capture also holds those that the
    // engine then refuses.
    if (isCapturing3D(core.corePlayer())) {
        static const telemetry::Amf3StaticTraits traits("Program3D_upload", { "programId", "vertexProgram", "fragmentProgram" });
        capture3DCall(core.corePlayer(), ".3d.as.Program3D.upload", traits,
            { CaptureField::ofId(this), CaptureField::ofBytes(vertex->store().data(), vertex->get_length()),
                CaptureField::ofBytes(fragment->store().data(), fragment->get_length()) });
    }
    auto* program = dynamic_cast<gpu3d::GLESProgram3D*>(m_engineProgram);
    if (!program)
        return;
    // Declared outside the block because validation keeps a pointer to it and the failure is read
    // from it after validation has gone.
    Context3DErrorRecord errors;
    {
        gpu3d::QelnValidationContext validation(&errors, "vertex");
        validation.setDeferred(true);
        if (!program->upload(vertex->store().data(), vertex->get_length(), fragment->store().data(),
                fragment->get_length(), validation))
            validation.raise();
    }
    // Reached after a successful upload too, so raise has to return normally when nothing was
    // recorded.
    errors.raise(core);
}

void Program3DObject::dispose()
{
    static const telemetry::Amf3StaticTraits traits("Program3D_dispose", { "programId", "disposedByGC" });
    capture3DCall(playerCoreOf(core()).corePlayer(), ".3d.as.Program3D.dispose", traits,
        { CaptureField::ofId(this), CaptureField::ofBool(false) });
    // Only this object's reference goes. The arguments of a later upload are no longer even looked
    // at, since the null program ends that call first.
    releaseReference(m_engineProgram);
}

// --- Textures

pondrak::ClassClosure* TextureBase3DClass::createClassClosure(pondrak::VTable* cvtable)
{
    // Each texture class has a native instance type of its own. dispose, captureUpload and the
    // Context3D binders tell the kinds apart by dynamic_cast to these types, so a new kind of
    // texture needs a branch in each of them where it applies.
    return pondrak::newClassOfNativeInstances<TextureBase3DClass, TextureBase3DObject>(cvtable);
}

pondrak::ClassClosure* Texture3DClass::createClassClosure(pondrak::VTable* cvtable)
{
    return pondrak::newClassOfNativeInstances<Texture3DClass, Texture3DObject>(cvtable);
}

pondrak::ClassClosure* TextureCube3DClass::createClassClosure(pondrak::VTable* cvtable)
{
    return pondrak::newClassOfNativeInstances<TextureCube3DClass, TextureCube3DObject>(cvtable);
}

pondrak::ClassClosure* TextureRectangle3DClass::createClassClosure(pondrak::VTable* cvtable)
{
    return pondrak::newClassOfNativeInstances<TextureRectangle3DClass, TextureRectangle3DObject>(cvtable);
}

pondrak::ClassClosure* TextureVideo3DClass::createClassClosure(pondrak::VTable* cvtable)
{
    return pondrak::newClassOfNativeInstances<TextureVideo3DClass, TextureVideo3DObject>(cvtable);
}

TextureBase3DObject::~TextureBase3DObject()
{
    releaseReference(m_engineTexture);
}

PlayerAvmCore& TextureBase3DObject::playerCore() const
{
    return playerCoreOf(core());
}

void TextureBase3DObject::setEngineTexture(Resource3D* texture, Context3DObject* owner)
{
    // The two owners differ: m_owner is the script's context, where finishAsyncUpload queues
    // outcomes, while m_engineTexture->owner() tells whether the engine's context still exists.
    // The texture is stored before its test, so an invalid one is still released later.
    m_owner = owner;
    m_engineTexture = static_cast<gpu3d::TextureBase3DResource*>(texture);
    if (!m_engineTexture || !m_engineTexture->isValid())
        playerCore().toplevel()->throwError(kTextureCreationFailedError);
}

// One body serves all the kinds, so the record is chosen by the object's run-time class. A video
// texture comes here from its own dispose, which first cuts its source.
void TextureBase3DObject::dispose()
{
    // Each kind of texture has its own record; a video texture has none.
    static const telemetry::Amf3StaticTraits textureTraits("Texture3D_dispose", { "textureId", "disposedByGC" });
    static const telemetry::Amf3StaticTraits cubeTraits("CubeTexture3D_dispose", { "textureId", "disposedByGC" });
    static const telemetry::Amf3StaticTraits rectangleTraits("RectangleTexture3D_dispose", { "textureId", "disposedByGC" });
    const telemetry::Amf3StaticTraits* traits = nullptr;
    const char* metric = nullptr;
    if (dynamic_cast<Texture3DObject*>(this)) {
        traits = &textureTraits;
        metric = ".3d.as.Texture.dispose";
    } else if (dynamic_cast<TextureCube3DObject*>(this)) {
        traits = &cubeTraits;
        metric = ".3d.as.CubeTexture.dispose";
    } else if (dynamic_cast<TextureRectangle3DObject*>(this)) {
        traits = &rectangleTraits;
        metric = ".3d.as.RectangleTexture.dispose";
    }
    // Only the record depends on the kind. The release below happens for every texture, and after
    // it the uploads find a null engine texture and do nothing.
    if (traits)
        capture3DCall(playerCore().corePlayer(), metric, *traits, { CaptureField::ofId(this), CaptureField::ofBool(false) });
    releaseReference(m_engineTexture);
}

// Opens the raw uploads of flat and cube textures: true lets the caller go on with a live engine
// texture, false means that the texture was disposed and the upload silently does nothing. The
// order of the tests settles which error wins: a null source is refused even on a disposed
// texture, and a compressed texture reports its format even when its context is gone.
bool TextureBase3DObject::beginUpload(const void* source, const char* sourceName)
{
    pondrak::Toplevel* toplevel = playerCore().toplevel();
    if (!source)
        toplevel->throwNullArgumentError(sourceName);
    if (!m_engineTexture)
        return false;
    uint32_t format = m_engineTexture->format();
    // Block-compressed textures take only compressed containers.
    if (format == gpu3d::TextureFormatCompressed || format == gpu3d::TextureFormatCompressedAlpha
        || format == gpu3d::TextureFormatCompressedSrgb || format == gpu3d::TextureFormatCompressedAlphaSrgb)
        toplevel->throwArgumentError(kTextureFormatMismatchError);
    if (!m_engineTexture->owner())
        toplevel->throwError(kContext3DDisposedError);
    return true;
}

// The data is what the upload reads: the rows as given, or from a source wider than the level a
// copy cropped to the level (zeros where the source is shorter). A bitmap's rows are 32-bit BGRA.
void TextureBase3DObject::captureUpload(const uint8_t* pixels, size_t rowBytes, uint32_t sourceFormat, uint32_t width,
    uint32_t height, uint32_t levelWidth, uint32_t levelHeight, uint32_t miplevel, uint32_t side, size_t dataBytes)
{
    // The callers record before the GL upload, so a capture also holds uploads that the GL texture
    // then refuses. The test for a running capture comes first because the cropping below makes a
    // copy.
    CorePlayer& player = playerCore().corePlayer();
    if (!pixels || !m_engineTexture || !isCapturing3D(player))
        return;
    // The lists differ by kind: a rectangle has neither a codec nor a level, and only a cube has a
    // side. The values passed at the end have to follow the order of these names.
    static const telemetry::Amf3StaticTraits textureTraits("Texture3D_upload",
        { "textureId", "srcdata", "srcbytesperline", "srcformat", "srccompressedformat", "srcw", "srch", "inverted",
            "miplevel" });
    static const telemetry::Amf3StaticTraits cubeTraits("CubeTexture3D_upload",
        { "textureId", "srcdata", "srcbytesperline", "srcformat", "srccompressedformat", "srcw", "srch", "inverted",
            "miplevel", "side" });
    static const telemetry::Amf3StaticTraits rectangleTraits(
        "RectangleTexture3D_upload", { "textureId", "srcdata", "srcbytesperline", "srcformat", "srcw", "srch", "inverted" });
    // The container uploads pass dataBytes, since for compressed data the row size times the
    // height need not be the size. Other callers leave it out, and the size then comes from the
    // rows.
    CaptureField data = CaptureField::ofBytes(pixels, dataBytes ? dataBytes : rowBytes * height);
    if (!dataBytes && width > levelWidth) {
        // For a BGRA source 100 wide and 40 high going to a level of 64 by 64, a level row is 256
        // bytes and the copy 16384. The first 40 rows are filled and the other 24 stay zero. The
        // width, height and row size recorded below remain those of the source.
        size_t levelRow = size_t(gpu3d::textureFormatInfo(sourceFormat).bytes) * levelWidth;
        std::vector<uint8_t> cropped(levelRow * levelHeight, 0);
        for (uint32_t y = 0; y < std::min(height, levelHeight); ++y)
            std::memcpy(cropped.data() + y * levelRow, pixels + y * rowBytes, std::min(levelRow, rowBytes));
        data = CaptureField::ofBytes(cropped.data(), cropped.size());
    }
    CaptureField id = CaptureField::ofId(this);
    CaptureField bytesPerLine = CaptureField::ofInt(int32_t(rowBytes));
    CaptureField format = CaptureField::ofInt(int32_t(sourceFormat));
    CaptureField codec = CaptureField::ofInt(int32_t(m_engineTexture->codec()));
    CaptureField sourceWidth = CaptureField::ofInt(int32_t(width));
    CaptureField sourceHeight = CaptureField::ofInt(int32_t(height));
    // The uploads take no flip: the rows are never inverted.
    CaptureField inverted = CaptureField::ofBool(false);
    if (dynamic_cast<TextureRectangle3DObject*>(this)) {
        capture3DCall(player, ".3d.as.RectangleTexture.Upload", rectangleTraits,
            { id, data, bytesPerLine, format, sourceWidth, sourceHeight, inverted });
    } else if (dynamic_cast<TextureCube3DObject*>(this)) {
        capture3DCall(player, ".3d.as.CubeTexture.Upload", cubeTraits,
            { id, data, bytesPerLine, format, codec, sourceWidth, sourceHeight, inverted, CaptureField::ofUint(miplevel),
                CaptureField::ofUint(side) });
    } else {
        capture3DCall(player, ".3d.as.Texture.Upload", textureTraits,
            { id, data, bytesPerLine, format, codec, sourceWidth, sourceHeight, inverted, CaptureField::ofUint(miplevel) });
    }
}

// The last level counts as one past the chain.
void TextureBase3DObject::checkLevel(uint32_t miplevel, uint32_t levelCount)
{
    // With a levelCount of 9, levels 0 to 8 pass and 9 throws. The uploads call this before they
    // shift the texture's size right by miplevel, because a shift by 32 or more bits is undefined.
    if (miplevel >= levelCount)
        playerCore().toplevel()->throwArgumentError(kMiplevelTooLargeError);
}

api::display::BitmapDataObject* TextureBase3DObject::checkedBitmap(api::display::BitmapDataObject* source)
{
    // The source must not be null; beginUpload or beginRectangleUpload has refused that by now.
    // This has to come before the upload reads the bitmap's pixels and the row size of its canvas.
    if (!source->valid() || !source->canvas())
        playerCore().toplevel()->throwArgumentError(pondrak::kInvalidBitmapDataError);
    return source;
}

// The checks of the container's header come before anything is decoded; a container that
// decodes is uploaded level by level, and a failure raises the error of this texture's class.
void TextureBase3DObject::uploadContainer(pondrak::Atom data, uint32_t byteArrayOffset, bool async)
{
    PlayerAvmCore& core = playerCore();
    pondrak::Toplevel* toplevel = core.toplevel();
    // Used in place of beginUpload, whose refusal of the compressed formats would stop the very
    // textures that containers are meant for.
    auto* bytes = uploadSource<pondrak::ByteArrayObject>(core, data, m_engineTexture);
    if (!bytes)
        return;
    uint32_t length = bytes->get_length();
    // An offset equal to the length passes here, unlike in the raw uploads, and leaves 0 bytes for
    // the header check to judge. The cast refuses offsets from 2147483648 up, where a negative
    // script value lands.
    if (int32_t(byteArrayOffset) < 0 || byteArrayOffset > length)
        throwBadInputSize(core);
    int32_t version = int32_t(pondrak::playerlib::runningContentVersion(core));
    const uint8_t* container = bytes->store().data() + byteArrayOffset;
    TextureContainerHeader header;
    // The first two cases have no break because their throws do not return. Only a valid header
    // gets past the switch, with header filled in for the upload below.
    switch (readTextureContainerHeader(container, length - byteArrayOffset, version, header)) {
    case TextureContainerCheck::TooShort:
        throwBadInputSize(core);
    case TextureContainerCheck::Refused:
        toplevel->throwArgumentError(kTextureDecodingFailedError);
    case TextureContainerCheck::Valid:
        break;
    }
    if (async)
        toplevel->throwNotImplementedError("asynchronous compressed texture uploads");
    // A container's levels are uploaded between a begin and an end record.
    static const telemetry::Amf3StaticTraits textureBegin("Texture3D_beginFullUpload", { "textureId" });
    static const telemetry::Amf3StaticTraits textureEnd("Texture3D_endFullUpload", { "textureId" });
    static const telemetry::Amf3StaticTraits cubeBegin("CubeTexture3D_beginFullUpload", { "textureId" });
    static const telemetry::Amf3StaticTraits cubeEnd("CubeTexture3D_endFullUpload", { "textureId" });
    // Only the flat and the cube texture call this, so whatever is not a cube is recorded as a
    // flat texture.
    bool cube = dynamic_cast<TextureCube3DObject*>(this) != nullptr;
    capture3DCall(core.corePlayer(), cube ? ".3d.as.CubeTexture.beginFullUpload" : ".3d.as.Texture.beginFullUpload",
        cube ? cubeBegin : textureBegin, { CaptureField::ofId(this) });
    // Each level (and face) handed to the texture is recorded as an upload of it.
    auto captureLevel = [this](const TextureContainerLevel& level) {
        // The level's own size is passed both as the source size and as the level size, so
        // captureUpload has nothing to crop, and level.bytes gives it the size of the data.
        captureUpload(level.data, level.rowBytes, level.sourceFormat, level.width, level.height, level.width,
            level.height, level.level, level.face, level.bytes);
    };
    // The upload is given the container's length from the header, not what remains of the array,
    // so bytes after the container are not taken for part of it. The result becomes an error
    // number, 0 for success.
    int32_t error = textureContainerError(
        uploadTextureContainer(*m_engineTexture, container, header.length, header, version, captureLevel));
    // A failure throws before the end record is written, so in a capture a begin record without
    // its end marks an upload that failed.
    if (error)
        toplevel->throwArgumentError(error);
    capture3DCall(core.corePlayer(), cube ? ".3d.as.CubeTexture.endFullUpload" : ".3d.as.Texture.endFullUpload",
        cube ? cubeEnd : textureEnd, { CaptureField::ofId(this) });
}

// The outcome is stored before the texture is queued, because the context is handed only the
// texture. When a second outcome comes before the first is delivered, it replaces the first.
// Without an owner nothing is queued.
void TextureBase3DObject::finishAsyncUpload(int32_t outcome)
{
    m_completionState = outcome;
    if (Context3DObject* owner = m_owner)
        owner->queueTextureOutcome(this);
}

// The pixels are cropped to the level or padded with zeros when their size differs from it.
bool Texture3DObject::uploadLevel(uint32_t miplevel, const uint8_t* pixels, size_t rowBytes, uint32_t sourceFormat,
    uint32_t width, uint32_t height)
{
    // The size comes from the general resource type, while the upload itself needs the GL one. The
    // result is false for another backend or a refused upload: the synchronous calls ignore it,
    // the asynchronous ones turn it into their outcome.
    auto* resource = static_cast<gpu3d::Texture3DResource*>(m_engineTexture);
    // Each level halves the size and stops at 1. For a 256 by 64 texture, level 7 is 2 by 1,
    // because 64 >> 7 gives 0.
    captureUpload(pixels, rowBytes, sourceFormat, width, height, std::max(1u, resource->width() >> miplevel),
        std::max(1u, resource->height() >> miplevel), miplevel);
    auto* texture = dynamic_cast<gpu3d::GLESTexture3D*>(m_engineTexture);
    return texture && texture->upload(miplevel, pixels, rowBytes, sourceFormat, width, height);
}

bool Texture3DObject::uploadBitmap(api::display::BitmapDataObject* source, uint32_t miplevel)
{
    // The row size is taken from the canvas and not worked out from the width, as rows may be
    // padded. The caller must have made sure that the bitmap has a canvas.
    return uploadLevel(miplevel, reinterpret_cast<const uint8_t*>(source->pixelAt(0, 0)),
        source->canvas()->getRowBytes(), gpu3d::TextureFormatBgra, uint32_t(source->width()),
        uint32_t(source->height()));
}

void Texture3DObject::uploadFromBitmapData(api::display::BitmapDataObject* source, uint32_t miplevel)
{
    if (!beginUpload(source, "source"))
        return;
    auto* texture = static_cast<gpu3d::Texture3DResource*>(m_engineTexture);
    // The level is tested before the bitmap, so when both are bad the error is the one about the
    // level.
    checkLevel(miplevel, gpu3d::mipLevelCount(texture->width(), texture->height()));
    checkedBitmap(source);
    uploadBitmap(source, miplevel);
}

bool Texture3DObject::uploadBytes(pondrak::ByteArrayObject* bytes, uint32_t byteArrayOffset, uint32_t miplevel)
{
    // The engine texture is used untested here, so beginUpload must have returned true first.
    auto* texture = static_cast<gpu3d::Texture3DResource*>(m_engineTexture);
    checkLevel(miplevel, gpu3d::mipLevelCount(texture->width(), texture->height()));
    uint32_t format = texture->format();
    uint32_t bytesPerPixel = gpu3d::textureFormatInfo(format).bytes;
    uint32_t width = std::max(1u, texture->width() >> miplevel);
    uint32_t height = std::max(1u, texture->height() >> miplevel);
    // The bytes are read in the texture's own format, in rows without padding. A level of 64 by 32
    // with 4 bytes per pixel has rows of 256 bytes and needs 8192 bytes after the offset. The
    // 64-bit type keeps the product from wrapping for large textures.
    uint64_t rowBytes = uint64_t(bytesPerPixel) * width;
    uint32_t length = bytes->get_length();
    // The offset is tested first, so the subtraction cannot wrap. An offset equal to the length is
    // refused, and data beyond the level is ignored.
    if (byteArrayOffset >= length || length - byteArrayOffset < rowBytes * height)
        throwBadInputSize(playerCore());
    return uploadLevel(miplevel, bytes->store().data() + byteArrayOffset, size_t(rowBytes), format, width, height);
}

void Texture3DObject::uploadFromByteArray(pondrak::Atom data, uint32_t byteArrayOffset, uint32_t miplevel)
{
    // A null argument comes back as null and is refused by beginUpload under the name "data"; a
    // value of another class has thrown before that.
    pondrak::ByteArrayObject* bytes = display3DArgument<pondrak::ByteArrayObject>(playerCore(), data);
    if (beginUpload(bytes, "data"))
        uploadBytes(bytes, byteArrayOffset, miplevel);
}

// FIXME: asynchronous container uploads need the upload worker.
void Texture3DObject::uploadCompressedTextureFromByteArray(pondrak::Atom data, uint32_t byteArrayOffset, bool async)
{
    uploadContainer(data, byteArrayOffset, async);
}

// Asynchronous uploads are done at the call, on the main thread (the bitmap's pixels are read
// where the player keeps them); only their outcome waits for the idle step. A bitmap without
// pixels is that outcome (error event 2015), not an error of the call.
void Texture3DObject::uploadFromBitmapDataAsync(api::display::BitmapDataObject* source, uint32_t miplevel)
{
    // Tested before anything else, so a nonzero level is refused even when the source is null or
    // the texture disposed.
    if (miplevel != 0)
        playerCore().toplevel()->throwError(kAsyncUploadMiplevelError);
    if (!beginUpload(source, "source"))
        return;
    // Only the bitmap's own state becomes an outcome. The errors of beginUpload above are still
    // thrown by the call, and then no event follows.
    if (!source->valid() || !source->canvas()) {
        finishAsyncUpload(kBitmapMissingOutcome);
        return;
    }
    finishAsyncUpload(uploadBitmap(source, 0) ? kUploadedOutcome : kUploadFailedOutcome);
}

void Texture3DObject::uploadFromByteArrayAsync(pondrak::Atom data, uint32_t byteArrayOffset, uint32_t miplevel)
{
    if (miplevel != 0)
        playerCore().toplevel()->throwError(kAsyncUploadMiplevelError);
    pondrak::ByteArrayObject* bytes = display3DArgument<pondrak::ByteArrayObject>(playerCore(), data);
    if (!beginUpload(bytes, "data"))
        return;
    // A byte array that is too short still throws from inside uploadBytes, and then no outcome is
    // queued. The failed outcome is left for an upload that the engine texture did not take.
    finishAsyncUpload(uploadBytes(bytes, byteArrayOffset, 0) ? kUploadedOutcome : kUploadFailedOutcome);
}

void TextureCube3DObject::uploadFromBitmapData(api::display::BitmapDataObject* source, uint32_t side, uint32_t miplevel)
{
    if (!beginUpload(source, "source"))
        return;
    auto* cube = static_cast<gpu3d::CubeTexture3DResource*>(m_engineTexture);
    // The side is tested first, then the level, then the bitmap, and the first bad one gives the
    // error.
    checkSide(side);
    checkLevel(miplevel, gpu3d::mipLevelCount(cube->size()));
    checkedBitmap(source);
    const auto* pixels = reinterpret_cast<const uint8_t*>(source->pixelAt(0, 0));
    // Faces are square, so one length serves as width and height: a cube of size 128 has faces of
    // 16 by 16 at level 3.
    uint32_t faceSide = std::max(1u, cube->size() >> miplevel);
    captureUpload(pixels, source->canvas()->getRowBytes(), gpu3d::TextureFormatBgra, uint32_t(source->width()),
        uint32_t(source->height()), faceSide, faceSide, miplevel, side);
    if (auto* texture = dynamic_cast<gpu3d::GLESCubeTexture3D*>(m_engineTexture)) {
        texture->upload(side, miplevel, pixels, source->canvas()->getRowBytes(), gpu3d::TextureFormatBgra,
            uint32_t(source->width()), uint32_t(source->height()));
    }
}

void TextureCube3DObject::uploadFromByteArray(pondrak::Atom data, uint32_t byteArrayOffset, uint32_t side, uint32_t miplevel)
{
    PlayerAvmCore& core = playerCore();
    pondrak::ByteArrayObject* bytes = display3DArgument<pondrak::ByteArrayObject>(core, data);
    if (!beginUpload(bytes, "data"))
        return;
    auto* cube = static_cast<gpu3d::CubeTexture3DResource*>(m_engineTexture);
    checkSide(side);
    checkLevel(miplevel, gpu3d::mipLevelCount(cube->size()));
    uint32_t format = cube->format();
    uint32_t width = std::max(1u, cube->size() >> miplevel);
    // The data holds one face of one level in the cube's own format. A face of side 16 with 4
    // bytes per pixel has rows of 64 bytes and needs 1024 bytes after the offset.
    uint64_t rowBytes = uint64_t(gpu3d::textureFormatInfo(format).bytes) * width;
    uint32_t length = bytes->get_length();
    if (byteArrayOffset >= length || length - byteArrayOffset < rowBytes * width)
        throwBadInputSize(core);
    const uint8_t* pixels = bytes->store().data() + byteArrayOffset;
    captureUpload(pixels, size_t(rowBytes), format, width, width, width, width, miplevel, side);
    if (auto* texture = dynamic_cast<gpu3d::GLESCubeTexture3D*>(m_engineTexture))
        texture->upload(side, miplevel, pixels, size_t(rowBytes), format, width, width);
}

void TextureCube3DObject::checkSide(uint32_t side)
{
    // The faces are numbered 0 to 5. The parameter is unsigned, so a negative script value arrives
    // as a large number and is refused as well.
    if (side >= 6)
        playerCore().toplevel()->throwArgumentError(kCubeSideOutOfRangeError);
}

void TextureCube3DObject::uploadCompressedTextureFromByteArray(pondrak::Atom data, uint32_t byteArrayOffset, bool async)
{
    uploadContainer(data, byteArrayOffset, async);
}

// A rectangle texture takes any bitmap: no format test, and a refused upload is silent.
void TextureRectangle3DObject::uploadFromBitmapData(api::display::BitmapDataObject* source)
{
    if (!beginRectangleUpload(source, "source"))
        return;
    checkedBitmap(source);
    uploadBitmap(source);
}

bool TextureRectangle3DObject::beginRectangleUpload(const void* source, const char* sourceName)
{
    // True promises an engine texture whose context still exists, which uploadBitmap relies on.
    // False means that the texture was disposed, and the upload then does nothing.
    PlayerAvmCore& core = playerCore();
    if (!source)
        core.toplevel()->throwNullArgumentError(sourceName);
    if (!m_engineTexture)
        return false;
    if (!m_engineTexture->owner())
        core.toplevel()->throwError(kContext3DDisposedError);
    return true;
}

bool TextureRectangle3DObject::uploadBitmap(api::display::BitmapDataObject* source)
{
    const auto* pixels = reinterpret_cast<const uint8_t*>(source->pixelAt(0, 0));
    // A rectangle texture has a single level, so the level size is the texture's own and the level
    // recorded is 0.
    auto* rectangle = static_cast<gpu3d::RectangleTexture3DResource*>(m_engineTexture);
    captureUpload(pixels, source->canvas()->getRowBytes(), gpu3d::TextureFormatBgra, uint32_t(source->width()),
        uint32_t(source->height()), rectangle->width(), rectangle->height(), 0);
    auto* texture = dynamic_cast<gpu3d::GLESRectangleTexture3D*>(m_engineTexture);
    return texture
        && texture->upload(pixels, source->canvas()->getRowBytes(), gpu3d::TextureFormatBgra, uint32_t(source->width()),
            uint32_t(source->height()));
}

// The size is tested before the context: a short byte array is 3669 even once the context went.
bool TextureRectangle3DObject::uploadBytes(pondrak::Atom data, uint32_t byteArrayOffset, bool& started)
{
    PlayerAvmCore& core = playerCore();
    // A false result has two meanings, and started tells them apart: still false when the texture
    // was disposed and nothing was tried, true when the upload was tried but not taken.
    started = false;
    pondrak::ByteArrayObject* bytes = display3DArgument<pondrak::ByteArrayObject>(core, data);
    if (!bytes)
        core.toplevel()->throwNullArgumentError("data");
    if (!m_engineTexture)
        return false;
    auto* rectangle = static_cast<gpu3d::RectangleTexture3DResource*>(m_engineTexture);
    uint32_t format = rectangle->format();
    uint64_t rowBytes = uint64_t(gpu3d::textureFormatInfo(format).bytes) * rectangle->width();
    uint32_t length = bytes->get_length();
    if (byteArrayOffset >= length || length - byteArrayOffset < rowBytes * rectangle->height())
        throwBadInputSize(core);
    if (!m_engineTexture->owner())
        core.toplevel()->throwError(kContext3DDisposedError);
    // Set only once every check that can throw has passed, so a started upload always comes back
    // with a result.
    started = true;
    const uint8_t* pixels = bytes->store().data() + byteArrayOffset;
    captureUpload(pixels, size_t(rowBytes), format, rectangle->width(), rectangle->height(), rectangle->width(),
        rectangle->height(), 0);
    auto* texture = dynamic_cast<gpu3d::GLESRectangleTexture3D*>(m_engineTexture);
    return texture && texture->upload(pixels, size_t(rowBytes), format, rectangle->width(), rectangle->height());
}

void TextureRectangle3DObject::uploadFromByteArray(pondrak::Atom data, uint32_t byteArrayOffset)
{
    bool started = false;
    uploadBytes(data, byteArrayOffset, started);
}

void TextureRectangle3DObject::uploadFromBitmapDataAsync(api::display::BitmapDataObject* source)
{
    if (!beginRectangleUpload(source, "source"))
        return;
    if (!source->valid() || !source->canvas()) {
        finishAsyncUpload(kBitmapMissingOutcome);
        return;
    }
    // The synchronous upload drops this result, while here a refused upload becomes an error
    // event.
    finishAsyncUpload(uploadBitmap(source) ? kUploadedOutcome : kUploadFailedOutcome);
}

void TextureRectangle3DObject::uploadFromByteArrayAsync(pondrak::Atom data, uint32_t byteArrayOffset)
{
    bool started = false;
    bool uploaded = uploadBytes(data, byteArrayOffset, started);
    // A disposed texture leaves started false, so no event follows for it.
    if (started)
        finishAsyncUpload(uploaded ? kUploadedOutcome : kUploadFailedOutcome);
}

// What a stream holds of a video texture, as one of its frame consumers and as the texture its
// engine's frame sink tells: the texture itself is collected by the script heap, so the stream
// keeps only this, which the texture cuts when it goes.
class VideoTextureFeed final : public media::DecodedFrameConsumer, public media::VideoTextureSink {
public:
    explicit VideoTextureFeed(TextureVideo3DObject* texture)
        : texture(texture)
    {
    }
    // Each callback tests the pointer, because the stream may still hold this feed for a moment
    // after the texture has let it go.
    void pictureShown(const glimt::video::VideoCodecHandle& picture) override
    {
        if (texture)
            texture->showPicture(picture);
    }
    void codecDescribed(const char* description) override
    {
        if (texture)
            texture->streamCodecDescribed(description);
    }
    // Accelerated is the only state reported as such; the texture reports every other one as
    // software.
    void renderStateChanged(media::VideoRenderState state, uint32_t) override
    {
        if (texture)
            texture->streamRenderStateChanged(state == media::VideoRenderState::Accelerated);
    }
    // Separate from pictureShown on purpose: that call puts the picture into the texture, and this
    // one lets the script hear of it.
    void frameReady() override
    {
        if (texture)
            texture->streamFrameReady();
    }
    void detachSurface() override
    {
        if (texture)
            texture->releaseSurface();
    }
    void setReadable(bool readable) override
    {
        if (texture)
            texture->streamReadable(readable);
    }
    void pictureCleared() override
    {
        if (texture)
            texture->clearPicture();
    }
    void displaced() override
    {
        if (texture)
            texture->streamDisplaced();
    }

    // Not an owning pointer. detachSource sets it to null before the texture lets go of the feed.
    TextureVideo3DObject* texture;
};

// The same for a camera's viewers.
class CameraTextureFeed final : public CameraFrameConsumer {
public:
    explicit CameraTextureFeed(TextureVideo3DObject* texture)
        : texture(texture)
    {
    }
    void cameraFrame(const uint8_t* pixels, int32_t width, int32_t height) override
    {
        if (texture)
            texture->showCameraFrame(pixels, width, height);
    }

    TextureVideo3DObject* texture;
};

TextureVideo3DObject::~TextureVideo3DObject()
{
    // Runs before the base destructor releases the engine texture, so no feed can reach a texture
    // that is half gone.
    detachSource();
}

void TextureVideo3DObject::detachSource()
{
    // The stream's and the camera's lists hold the feeds weakly: once released here they are
    // dropped there.
    if (m_feed)
        m_feed->texture = nullptr;
    // The feed's pointer has been cut just above, since this may not be the last reference: the
    // stream's caller can be holding the feed, and a later callback must then find null.
    m_feed.reset();
    // Readability belonged to the stream let go. The next one has to report it anew before
    // showPicture accepts a picture.
    m_streamReadable = false;
    if (m_cameraFeed)
        m_cameraFeed->texture = nullptr;
    m_cameraFeed.reset();
}

void TextureVideo3DObject::dispose()
{
    // The source is cut first, so no further picture is delivered to a texture whose engine part
    // is gone.
    detachSource();
    TextureBase3DObject::dispose();
}

void TextureVideo3DObject::attachNetStream(pondrak::Atom netStream)
{
    PlayerAvmCore& core = playerCore();
    // Null and undefined both mean detaching. A value of another class is refused before anything
    // changes, so the source attached so far goes on showing.
    pondrak::ScriptObject* object = pondrak::isNullOrUndefined(netStream) ? nullptr : api::display::objectOfAtom(netStream);
    auto* stream = dynamic_cast<NetStreamObject*>(object);
    if (!pondrak::isNullOrUndefined(netStream) && !stream)
        core.toplevel()->throwTypeError(pondrak::kCheckTypeFailedError, core.atomToErrorString(netStream),
            core.internConstantStringLatin1("glimt.net.NetStream"));
    // The stream let go takes its picture with it.
    bool streamShown = m_feed != nullptr;
    detachSource();
    // The flag had to be read before detachSource cleared m_feed. A change from a camera to a
    // stream does not clear the texture, so the camera's last picture stays until the stream shows
    // one. Passing null clears it in either case.
    if (streamShown || !stream)
        clearPicture();
    // The earlier source is already gone at this point, even when the new stream cannot be shown.
    if (!stream || !stream->playback() || !m_engineTexture)
        return;
    NetStreamPlayback& playback = *stream->playback();
    m_feed = std::make_shared<VideoTextureFeed>(this);
    // One object is passed in both of its roles, as the frame consumer and as the video sink.
    // m_feed is set before the call, so it is in place for whatever the stream reports during it.
    playback.showOnVideoTexture(m_feed, m_feed);
    // A stream already showing a picture of the decoders it has now gives it at once.
    if (const glimt::video::VideoCodecHandle* picture = playback.engine().readablePicture()) {
        // detachSource has just cleared m_streamReadable, so this works only if the stream has
        // called setReadable(true) on the new feed by now. The outcome is queued here because the
        // picture was not brought by a frame with its own frameReady.
        if (showPicture(*picture))
            finishAsyncUpload(kUploadedOutcome);
    }
}

void TextureVideo3DObject::attachCamera(pondrak::Atom theCamera)
{
    PlayerAvmCore& core = playerCore();
    pondrak::ScriptObject* object = pondrak::isNullOrUndefined(theCamera) ? nullptr : api::display::objectOfAtom(theCamera);
    auto* camera = dynamic_cast<CameraObject*>(object);
    if (!pondrak::isNullOrUndefined(theCamera) && !camera)
        core.toplevel()->throwTypeError(pondrak::kCheckTypeFailedError, core.atomToErrorString(theCamera),
            core.internConstantStringLatin1("glimt.media.Camera"));
    // The permission is checked even for null, and before the current source is touched, so an
    // error raised here leaves the texture as it was.
    static_cast<CameraClass*>(core.events().apiClass(api::display::ApiClass::Camera))->checkPermission();
    // The camera shown already: nothing changes.
    if (camera && m_cameraFeed && camera->hasViewer(m_cameraFeed.get()))
        return;
    detachSource();
    // Only null clears the picture at once. On a change to a camera, the last picture stays until
    // the camera's first frame replaces it.
    if (!camera)
        clearPicture();
    if (!camera || !m_engineTexture)
        return;
    m_cameraFeed = std::make_shared<CameraTextureFeed>(this);
    camera->addViewer(m_cameraFeed);
}

bool TextureVideo3DObject::showPicture(const glimt::video::VideoCodecHandle& picture)
{
    // Cleared first, so that every early return below leaves streamFrameReady with nothing to
    // announce.
    m_streamPictureShown = false;
    if (!m_streamReadable || !picture.hasPicture())
        return false;
    // Kept for deliverRenderState, which reports it along with the render state.
    m_colorSpace = stageVideoColorSpaceOf(picture);
    // Separate 4:2:0 planes without alpha are converted in GL, with the decoder's own table.
    auto* texture = dynamic_cast<gpu3d::GLESVideoTexture3D*>(m_engineTexture);
    GLVideoPicture planes;
    // The planes are tried first because they spare the conversion on the CPU. When they cannot be
    // had, or the texture refuses them, the picture is not lost: the code below converts it to
    // pixels.
    if (texture && texture->owner() && glVideoPictureOf(picture, planes)) {
        if (texture->showPlanes(planes.table, planes.planes)) {
            m_videoWidth = picture.width;
            m_videoHeight = picture.height;
            return m_streamPictureShown = true;
        }
    }
    movie::CodecHandleFrame frame(picture);
    int32_t width = frame.width(), height = frame.height();
    if (width <= 0 || height <= 0)
        return false;
    // The buffer is a member, so its storage is reused from one frame to the next. A picture of
    // 640 by 360 takes 921600 bytes in rows of 2560. The factors are widened before they are
    // multiplied, so the product does not overflow an int.
    m_pixels.resize(size_t(width) * size_t(height) * 4);
    frame.convertRows(m_pixels.data(), width * 4, 0, height);
    // When the texture refuses the pixels, showPixels has queued the failed outcome itself. The
    // flag stays false, so the frameReady that follows does not replace that outcome with a
    // success.
    return m_streamPictureShown = showPixels(m_pixels.data(), width, height);
}

void TextureVideo3DObject::streamFrameReady()
{
    // Only a picture that reached the texture is announced. The flag is left set, so another
    // frameReady for the same picture announces it again.
    if (m_streamPictureShown)
        finishAsyncUpload(kUploadedOutcome);
}

void TextureVideo3DObject::streamReadable(bool readable)
{
    // This is the gate that showPicture tests: until the stream reports true, its pictures are
    // ignored.
    m_streamReadable = readable;
    // A picture of decoders that go is not announced.
    if (!readable)
        m_streamPictureShown = false;
}

void TextureVideo3DObject::streamDisplaced()
{
    // The stream's caller holds this feed while it is cut.
    detachSource();
    m_streamPictureShown = false;
    // A render state not yet delivered is dropped, as it tells of a stream that this texture no
    // longer shows.
    m_renderStatePending = nullptr;
}

void TextureVideo3DObject::streamCodecDescribed(const char* description)
{
    // The text is copied into a string of this object, so it does not depend on the caller's
    // memory. A null description clears what was known before.
    m_codecInfo = description ? std::optional<std::string>(description) : std::nullopt;
}

void TextureVideo3DObject::streamRenderStateChanged(bool accelerated)
{
    // Only the latest state is kept, so two changes before a delivery give one event. Both texts
    // are literals, so the pointer stays valid for as long as it waits.
    m_renderStatePending = accelerated ? "accelerated" : "software";
}

void TextureVideo3DObject::deliverRenderState()
{
    // The state is taken and cleared before the event is dispatched. A change that arrives during
    // the dispatch is therefore kept for the next delivery and not wiped out after it.
    const char* status = std::exchange(m_renderStatePending, nullptr);
    if (!status)
        return;
    PlayerAvmCore& core = playerCore();
    // Only a movie of the vendor's domain hears which decoder makes the pictures.
    const char* codecInfo = m_codecInfo && core.corePlayer().isVendorDomainMovie() ? m_codecInfo->c_str() : nullptr;
    core.runNative([&] {
        NetStreamPlayback::dispatchRenderState(
            core, this, NetStreamPlayback::RenderStateTarget::VideoTexture, status, m_colorSpace, codecInfo);
    });
}

void TextureVideo3DObject::releaseSurface()
{
    // Frees only the picture's storage; the engine texture itself stays and can take a new
    // picture. A disposed texture gives null in the cast and nothing happens.
    if (auto* texture = dynamic_cast<gpu3d::GLESVideoTexture3D*>(m_engineTexture))
        texture->releaseStorage();
}

void TextureVideo3DObject::clearPicture()
{
    // The flag goes with the picture, so that a frameReady arriving afterwards has nothing to
    // announce.
    m_streamPictureShown = false;
    releaseSurface();
}

void TextureVideo3DObject::showCameraFrame(const uint8_t* pixels, int32_t width, int32_t height)
{
    // A camera has no separate ready signal, so a frame is shown and announced in one step. Frames
    // without pixels or size are dropped without an event, and a refused one has been reported by
    // showPixels.
    if (pixels && width > 0 && height > 0 && showPixels(pixels, width, height))
        finishAsyncUpload(kUploadedOutcome);
}

// False (the upload's error event posted) when the texture cannot take the pixels.
bool TextureVideo3DObject::showPixels(const uint8_t* pixels, int32_t width, int32_t height)
{
    // A disposed texture or a lost context returns false without an event. The failed outcome is
    // queued only when the GL texture itself refuses the picture.
    auto* texture = dynamic_cast<gpu3d::GLESVideoTexture3D*>(m_engineTexture);
    if (!texture || !texture->owner())
        return false;
    bool shown = texture->showPicture(pixels, size_t(width) * 4, uint32_t(width), uint32_t(height));
    if (!shown) {
        finishAsyncUpload(kUploadFailedOutcome);
        return false;
    }
    // Set only after the picture went in, so the script reads the size of a picture that was shown
    // and not of one that was refused.
    m_videoWidth = width;
    m_videoHeight = height;
    return true;
}

int32_t TextureVideo3DObject::get_videoWidth()
{
    // The size of the last picture shown. Detaching the source or clearing the picture does not
    // reset it.
    return m_videoWidth;
}

int32_t TextureVideo3DObject::get_videoHeight()
{
    return m_videoHeight;
}

} // namespace player

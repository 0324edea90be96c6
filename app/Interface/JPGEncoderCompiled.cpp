// The compiled methods of BitString and JPGEncoder: the bitmap's pixels are read once through
// its getPixels and encoded by app/Interface/model/JpegEncoder into a new byte array.

#include "api/display/BitmapDataObject.h"
#include "app/CoreScript/ModelScript.h"
#include "app/Interface/model/JpegEncoder.h"
#include "vm/library/ByteArray/ByteArrayNatives.h"

#include <vector>

namespace pondrak::labblock {

Atom com_korva_images_BitString_cinit(ClassClosure*, MethodEnv*) { return undefinedAtom; }

Atom com_korva_images_BitString_iinit(ScriptObject* receiver, MethodEnv* env)
{
    setSlot(receiver, "len", AvmCore::intToAtom(0), env);
    setSlot(receiver, "val", AvmCore::intToAtom(0), env);
    return undefinedAtom;
}

Atom com_korva_images_JPGEncoder_cinit(ClassClosure*, MethodEnv*) { return undefinedAtom; }

Atom com_korva_images_JPGEncoder_iinit(ScriptObject* receiver, double quality, MethodEnv* env)
{
    setSlot(receiver, "quality", numberAtom(env, quality), env);
    return undefinedAtom;
}

// The pixels come as one byte array of 32-bit ARGB values, big-endian, row by row; a bitmap
// that was disposed of raises its own argument error from getPixels. The encoder's tables are
// made from the quality at each call: they cost microseconds against the milliseconds of a
// thumbnail.
ByteArrayObject* com_korva_images_JPGEncoder_encode(
    ScriptObject* receiver, ::api::display::BitmapDataObject* image, MethodEnv* env)
{
    if (!image)
        env->toplevel()->throwTypeError(kConvertNullError);
    AvmCore* core = coreOf(env);
    Atom bitmap = image->toAtom();
    Atom rect = property(bitmap, "rect", env);
    Atom pixelBytes = callMethod(bitmap, "getPixels", env, { rect });
    int32_t width = AvmCore::doubleToInt32(core->atomToNumber(property(bitmap, "width", env)));
    int32_t height = AvmCore::doubleToInt32(core->atomToNumber(property(bitmap, "height", env)));
    auto* pixels = static_cast<ByteArrayObject*>(atomToScriptObject(pixelBytes));
    std::vector<uint32_t> argb(size_t(width > 0 ? width : 0) * size_t(height > 0 ? height : 0));
    pixels->set_position(0);
    for (uint32_t& p : argb)
        p = pixels->readUnsignedInt();

    lab::JpegEncoder encoder(core->atomToNumber(slotOf(receiver, "quality", env)));
    std::vector<uint8_t> file = encoder.encode(argb.data(), width, height);
    Atom none[] = { nullObjectAtom };
    auto* out = static_cast<ByteArrayObject*>(
        atomToScriptObject(builtinClassOf(env, BuiltinClassId::ByteArray)->construct(0, none)));
    for (uint8_t byte : file)
        out->writeByte(byte);
    return out;
}

} // namespace pondrak::labblock

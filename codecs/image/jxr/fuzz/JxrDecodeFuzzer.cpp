// Feeds arbitrary bytes to the container reader and the codestream decoder: any input must end
// in a result code, never in an access outside the bytes or a crash.
#include "codecs/image/jxr/JxrContainer.h"
#include "codecs/image/jxr/JxrImage.h"

#include <cstddef>
#include <cstdint>

using namespace glimt::jxr;

namespace {

void ignoreBlock(JxrImage*, int32_t, int32_t, const int32_t*) { }

void decodeCodestream(const uint8_t* data, size_t size, int32_t pixelFormat, int32_t width, int32_t height)
{
    JxrImage* image = JxrImage::create();
    if (!image)
        return;
    image->setContainerInfo(pixelFormat, width, height, false, 0, 0, false);
    image->setOutputCallback(ignoreBlock);
    image->decode(data, size, 0);
    JxrImage::destroy(image);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    JxrContainer* container = JxrContainer::create();
    if (container && container->read(data, size) == 0 && container->imageCount() > 0) {
        int32_t format = container->pixelFormat(0);
        uint32_t offset = container->imageOffset(0);
        uint32_t count = container->imageByteCount(0);
        if (format < JxrPixelFormatCount && offset < size && count <= size - offset)
            decodeCodestream(data + offset, count, format, int32_t(container->imageWidth(0)), int32_t(container->imageHeight(0)));
    }
    JxrContainer::destroy(container);
    // The bare codestream path too, with the size taken from the header itself.
    if (size > 16) {
        int32_t width = ((data[12] << 8) | data[13]) + 1;
        int32_t height = ((data[14] << 8) | data[15]) + 1;
        decodeCodestream(data, size, data[0] % JxrPixelFormatCount, width, height);
    }
    return 0;
}

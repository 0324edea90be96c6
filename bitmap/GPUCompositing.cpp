/*
 * Carries decoded frames into a video plane: writeFrameToPlane locks the frame, has the plane
 * write all rows and unlocks it, while the base class only remembers the frame size and which
 * frame is current.
 */
#include "bitmap/GPUCompositing.h"

namespace glimt::bitmap {

bool IVideoPlane::setFrameSize(int32_t width, int32_t height)
{
    m_frameWidth = width;
    m_frameHeight = height;
    return true;
}

bool IVideoPlane::lockFrame(const void* frame, int32_t*, int32_t*, int32_t*)
{
    m_currentFrame = frame;
    return true;
}

void IVideoPlane::unlockFrame()
{
    m_currentFrame = nullptr;
    m_frameFlag = false;
}

void writeFrameToPlane(IVideoPlane& plane, const void* frame, const void* planeBlock, int32_t width, int32_t height,
    int32_t format)
{
    if (!plane.lockFrame(frame))
        return;
    plane.writeRows(planeBlock, 0, height, width, height, format);
    plane.unlockFrame();
}

} // namespace glimt::bitmap

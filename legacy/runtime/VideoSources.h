#pragma once

// The pictures a Video node shows (class 667's attachVideo in natives/VideoNatives.cpp): a
// camera's frames (`CameraDevice::videoSource`) or the decoded pictures of a NetStream's media
// (`NetStreamMedia::videoSource`). The player makes the sources; the display list makes the
// viewer of each Video node (`ClipDisplayNode::attachVideoSource`). A source holds its viewers
// weakly and a node its source weakly: either may go first, and pictures then stop.

#include <cstdint>
#include <memory>
#include <vector>

namespace glimt::video {
struct VideoCodecHandle;
}

namespace legacy {

// What shows a source's pictures. Told on the main thread; the pixels and the planes are valid
// for the call only.
class VideoViewer {
public:
    virtual ~VideoViewer() = default;
    // 32-bit pixels (B, G, R, A in memory, opaque, top row first).
    virtual void showPixels(const uint8_t* pixels, int32_t width, int32_t height) = 0;
    // A decoder's picture (its planes, size and colour table).
    virtual void showPicture(const glimt::video::VideoCodecHandle& picture) = 0;
};

// The viewers of one source, each listed once, held weakly.
class VideoViewerList {
public:
    void add(const std::shared_ptr<VideoViewer>& viewer);
    void remove(const VideoViewer* viewer);
    bool contains(const VideoViewer* viewer) const;
    bool empty() const;
    // The viewers still alive, in the order they were added: a viewer told may add or remove
    // viewers while it is told.
    std::vector<std::shared_ptr<VideoViewer>> alive() const;

private:
    std::vector<std::weak_ptr<VideoViewer>> m_viewers;
};

class VideoSource {
public:
    virtual ~VideoSource() = default;
    // The viewer hears every picture from now on (a camera captures while it has viewers).
    virtual void addViewer(const std::shared_ptr<VideoViewer>& viewer) = 0;
    virtual void removeViewer(const VideoViewer* viewer) = 0;
};

} // namespace legacy

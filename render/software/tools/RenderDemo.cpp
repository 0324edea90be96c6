// Renders an animated scene through the software renderer into PNG frames, headless:
// shapes and curves, a moving mask, a clip layer, a multiplied group, a cached group that
// slides by whole pixels, a pulsing colour transform, a rotating star and a card turning
// in perspective about its vertical axis.
//
//     glimt_render_demo [FOLDER] [FRAMES]
//
// The frames are written as frame-00001.png and onwards into FOLDER (default "frames", made
// when missing). Every failure ends with a message naming what was wrong and a non-zero
// status: 2 for arguments, 1 for a folder or frame that cannot be written.
#include "render/software/BandWorkerPool.h"
#include "render/software/DisplayRenderer.h"
#include "render/software/HeadlessDisplay.h"
#include "render/software/ShapeNode.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace glimt::render;

namespace {

const char* const kUsage = "usage: glimt_render_demo [FOLDER] [FRAMES]\n";

const char* const kHelp
    = "Draws an animated scene with the software renderer, without a screen, and writes each frame\n"
      "as a PNG file: shapes, a moving mask, a clip layer, a multiplied group, a cached group, a\n"
      "pulsing colour transform, a rotating star and a card turning in perspective.\n"
      "\n"
      "  FOLDER   where frame-00001.png and the following frames go (default frames, made when missing)\n"
      "  FRAMES   how many frames to draw, 1 to 100000 (default 30)\n"
      "  --help   this text\n";

// Answers the exit status, so that main can report a bad argument and leave in one statement.
int refuse(const std::string& message)
{
    std::fprintf(stderr, "glimt_render_demo: %s\n%s", message.c_str(), kUsage);
    return 2;
}

// The frame size in pixels. Coordinates handed to the renderer as points, matrices and stage
// bounds are in twentieths of a pixel, hence the factor 20 throughout.
constexpr int32_t kWidth = 320;
constexpr int32_t kHeight = 240;

// Ten corners, 36 degrees apart, alternate between the outer and the inner radius, beginning with
// an outer one at the smallest y. The arguments are pixels; the results are twentieths, cut toward
// zero by the cast.
std::vector<foundation::SPOINT> starPoints(double cx, double cy, double outer, double inner)
{
    std::vector<foundation::SPOINT> points;
    for (int i = 0; i < 10; ++i) {
        double angle = -1.5707963 + i * 3.14159265 / 5;
        double r = i % 2 ? inner : outer;
        points.push_back({ static_cast<int32_t>((cx + r * std::cos(angle)) * 20),
            static_cast<int32_t>((cy + r * std::sin(angle)) * 20) });
    }
    return points;
}

// Turns about the shape's own origin and then moves that origin to (x, y) in pixels. A shape drawn
// around (0, 0) therefore spins in place.
foundation::MATRIX rotation(double degrees, double x, double y)
{
    foundation::MATRIX m {};
    double r = degrees * 3.14159265358979 / 180;
    m.setComponents(x * 20, y * 20, std::cos(r), std::sin(r), -std::sin(r), std::cos(r));
    return m;
}

} // namespace

int main(int argc, char** argv)
{
    // Left empty until a word fills them, which tells the first plain word (folder) from the
    // second (frames) and leaves the defaults for later.
    std::optional<std::string> folderGiven;
    std::optional<int> framesGiven;
    // Words are handled strictly from left to right: --help wins over a mistake after it, but not
    // over one before it.
    for (int i = 1; i < argc; ++i) {
        std::string word = argv[i];
        if (word == "--help" || word == "-h") {
            std::printf("%s%s", kUsage, kHelp);
            return 0;
        }
        // A lone "-" is taken as a plain word. A negative frame count such as -5 ends here as an
        // unknown option.
        if (word.size() > 1 && word[0] == '-')
            return refuse("unknown option " + word);
        if (!folderGiven) {
            folderGiven = word;
        } else if (!framesGiven) {
            char* end = nullptr;
            long value = std::strtol(word.c_str(), &end, 10);
            // A rest after the digits, as in 12x, shows as *end not being NUL. A number too large
            // for long comes back clamped, so the range check refuses it, and the cast to int
            // below cannot lose anything.
            if (word.empty() || *end || value < 1 || value > 100000)
                return refuse("FRAMES takes a whole number from 1 to 100000, not " + word);
            framesGiven = static_cast<int>(value);
        } else {
            return refuse("one argument too many: " + word);
        }
    }
    std::string folder = folderGiven.value_or("frames");
    int frames = framesGiven.value_or(30);
    if (std::string error; !makeFrameFolder(folder, &error)) {
        std::fprintf(stderr, "glimt_render_demo: %s: %s\n", folder.c_str(), error.c_str());
        return 1;
    }
    HeadlessDisplay display(kWidth, kHeight);
    DisplayRenderer renderer(4);
    renderer.setTargetWindow(&display);
    // Maps the stage of 6400 x 4800 twentieths onto 320 x 240 pixels, which makes 20 units one
    // pixel.
    renderer.setStageTransform({ 0, kWidth * 20, 0, kHeight * 20 }, { 0, kWidth, 0, kHeight }, 2, kExactFit);
    renderer.setBackgroundColor(int32_t(0xFFF4F0E8), 1);
    // hardware_concurrency may answer 0 when the number is unknown; it then counts as 1.
    int processors = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    // One thread fewer than there are processors, at most 15: 8 processors give 7, 32 give 15, and
    // a single one gives 0.
    BandWorkerPool workers(std::min(processors - 1, 15));
    renderer.setBandWorkers(&workers, processors);

    ShapeNode root;
    ShapeNode* backdrop = root.addChild(1);
    backdrop->rect(10, 150, 310, 230, 0xFF3A6EA5).ellipse(20, 160, 140, 220, 0xFFF2C14E);
    ShapeNode* masked = root.addChild(2);
    masked->ellipse(170, 20, 300, 140, 0xFFD1495B).rect(170, 75, 300, 85, 0xFF00798C);
    ShapeNode* window = root.addChild(3);
    window->rect(0, 0, 60, 120, 0xFF000000);
    // The mask link has two sides: the window is flagged as a mask, and the masked node points at
    // it.
    window->usedAsMask = true;
    masked->maskNode = window;
    ShapeNode* clipLayer = root.addChild(4);
    clipLayer->ellipse(20, 20, 140, 140, 0xFF000000);
    // The clip reaches up to 5, the number of the stripes added next; the group at 6 lies beyond
    // it.
    clipLayer->clipDepthValue = 5;
    ShapeNode* stripes = root.addChild(5);
    for (int i = 0; i < 8; ++i)
        stripes->rect(10 + i * 18, 10, 19 + i * 18, 150, i % 2 ? 0xFF66A182 : 0xFFEDAE49);
    ShapeNode* group = root.addChild(6);
    group->blend = kBlendMultiply;
    group->addChild(1)->rect(120, 100, 200, 200, 0xFFB0D0FF);
    group->addChild(2)->ellipse(160, 120, 240, 200, 0xFFFFB0B0);
    ShapeNode* cached = root.addChild(7);
    cached->cached = true;
    cached->addChild(1)->polygon(starPoints(0, 0, 24, 10), 0xFF2E294E);
    ShapeNode* spinner = root.addChild(8);
    spinner->polygon(starPoints(0, 0, 30, 12), 0xC0FF7F11, kEvenOdd);
    ShapeNode* card = root.addChild(9);
    card->rect(-30, -20, 30, 20, 0xFF5B8E7D).ellipse(-20, -12, 20, 12, 0xFFF4E285);
    renderer.setRoot(&root);

    for (int frame = 1; frame <= frames; ++frame) {
        // Runs from 0 in the first frame to exactly 1 in the last, so full turns end in the pose
        // they began with. With a single frame the divisor stays 1 and t is 0.
        double t = double(frame - 1) / std::max(frames - 1, 1);
        // The window is 60 wide, so it travels from 170..230 to 260..320 and ends at the right
        // edge of the frame.
        window->moveTo(170 + 90 * t, 20);
        // Rounding keeps the cached group on whole pixels: in frame 2 of 30 the offset 8.62
        // becomes 9, and x is 39.
        cached->moveTo(30 + std::round(250 * t), 200);
        spinner->setMatrix(rotation(360 * t, 260, 190));
        ColorTransform pulse = ColorTransform::identity();
        // Swings from 255 in the first frame down to 1 half way and back, without reaching 0. The
        // flags are computed after this change, before the node gets the transform.
        pulse.alphaMultiplier = static_cast<int16_t>(128 + 127 * std::cos(6.2831853 * t));
        pulse.calcFlags();
        stripes->setColourTransform(pulse);
        foundation::MATRIX3D turn {};
        turn.setIdentity();
        turn.rotateAxis(foundation::MatrixUpdate::Set, 1, 6.2831853 * t);
        // The position is written after the rotation, so the card turns about its own centre and
        // that centre stays at pixel (80, 110).
        turn.m[12] = 80 * 20;
        turn.m[13] = 110 * 20;
        card->setMatrix3D(&turn);
        renderer.render();
        renderer.clearPresentRegion();
        std::string error;
        std::string path = display.writeFramePng(folder, frame, &error);
        // An empty path is the sign of failure. Frames written before it stay in the folder.
        if (path.empty()) {
            std::fprintf(stderr, "glimt_render_demo: %s\n", error.c_str());
            return 1;
        }
    }
    std::printf("%d frames of %d x %d written to %s/frame-NNNNN.png\n", frames, kWidth, kHeight, folder.c_str());
    return 0;
}

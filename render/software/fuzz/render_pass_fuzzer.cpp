// Builds a display tree from the input and renders it for a few frames: each 16-byte
// record adds a node under an earlier one with a matrix, a colour transform, a blend mode,
// cache options (cacheAsBitmap, a 3D matrix, a scale-9 grid), a mask or clip depth and a
// polygon or ellipse; between frames records move and change nodes. The walks must never
// crash, hang or read outside what they own, whatever the tree.
#include "render/software/BandWorkerPool.h"
#include "render/software/DisplayRenderer.h"
#include "render/software/HeadlessDisplay.h"
#include "render/software/ShapeNode.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

using namespace glimt::render;

namespace {

int32_t word(const uint8_t* p)
{
    // The cast restores the sign, giving -32768 to 32767, so sums of two words times 20 stay well
    // inside 32 bits.
    return static_cast<int16_t>(p[0] | p[1] << 8);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    static const int32_t factors[] = { 1, 2, 4, 8, 16 };
    int32_t width = 1 + data[0] % 96;
    int32_t height = 1 + data[1] % 96;
    int32_t factor = factors[data[2] % 5];
    uint8_t options = data[3];
    data += 4;
    size -= 4;
    HeadlessDisplay display(width, height, options & 1 ? 2 : 1);
    DisplayRenderer renderer(factor);
    renderer.setTargetWindow(&display);
    renderer.setTransparent(options & 2);
    renderer.setShowRedrawRegions(options & 4);
    // The pool is static so that its workers are kept from one input to the next.
    static BandWorkerPool workers(3);
    if (options & 8)
        renderer.setBandWorkers(&workers, 1);
    ShapeNode root;
    renderer.setRoot(&root);
    std::vector<ShapeNode*> nodes { &root };
    size_t records = std::min<size_t>(size / 16, 64);
    for (size_t i = 0; i < records; ++i) {
        const uint8_t* r = data + i * 16;
        // The root is already in the list, so the remainder never divides by zero, and a parent is
        // always an earlier node, which rules out cycles.
        ShapeNode* parent = nodes[r[0] % nodes.size()];
        ShapeNode* node = parent->addChild(1 + r[1] % 8);
        nodes.push_back(node);
        // Width and height may be negative, which gives shapes whose corners run backwards.
        int32_t x = word(r + 2), y = word(r + 4), w = word(r + 6), h = word(r + 8);
        uint32_t argb = uint32_t(r[10]) << 24 | uint32_t(r[11]) << 16 | uint32_t(r[12]) << 8 | r[13];
        if (r[14] & 1)
            node->ellipse(x, y, double(x) + w, double(y) + h, argb);
        else
            node->polygon({ { x * 20, y * 20 }, { (x + w) * 20, y * 20 }, { x * 20, (y + h) * 20 } }, argb,
                r[14] & 2 ? kEvenOdd : kNonZero);
        uint8_t kind = r[15];
        foundation::MATRIX m {};
        // With kind 0x2B the scales are 1 + 3 / 3 = 2 and 1 - 3 / 5 = 0.4, and the skews 0.5 and
        // 0. Bit 0x20 decides whether the matrix is used at all.
        m.setComponents(double(word(r + 2)) * 7, double(word(r + 4)) * 3, 1.0 + (kind & 7) / 3.0,
            (kind & 8) ? 0.5 : 0.0, (kind & 16) ? -0.25 : 0.0, 1.0 - (kind & 3) / 5.0);
        if (kind & 0x20)
            node->setMatrix(m);
        node->blend = static_cast<uint8_t>(r[14] >> 4);
        node->cached = kind & 0x40;
        if (kind & 0x80) {
            ColorTransform t = ColorTransform::identity();
            t.alphaMultiplier = static_cast<int16_t>(word(r + 10) % 512);
            t.redOffset = static_cast<int16_t>(word(r + 12) % 300);
            // The fields were written directly, so the flags are worked out again before the node
            // gets the transform.
            t.calcFlags();
            node->setColourTransform(t);
        }
        switch (r[14] >> 2 & 3) {
        case 1:
            // The same byte gave the node's depth: 8 means depth 1 and clip depth 9, but 10 means
            // depth 3 and clip depth 1, below the node itself.
            node->clipDepthValue = 1 + r[1] % 10;
            break;
        case 2:
            if (nodes.size() > 2 && nodes[r[0] % (nodes.size() - 1)] != node) {
                // More than two nodes are needed, or this remainder would divide by zero. The
                // index runs from 1 to the last but one, so the root and this node are never
                // picked; with five nodes, 7 gives 1 + 7 % 3 = 2. An ancestor above the parent
                // still can be.
                ShapeNode* mask = nodes[1 + r[0] % (nodes.size() - 2)];
                if (mask != node && mask != parent) {
                    mask->usedAsMask = true;
                    node->maskNode = mask;
                }
            }
            break;
        case 3:
            if (r[13] & 1) {
                foundation::MATRIX3D m3 {};
                m3.setIdentity();
                m3.rotateAxis(foundation::MatrixUpdate::Set, r[12] % 3, r[11] / 40.0);
                m3.m[14] = static_cast<float>(word(r + 8) * 10);
                node->setMatrix3D(&m3);
            } else {
                // The grid lies 20 units inside the shape's box: x 10 and w 30 give 220 to 780. A
                // width below 2 turns it inside out.
                node->grid = { x * 20 + 20, (x + w) * 20 - 20, y * 20 + 20, (y + h) * 20 - 20 };
            }
            break;
        default:
            break;
        }
    }
    for (int frame = 0; frame < 3; ++frame) {
        renderer.render();
        foundation::SRECT present[4];
        renderer.collectPresentRegion(present);
        renderer.clearPresentRegion();
        renderer.hitTest({ width * factor / 2, height * factor / 2 });
        // Only odd entries move, so each later frame mixes changed and unchanged nodes; entry 3
        // goes to 3, 6, then 9.
        for (size_t i = 1; i < nodes.size(); i += 2)
            nodes[i]->moveTo(frame * 3 + i, frame);
        // Set after the second frame, so just the last one is drawn with the new stage transform.
        if (frame == 1)
            renderer.setStageTransform(
                { 0, width * 20, 0, height * 20 }, { 0, width, 0, height }, options >> 5 & 3, options >> 4 & 3);
    }
    return 0;
}

/*
 * Turns one text line of a scene table into calls on a GraphicsCommandList. playSceneLine splits
 * the line into words, lets the second word choose a branch, and parses the rest into twips,
 * percentages, matrices or arrays for that branch's call. Lines act on the same list in turn, so a
 * fill or line style has to be played before the geometry it applies to. Bitmap fills also create
 * a CheckerBitmap, which the caller's vector owns while the list holds a bare pointer to it.
 */
#pragma once

// Plays the "draw" lines of graphics_scene_table.txt (make_graphics_scene_table.py describes
// them) into a drawing command list, converting pixels to twips as the drawing interface's
// natives do.
#include "bitmap/SBitmapCore.h"
#include "render/commands/GraphicsCommandList.h"

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace glimt::render::testing {

// A 4 x 4 checker of cell-pixel squares, blue (0000c0) at the top left and yellow (e0e000).
class CheckerBitmap final : public glimt::render::BitmapDataLink {
public:
    explicit CheckerBitmap(int32_t cell)
    {
        int32_t size = 4 * cell;
        m_core->allocBits(bitmap::kBitmapFormat32, size, size, nullptr, false, true);
        // The pixel pointer is used only between this lock and the unlock after the loops.
        m_core->lockBits(true);
        for (int32_t y = 0; y < size; ++y) {
            // Rows are stepped by rowBytes rather than size * 4, so padding at the end of a row
            // does no harm.
            auto* row = reinterpret_cast<uint32_t*>(m_core->getBits() + static_cast<ptrdiff_t>(m_core->rowBytes()) * y);
            // With cell 2, pixel (3, 0) gives 1 + 0, odd, so yellow; pixel (3, 2) gives 1 + 1,
            // even, so blue.
            for (int32_t x = 0; x < size; ++x)
                row[x] = (x / cell + y / cell) % 2 == 0 ? 0xFF0000C0u : 0xFFE0E000u;
        }
        m_core->unlockBits();
    }
    // Counting only: release never deletes, because a unique_ptr owns the object in playSceneLine.
    void retain() override { ++references; }
    void release() override { --references; }
    std::shared_ptr<bitmap::SBitmapCore> pixels() override { return m_core; }

    int references { 0 };

private:
    std::shared_ptr<bitmap::SBitmapCore> m_core { std::make_shared<bitmap::SBitmapCore>() };
};

inline int32_t sceneTwips(double pixels)
{
    // lrint rounds halves to even in the default mode: 0.125 pixels is 2.5 twips and becomes 2.
    return static_cast<int32_t>(std::lrint(pixels * 20));
}

inline foundation::MATRIX sceneMatrix(const double m[6], double scale, double translationScale)
{
    foundation::MATRIX matrix {};
    matrix.format = foundation::MATRIX::floatFormat;
    // m holds the translation last, but setComponents takes it first. Gradients scale only the
    // translation by 20; bitmap fills scale all six, making one bitmap pixel 20 twips wide under
    // an identity matrix.
    matrix.setComponents(
        m[4] * translationScale, m[5] * translationScale, m[0] * scale, m[1] * scale, m[2] * scale, m[3] * scale);
    return matrix;
}

// Plays one line; bitmaps made for bitmap fills are kept in bitmaps (they must outlive the list).
inline void playSceneLine(
    const std::string& line, glimt::render::GraphicsCommandList& list, std::vector<std::unique_ptr<CheckerBitmap>>& bitmaps)
{
    std::istringstream words(line);
    std::string head, op;
    words >> head >> op;
    if (head != "draw")
        return;
    std::vector<std::string> args;
    for (std::string word; words >> word;)
        args.push_back(word);
    // Indices count from the word after the op and are not range checked, so a line must carry
    // every argument its branch reads. std::stod throws on a word that is not a number.
    auto number = [&](size_t i) { return std::stod(args[i]); };
    auto colour = [&](size_t i) { return static_cast<uint32_t>(std::stoul(args[i], nullptr, 16)); };
    if (op == "fill") {
        list.beginFill(colour(0), false, static_cast<int32_t>(std::lrint(number(1) * 100)));
    } else if (op == "gradient") {
        double m[6];
        for (int i = 0; i < 6; ++i)
            m[i] = number(2 + i);
        std::vector<int32_t> ratios, alphas;
        std::vector<uint32_t> colours;
        for (size_t i = 8; i < args.size(); ++i) {
            // Each stop is colour:alpha:ratio. For ff0000:0.5:128 the colons are at 6 and 10,
            // giving alpha text "0.5", stored as 50, and ratio 128.
            size_t first = args[i].find(':'), second = args[i].rfind(':');
            colours.push_back(static_cast<uint32_t>(std::stoul(args[i].substr(0, first), nullptr, 16)));
            alphas.push_back(
                static_cast<int32_t>(std::lrint(std::stod(args[i].substr(first + 1, second - first - 1)) * 100)));
            ratios.push_back(std::stoi(args[i].substr(second + 1)));
        }
        uint32_t flags = args[1] == "reflect" ? 0x800 : args[1] == "repeat" ? 0x1000 : 0;
        list.beginGradient(args[0] == "linear" ? 1 : 0, static_cast<int>(colours.size()), ratios.data(), alphas.data(),
            colours.data(), sceneMatrix(m, 1, 20), flags, false);
    } else if (op == "bitmap") {
        double m[6];
        for (int i = 0; i < 6; ++i)
            m[i] = number(2 + i);
        // Stored before the list sees it; the pointer stays valid when the vector grows, since
        // only the unique_ptr moves.
        bitmaps.push_back(std::make_unique<CheckerBitmap>(std::stoi(args[0])));
        list.beginBitmap(bitmaps.back().get(), sceneMatrix(m, 20, 20), args[1] == "repeat", false, false);
    } else if (op == "endfill") {
        list.endFill();
    } else if (op == "line") {
        uint16_t flags = 0;
        if (args[3] == "none")
            flags |= 0x140;
        else if (args[3] == "square")
            flags |= 0x280;
        if (args[4] == "bevel")
            flags |= 0x10;
        else if (args[4] == "miter")
            flags |= 0x20;
        // The limit is in 1/256 units, so 3 becomes 768, the value used for other joints. The
        // sixth argument is read only for miter.
        int32_t miter = args[4] == "miter" ? static_cast<int32_t>(number(5) * 256) : 768;
        // Unlike coordinates, the width is rounded as given, without the factor of 20.
        list.lineStyle(static_cast<int32_t>(std::lrint(number(0))), colour(1), false, flags, miter,
            static_cast<int32_t>(std::lrint(number(2) * 100)));
    } else if (op == "noline") {
        list.lineStyle(0, 0, true, 0, 768, 100);
    } else if (op == "move") {
        list.moveTo(sceneTwips(number(0)), sceneTwips(number(1)));
    } else if (op == "lineto") {
        list.lineTo(sceneTwips(number(0)), sceneTwips(number(1)));
    } else if (op == "curve") {
        list.curveTo(sceneTwips(number(0)), sceneTwips(number(1)), sceneTwips(number(2)), sceneTwips(number(3)));
    } else if (op == "cubic") {
        list.cubicCurveTo(sceneTwips(number(0)), sceneTwips(number(1)), sceneTwips(number(2)), sceneTwips(number(3)),
            sceneTwips(number(4)), sceneTwips(number(5)));
    } else if (op == "rect") {
        // Edges are rounded after adding, not the width alone: x and w of 0.02 pixels put the
        // right edge at 0.8 twips, rounded to 1, where separate rounding would give 0.
        double x = number(0) * 20, y = number(1) * 20, w = number(2) * 20, h = number(3) * 20;
        auto r = [](double v) { return static_cast<int32_t>(std::lrint(v)); };
        list.moveTo(r(x), r(y));
        list.lineTo(r(x + w), r(y));
        list.lineTo(r(x + w), r(y + h));
        list.lineTo(r(x), r(y + h));
        list.lineTo(r(x), r(y));
    } else if (op == "path" || op == "triangles") {
        std::vector<double> first, second;
        bool split = false;
        // A path starts at 1 because its first argument is the winding rule. Numbers before "/" go
        // to first, later ones to second: "evenOdd 1 2 / 0 0 10 0" gives commands 1, 2 and data 0,
        // 0, 10, 0.
        for (size_t i = op == "path" ? 1 : 0; i < args.size(); ++i) {
            if (args[i] == "/")
                split = true;
            else
                (split ? second : first).push_back(std::stod(args[i]));
        }
        if (op == "path") {
            std::vector<int32_t> commands(first.begin(), first.end());
            // Coordinates go over as unscaled doubles here and for triangles.
            list.drawPath(commands.data(), static_cast<int32_t>(commands.size()), second.data(),
                static_cast<int32_t>(second.size()), args[0] == "nonZero" ? 2 : 1);
        } else {
            // Without a "/" there are no indices, and the call gets null with a count of 0.
            std::vector<int32_t> indices(second.begin(), second.end());
            list.drawTriangles(first.data(), static_cast<int32_t>(first.size()),
                indices.empty() ? nullptr : indices.data(), static_cast<int32_t>(indices.size()), nullptr, 0, 0);
        }
    } else if (op == "clear") {
        list.clear();
    }
}

} // namespace glimt::render::testing

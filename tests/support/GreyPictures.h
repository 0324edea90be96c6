#pragma once

// Greyscale pictures that reference scripts write (binary PGM) and the measures the drawing
// tests compare a frame with them by: the box of the dark pixels in a band of rows, and the peak
// signal-to-noise ratio of the whole.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace glimt::testing {

// The grey levels of a binary PGM file with 255 as its maximum; empty for any other file.
inline std::vector<uint8_t> readGreyPicture(const std::string& path, int32_t& width, int32_t& height)
{
    std::ifstream file(path, std::ios::binary);
    std::string magic;
    int32_t maximum = 0;
    file >> magic >> width >> height >> maximum;
    file.get();
    std::vector<uint8_t> pixels { std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>() };
    if (magic != "P5" || maximum != 255 || pixels.size() != size_t(width) * size_t(height))
        return {};
    return pixels;
}

// The box of the pixels darker than half grey within rows [top, bottom): left, top, right,
// bottom; right and bottom -1 when there is none.
inline std::array<int32_t, 4> darkBox(const std::vector<uint8_t>& grey, int32_t width, int32_t top, int32_t bottom)
{
    std::array<int32_t, 4> box { width, bottom, -1, -1 };
    for (int32_t y = top; y < bottom; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            if (grey[size_t(y) * size_t(width) + size_t(x)] < 128)
                box = { std::min(box[0], x), std::min(box[1], y), std::max(box[2], x + 1), std::max(box[3], y + 1) };
        }
    }
    return box;
}

// The grey levels of an ink table as the text references write it: '#' comment lines, a line
// "width height", then rows of two hexadecimal digits a pixel, 0 white .. 255 black; empty when
// the file is not one.
inline std::vector<uint8_t> readInkTable(const std::string& path, int32_t& width, int32_t& height)
{
    std::ifstream in(path);
    std::string line;
    width = height = 0;
    std::vector<uint8_t> grey;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        if (!width) {
            if (std::sscanf(line.c_str(), "%d %d", &width, &height) != 2 || width <= 0 || height <= 0)
                return {};
            continue;
        }
        for (size_t i = 0; i + 1 < line.size(); i += 2)
            grey.push_back(uint8_t(255 - std::stoi(line.substr(i, 2), nullptr, 16)));
    }
    if (grey.size() != size_t(width) * size_t(height))
        return {};
    return grey;
}

// Runs of columns holding pixels darker than half grey, each with the box of its dark pixels
// (left, top, right, bottom, exclusive): the glyphs of a line, letters that touch as one.
inline std::vector<std::array<int32_t, 4>> darkColumnRuns(const std::vector<uint8_t>& grey, int32_t width, int32_t height)
{
    std::vector<std::array<int32_t, 4>> runs;
    bool open = false;
    for (int32_t x = 0; x < width; ++x) {
        int32_t top = height, bottom = -1;
        for (int32_t y = 0; y < height; ++y) {
            if (grey[size_t(y) * size_t(width) + size_t(x)] < 128) {
                top = std::min(top, y);
                bottom = y + 1;
            }
        }
        if (bottom < 0) {
            open = false;
        } else if (!open) {
            runs.push_back({ x, top, x + 1, bottom });
            open = true;
        } else {
            runs.back() = { runs.back()[0], std::min(runs.back()[1], top), x + 1, std::max(runs.back()[3], bottom) };
        }
    }
    return runs;
}

// In decibels; 99 for equal pictures.
inline double peakSignalToNoise(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i)
        sum += double(a[i] - b[i]) * double(a[i] - b[i]);
    double mean = sum / double(a.size());
    return mean == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mean);
}

} // namespace glimt::testing

// ZRP files shown as contact sheets of their levels, faces and block families.
#include "codecs/image/jxr/tests/JxrTestSupport.h"
#include "codecs/image/texture/TextureBlockDecoders.h"
#include "codecs/image/texture/ZRPImageDecoder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace glimt;

namespace {

class Player : public jxr::ImageLoadPlayer {
public:
    bool isValidBitmapSize(int width, int height) const override { return width <= 8191 && height <= 8191; }
    int contentVersion() const override { return 50; }
};

std::vector<uint8_t> fixture(const std::string& name)
{
    std::string folder = jxrtest::tempFolder() + "/zrp";
    static bool made = std::system(("mkdir -p " + folder + " && python3 make_zrp_fixtures.py " + folder).c_str()) == 0;
    return made ? jxrtest::readFile(folder + "/" + name) : std::vector<uint8_t>();
}

} // namespace

TEST(ZRPImageDecoder, BlockFormatSheetShowsEveryFamilyAndLevel)
{
    std::vector<uint8_t> file = fixture("sheet3.zrp");
    if (file.empty())
        GTEST_SKIP() << "python3 could not write the ZRP fixtures (make_zrp_fixtures.py)";
    jxrtest::MemoryBitmap bitmap;
    Player player;
    texture::ZRPImageDecoder decoder(file.data(), file.size(), bitmap, player);
    bool provisional = true;
    ASSERT_TRUE(decoder.getInfo(provisional));
    EXPECT_EQ(decoder.width(), 768);
    EXPECT_EQ(decoder.height(), 384);
    EXPECT_FALSE(decoder.hasAlpha());
    ASSERT_TRUE(decoder.decode());
    EXPECT_FALSE(bitmap.m_locked);

    // The first block of each family's level 0, decoded on its own.
    texture::ZRPReader reader(50, file.data(), file.size(), true, 0);
    const int targets[3] = { texture::ZRPTargetPixelsDXT, texture::ZRPTargetPixelsPVRTC, texture::ZRPTargetPixelsETC1 };
    for (int column = 0; column < 3; ++column) {
        ASSERT_TRUE(reader.parse(targets[column]));
        const auto* level0 = reinterpret_cast<const uint32_t*>(reader.levelData(0, 0));
        const auto* level1 = reinterpret_cast<const uint32_t*>(reader.levelData(1, 0));
        EXPECT_EQ(bitmap.at(column * 256 + 5, 3), level0[3 * 256 + 5]) << column;
        EXPECT_EQ(bitmap.at(column * 256 + 255, 255), level0[255 * 256 + 255]) << column;
        EXPECT_EQ(bitmap.at(column * 256 + 7, 256 + 9), level1[9 * 128 + 7]) << column;
    }
    // Level 8 (1 x 1) of the DXT column sits after levels 1 to 7 (128 + 64 + ... + 2 = 254).
    ASSERT_TRUE(reader.parse(texture::ZRPTargetPixelsDXT));
    EXPECT_EQ(bitmap.at(254, 256), *reinterpret_cast<const uint32_t*>(reader.levelData(8, 0)));
    // Nothing is drawn below the small levels: opaque white.
    EXPECT_EQ(bitmap.at(200, 383), 0xFFFFFFFFu);
    EXPECT_EQ(bitmap.at(767, 383), 0xFFFFFFFFu);
}

TEST(ZRPImageDecoder, CubeFacesFormACross)
{
    std::vector<uint8_t> file = fixture("cube3.zrp");
    if (file.empty())
        GTEST_SKIP() << "python3 could not write the ZRP fixtures (make_zrp_fixtures.py)";
    jxrtest::MemoryBitmap bitmap;
    Player player;
    texture::ZRPImageDecoder decoder(file.data(), file.size(), bitmap, player);
    bool provisional = false;
    ASSERT_TRUE(decoder.getInfo(provisional));
    EXPECT_EQ(decoder.width(), 3 * 8 * 4);
    EXPECT_EQ(decoder.height(), 3 * 8 + 3 * 4);
    ASSERT_TRUE(decoder.decode());
    texture::ZRPReader reader(50, file.data(), file.size(), true, 0);
    ASSERT_TRUE(reader.parse(texture::ZRPTargetPixelsDXT));
    // Face 3 of level 0 at (1, 0) face widths; face 0 at (0, 1); level 1's face 4 at (3, 1) of
    // its 4-pixel faces, below the three face rows of level 0.
    auto face = [&](int level, int index, int x, int y) {
        int side = 8 >> level;
        return reinterpret_cast<const uint32_t*>(reader.levelData(level, index))[y * side + x];
    };
    EXPECT_EQ(bitmap.at(8 + 2, 0 + 1), face(0, 3, 2, 1));
    EXPECT_EQ(bitmap.at(0 + 3, 8 + 6), face(0, 0, 3, 6));
    EXPECT_EQ(bitmap.at(12 + 1, 24 + 4 + 2), face(1, 4, 1, 2));
    EXPECT_EQ(bitmap.at(0, 0), 0xFFFFFFFFu); // left of face 3: nothing drawn
}

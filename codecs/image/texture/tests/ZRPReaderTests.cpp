// ZRP texture files written by make_zrp_fixtures.py (run at test time into a temporary folder).
#include "codecs/image/texture/TextureBlockDecoders.h"
#include "codecs/image/texture/ZRPReader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace glimt::texture;

namespace {

// Holds one temporary folder that the Python script fills, and removes it again on destruction.
// `made` turns true only when the script exits with status 0, so tests check it before they read
// anything.
struct Fixtures {
    std::string folder;
    bool made { false };
    Fixtures()
    {
        char pattern[] = "/tmp/zrpfixXXXXXX";
        // mkdtemp writes the chosen name over the X's in place, so the pattern has to be a
        // writable array. On failure `folder` stays empty and `made` stays false.
        if (!mkdtemp(pattern))
            return;
        folder = pattern;
        // The script path is relative, so the tests depend on the working directory. `folder` is
        // already set here, so the destructor also cleans up after a script that failed halfway.
        made = std::system(("python3 make_zrp_fixtures.py " + folder).c_str()) == 0;
    }
    ~Fixtures()
    {
        // Without a folder name the command would have no path to remove.
        if (!folder.empty())
            std::system(("rm -rf " + folder).c_str());
    }
    // A file that cannot be opened gives an empty vector and no error; the failure then shows up
    // in the parse of zero bytes.
    std::vector<uint8_t> read(const std::string& name) const
    {
        std::ifstream in(folder + "/" + name, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
};

const Fixtures& fixtures()
{
    // Built on the first call and destroyed at program exit, so the script runs once and the tests
    // share its files.
    static Fixtures instance;
    return instance;
}

// GTEST_SKIP returns from the function it stands in, so the macro belongs directly in a test body,
// ahead of any use of the files.
#define REQUIRE_FIXTURES()                                                            \
    if (!fixtures().made)                                                             \
        GTEST_SKIP() << "python3 could not write the ZRP fixtures (make_zrp_fixtures.py)"

// Builds n DXT1 blocks with endpoints 0xF800 and 0x001F, stored low byte first. The index word
// cycles with i % 3 through 0, 0x1B1B1B1B and 0x36363636, so neighbouring blocks differ and block
// 3 repeats block 0.
std::vector<uint8_t> dxtBlocks(int n)
{
    std::vector<uint8_t> bytes;
    for (int i = 0; i < n; ++i) {
        uint32_t indices = 0x1B1B1B1Bu * uint32_t(i % 3);
        const uint8_t block[8] = { 0x00, 0xF8, 0x1F, 0x00, uint8_t(indices), uint8_t(indices >> 8), uint8_t(indices >> 16), uint8_t(indices >> 24) };
        bytes.insert(bytes.end(), block, block + 8);
    }
    return bytes;
}

// Copies `size` bytes without comparing that to the level's real length, so callers pass a size
// the level has. A null level gives an empty vector, which fails a comparison with expected bytes.
std::vector<uint8_t> levelBytes(const ZRPReader& reader, int level, int face, size_t size)
{
    const uint8_t* data = reader.levelData(level, face);
    return data ? std::vector<uint8_t>(data, data + size) : std::vector<uint8_t>();
}

} // namespace

TEST(ZRPReader, ManifestCasesParseOrAreRefused)
{
    REQUIRE_FIXTURES();
    std::ifstream manifest(fixtures().folder + "/manifest.txt");
    std::string line;
    int cases = 0;
    while (std::getline(manifest, line)) {
        std::istringstream fields(line);
        std::string name;
        int target, content, defaultVersion, ok;
        fields >> name >> target >> content >> defaultVersion >> ok;
        std::vector<uint8_t> file = fixtures().read(name);
        ZRPReader reader(content, file.data(), file.size(), true, uint8_t(defaultVersion));
        EXPECT_EQ(reader.parse(target), ok == 1) << name << " target " << target;
        ++cases;
    }
    // A missing or cut-off manifest would otherwise pass with few cases or none.
    EXPECT_GT(cases, 30);
}

TEST(ZRPReader, RawFamiliesRebuildForEachTarget)
{
    REQUIRE_FIXTURES();
    std::vector<uint8_t> file = fixtures().read("raw3_v0_t0.zrp");
    ZRPReader reader(50, file.data(), file.size(), true, 0);
    ASSERT_TRUE(reader.parse(ZRPTargetDXT));
    const ZRPTextureDescriptor& d = reader.descriptor();
    EXPECT_EQ(d.headerSize, 52u);
    EXPECT_EQ(d.width, 8u);
    EXPECT_EQ(d.height, 8u);
    EXPECT_EQ(d.mipLevelsMinus1, 1u);
    EXPECT_EQ(d.flagsAndPixelType, 0x120u);
    EXPECT_EQ(d.bitsPerPixel, 4u);
    EXPECT_EQ(std::memcmp(d.magic, "PVR!", 4), 0);
    // Level 0 is 8 x 8 pixels at 4 bits, four blocks of 8 bytes; level 1 is 4 x 4, one block.
    EXPECT_EQ(d.dataSize, 32u + 8u);
    EXPECT_EQ(levelBytes(reader, 0, 0, 32), dxtBlocks(4));
    EXPECT_EQ(levelBytes(reader, 1, 0, 8), dxtBlocks(1));
    // mipLevelsMinus1 is 1, so levels 0 and 1 exist and 2 is the first one past the end.
    EXPECT_EQ(reader.levelData(2, 0), nullptr);
    EXPECT_FALSE(reader.levelEmpty(0));

    // Pixels from the first family present: the DXT blocks decoded.
    ASSERT_TRUE(reader.parse(ZRPTargetPixelsFirstFamily));
    EXPECT_EQ(reader.descriptor().flagsAndPixelType, 0x115u);
    // 8 x 8 pixels of four bytes each, hence the 256 bytes compared below.
    std::vector<uint32_t> expected(64);
    std::vector<uint8_t> blocks = dxtBlocks(4);
    decodeDXT1Blocks(blocks.data(), expected.data(), 8, 8);
    std::vector<uint8_t> pixels = levelBytes(reader, 0, 0, 256);
    EXPECT_EQ(std::memcmp(pixels.data(), expected.data(), 256), 0);

    // ETC1 pixels and PVRTC blocks come from their own families.
    ASSERT_TRUE(reader.parse(ZRPTargetPixelsETC1));
    EXPECT_EQ(reader.levelData(0, 0)[3], 0xFF); // opaque
    ASSERT_TRUE(reader.parse(ZRPTargetPVRTC));
    EXPECT_EQ(reader.descriptor().flagsAndPixelType, 0x10319u);
    EXPECT_EQ(levelBytes(reader, 1, 0, 8), (std::vector<uint8_t> { 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x80, 0xFF, 0xFF }));

    // Version 3 files carry the ETC2 family, which target 3 rebuilds.
    std::vector<uint8_t> v3 = fixtures().read("raw3_v3_t3.zrp");
    ZRPReader reader3(50, v3.data(), v3.size(), true, 0);
    ASSERT_TRUE(reader3.parse(ZRPTargetETC2));
    EXPECT_EQ(reader3.descriptor().flagsAndPixelType, 0x10137u);
    EXPECT_EQ(reader3.levelData(0, 0)[0], (31 << 3) | 1);
}

TEST(ZRPReader, LzmaPlanesMergeIntoBlocks)
{
    REQUIRE_FIXTURES();
    std::vector<uint8_t> file = fixtures().read("coded2_t0.zrp");
    ZRPReader reader(50, file.data(), file.size(), true, 0);
    ASSERT_TRUE(reader.parse(ZRPTargetDXT));
    std::vector<uint8_t> level = levelBytes(reader, 0, 0, 32);
    for (int block = 0; block < 4; ++block) {
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(level[size_t(block) * 8 + i], 0) << block;
            // The second half of each block counts on across the level: block 2 holds 8, 9, 10, 11
            // at bytes 20 to 23. Planes left unmerged would not alternate with the zero halves
            // like this.
            EXPECT_EQ(level[size_t(block) * 8 + 4 + i], block * 4 + i) << block;
        }
    }
    ASSERT_TRUE(reader.parse(ZRPTargetETC1));
    level = levelBytes(reader, 0, 0, 32);
    EXPECT_EQ(level[3], 0x02);
    // Offsets 3 and 11 are the same byte of blocks 0 and 1, so a merge that repeated one block
    // would fail here.
    EXPECT_EQ(level[11], 0x00);
    EXPECT_EQ(level[4], 15);
    ASSERT_TRUE(reader.parse(ZRPTargetPVRTC));
    level = levelBytes(reader, 0, 0, 8);
    EXPECT_EQ(level[4], 0x01);
    EXPECT_EQ(level[5], 0x80);
    EXPECT_EQ(level[7], 0x80);
}

TEST(ZRPReader, RawPixelsCubeFacesAndEmptyLevels)
{
    REQUIRE_FIXTURES();
    std::vector<uint8_t> raw = fixtures().read("raw9.zrp");
    ZRPReader reader(50, raw.data(), raw.size(), true, 0);
    ASSERT_TRUE(reader.parse(ZRPTargetDXT));
    EXPECT_EQ(reader.descriptor().flagsAndPixelType, 0x10013u);
    std::vector<uint8_t> expected(16);
    for (int i = 0; i < 16; ++i)
        expected[size_t(i)] = uint8_t(i);
    EXPECT_EQ(levelBytes(reader, 0, 0, 16), expected);

    std::vector<uint8_t> cube = fixtures().read("cube.zrp");
    ZRPReader cubeReader(50, cube.data(), cube.size(), true, 0);
    ASSERT_TRUE(cubeReader.parse(ZRPTargetDXT));
    EXPECT_EQ(cubeReader.descriptor().flagsAndPixelType, 0x1120u);
    EXPECT_EQ(cubeReader.outputSize(), 52u + 6u * 40u);
    // Each face keeps its levels together: two whole faces of 40 bytes, then the 32 bytes of face
    // 2's level 0, put this level at offset 164.
    EXPECT_EQ(cubeReader.levelData(1, 2) - cubeReader.output(), 52 + 2 * 40 + 32);
    EXPECT_EQ(cubeReader.levelData(0, 6), nullptr); // past the last face
    // Empty levels still take their full room in the output, as the size above shows.
    EXPECT_TRUE(cubeReader.levelEmpty(0));
    EXPECT_TRUE(cubeReader.levelEmpty(1));
}

TEST(ZRPReader, AlphaBlockFormatsNeedTheSwitch)
{
    REQUIRE_FIXTURES();
    std::vector<uint8_t> file = fixtures().read("alpha_blocks.zrp");
    // Both readers get the same bytes and differ only in the fourth argument, so the refusal comes
    // from that switch and not from a damaged file.
    ZRPReader refused(50, file.data(), file.size(), false, 0);
    EXPECT_FALSE(refused.parse(ZRPTargetDXT));
    ZRPReader accepted(50, file.data(), file.size(), true, 0);
    ASSERT_TRUE(accepted.parse(ZRPTargetDXT));
    EXPECT_TRUE(accepted.alphaFlag());
    EXPECT_EQ(accepted.descriptor().flagsAndPixelType, 0x24u);
    EXPECT_EQ(accepted.descriptor().alphaMask, 0xFFFFFFFFu);
}

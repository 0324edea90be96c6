#pragma once

#include <cstddef>
#include <cstdint>

namespace glimt::texture {

// What a parse rebuilds a block-format level into.
enum ZRPTarget : int {
    ZRPTargetDXT = 0,
    ZRPTargetPVRTC = 1,
    ZRPTargetETC1 = 2,
    ZRPTargetETC2 = 3,
    ZRPTargetPixelsFirstFamily = 4,
    ZRPTargetPixelsDXT = 5,
    ZRPTargetPixelsPVRTC = 6,
    ZRPTargetPixelsETC1 = 7,
};

// The 52-byte header in front of the rebuilt levels (little-endian words, in the layout of the
// legacy PowerVR texture header).
struct ZRPTextureDescriptor {
    uint32_t headerSize;
    uint32_t height;
    uint32_t width;
    uint32_t mipLevelsMinus1;
    uint32_t flagsAndPixelType;
    uint32_t dataSize;
    uint32_t bitsPerPixel;
    uint32_t redMask;
    uint32_t greenMask;
    uint32_t blueMask;
    uint32_t alphaMask;
    uint8_t magic[4];
    uint32_t surfaces;
};
static_assert(sizeof(ZRPTextureDescriptor) == 52);

struct ZRPJxrSection;

// Worker threads that a parse spreads work over: the tile rows of a tiled JPEG XR section (task
// 7) and the index plane of a DXT level (task 9). The player's background worker pool stands
// behind it; a parse without one does everything on the calling thread.
class ZRPWorkers {
public:
    enum class Task { JxrTileRow = 7, IndexPlane = 9 };
    // A worker of the pool, as the pool names it.
    using Worker = void*;

    virtual ~ZRPWorkers() = default;
    // How many workers are idle now, at most `wanted`; none is reserved.
    virtual int idleWorkers(int wanted) = 0;
    // Reserves up to `wanted` idle workers (the pool's last one left out) into `out` and returns
    // how many.
    virtual int reserve(int wanted, Worker* out) = 0;
    // Runs run(data) on a reserved worker.
    virtual void start(Worker worker, Task task, void (*run)(void*), void* data) = 0;
    // Waits for a reserved worker to finish and gives it back.
    virtual void wait(Worker worker) = 0;
};

// Checks a ZRP texture file held in memory (borrowed) and rebuilds it for one target into one
// output buffer: the descriptor followed by every level of every face, as blocks of one family
// or as 32-bit pixels. A parse may be repeated with another target; each frees the previous
// output first.
class ZRPReader {
public:
    // contentVersion is the content version of the player that loads the file: it governs the
    // long header. alphaBlockSwitch admits formats 4 and 5; defaultVersion is the version of a
    // file with a short header.
    ZRPReader(int contentVersion, const uint8_t* data, size_t length, bool alphaBlockSwitch, uint8_t defaultVersion);
    ~ZRPReader();
    ZRPReader(const ZRPReader&) = delete;
    ZRPReader& operator=(const ZRPReader&) = delete;

    // Lets later parses spread work over these workers (borrowed; nullptr for none).
    void setWorkers(ZRPWorkers* workers) { m_workers = workers; }

    bool parse(int target);
    uint8_t* levelData(int level, int face) const;
    void freeOutput();

    const uint8_t* output() const { return m_output; }
    uint64_t outputSize() const { return m_outputSize; }
    const ZRPTextureDescriptor& descriptor() const { return *reinterpret_cast<const ZRPTextureDescriptor*>(m_output); }
    bool alphaFlag() const { return m_alpha; }
    bool modePlaneFlag() const { return m_modePlane; }
    int formatByte() const { return m_formatByte; }
    int mipCount() const { return m_mipCount; }
    int version() const { return m_version; }
    bool levelEmpty(int level) const { return level >= 0 && level < 16 && m_emptyFlags[level]; }

    // Called by the JPEG XR decoder for each 16x16 macroblock of a section being rebuilt.
    void reconstructMacroblock(int32_t imageWidth, int32_t imageHeight, int32_t mbx, int32_t mby, const int32_t* samples);

private:
    enum class Family { DXT, PVRTC, ETC1, ETC2 };

    int formatCode() const { return m_formatByte & 0x7F; }
    bool isBlockFormat() const;
    bool isCodedBlockFormat() const;
    uint64_t levelSize(uint32_t w, uint32_t h) const;
    uint32_t readLength();
    uint8_t readByte();
    bool skipSections(int count);
    int familySectionCount(Family) const;
    bool readFamily(Family, uint8_t* destination, uint64_t destinationSize, uint32_t w, uint32_t h, bool& empty);
    bool readRawFamily(Family, uint8_t* destination, uint64_t destinationSize, uint32_t w, uint32_t h, bool& empty);
    bool readCodedFamily(Family, uint8_t* destination, uint64_t destinationSize, uint32_t w, uint32_t h, bool& empty);
    bool mergePlane(size_t cursor, uint32_t length, uint32_t blocks, int bytesPerBlock, int blockSize, int offset, int mode);
    bool decodeJxrSection(uint32_t length, int pixelFormat, uint32_t width, uint32_t height);
    bool decodeJxrImage(const ZRPJxrSection& section, int32_t tileRow);
    bool decodeJxrTileRowsOnWorkers(const ZRPJxrSection& section, bool& ok);
    bool sectionHasTwoHalves() const;
    static void runJxrTileRow(void* job);
    static void runIndexPlane(void* job);
    bool decodeLevelPixels(uint32_t w, uint32_t h, uint8_t* pixels, bool& empty);
    void writeDescriptor();
    void storeWord(uint64_t offset, uint32_t bits, uint32_t mask);
    void orByte(uint64_t offset, uint8_t value);
    void mergeEtc2(uint64_t wordOffset, uint64_t modeOffset, bool upper, const int32_t* s);

    int m_contentVersion;
    const uint8_t* m_data;
    size_t m_size;
    bool m_alphaBlockSwitch;
    uint8_t m_defaultVersion;

    int m_target { 0 };
    bool m_alpha { false };
    bool m_modePlane { false };
    uint8_t* m_output { nullptr };
    uint64_t m_outputSize { 0 };
    int m_formatByte { 0 };
    int m_mipCount { 0 };
    int m_log2Width { 0 };
    int m_log2Height { 0 };
    size_t m_cursor { 0 };
    uint64_t m_writePosition { 0 };
    uint32_t m_headerLength { 0 };
    uint8_t m_version { 0 };
    uint8_t m_emptyFlags[16] {};
    ZRPWorkers* m_workers { nullptr };

    // Where the section being rebuilt lands: the output at the write position, or the scratch.
    uint8_t* m_destination { nullptr };
    uint64_t m_destinationSize { 0 };
    int m_sectionKind { 0 };
    uint32_t m_blocksAcross { 0 };
    int m_blockSize { 8 };
    int m_wordOffset { 0 };
    int m_imageChannels { 3 };
};

} // namespace glimt::texture

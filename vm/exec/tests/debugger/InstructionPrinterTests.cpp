// The instruction printer against the block toolchain's reading of the same block
// (PrinterTable.inc, made by make_printer_table.py), and its edge cases.

#include "tests/support/CoreFixture.h"
#include "tests/support/EnteredCore.h"
#include "vm/core/MethodInfo.h"
#include "vm/core/PoolObject.h"
#include "vm/core/PrintWriter.h"
#include "vm/exec/InstructionPrinter.h"
#include "vm/exec/OpcodeInfo.h"
#include "vm/exec/interpreter/CodeReading.h"
#include "vm/exec/loading/AbcReader.h"
#include "vm/exec/loading/CompiledAbcBinder.h"
#include "vm/exec/loading/LoaderCore.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

using namespace pondrak;

namespace {

// Checks the text and the length that the bytecode printer gives for single instructions. The
// fixture loads Printer.abc into a pool, and print() finds an instruction from its method index
// and code offset, then hands the bytes to printAt(). The table test compares the results with the
// rows of an included table. The other tests feed short hand-made byte sequences, many of them cut
// short or out of range, to printAt() or straight to instructionLength().
struct Row {
    int32_t method;
    // Counted in bytes from the start of the method's code, not from the start of the block.
    int32_t offset;
    const char* text;
};

const Row kRows[] = {
#include "PrinterTable.inc"
};

// Gathers what the printer writes into one string. writeN() appends by count, so its bytes need no
// terminating zero.
class CapturedOutput : public OutputStream {
public:
    void write(const char* text) override { captured += text; }
    void writeN(const char* bytes, size_t count) override { captured.append(bytes, count); }
    std::string captured;
};

class InstructionPrinter : public ::testing::Test {
protected:
    void SetUp() override
    {
        world = std::make_unique<test::EnteredCore<pondrak::testing::TestAvmCore>>();
        core = world->core;
        std::ifstream file(GLIMT_VMEXEC_BLOCK_DIR "/Printer.abc", std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(file), {});
        // A file that cannot be opened also reads as no bytes, so this catches a missing block. A
        // fatal failure in SetUp keeps the test body from running with a null pool.
        ASSERT_FALSE(bytes.empty());
        CompiledAbcBinder binder(&loader, nullptr, &blank, 0, 0);
        AbcLoadResult loaded = parseAbcBlock(&loader, bytes.data(), bytes.size(), loader.builtinDomain(), &binder, 0);
        ASSERT_FALSE(loaded.fault.has_value());
        pool = loaded.pool;
    }
    // Ends the core while the loader and the bytes still exist. Left to the destructor it would go
    // last, since members are destroyed in reverse order of declaration.
    void TearDown() override { world.reset(); }

    // The text of the instruction at the offset of the method's code.
    std::string print(int32_t methodIndex, int32_t offset)
    {
        MethodInfo* method = pool->methods[size_t(methodIndex)].get();
        // bodyPosition points at four u30 numbers that come before the code length. They vary in
        // size, so they have to be read to be passed over; readU30 moves p, which ends on the
        // first byte of code.
        const uint8_t* p = pool->abcStart() + method->bodyPosition;
        for (int i = 0; i < 4; ++i)
            readU30(p);
        uint32_t length = readU30(p);
        // The end is that of the method's code, not of the instruction, so the printer finds the
        // instruction's length itself.
        return printAt(p + offset, p + length, offset);
    }
    std::string printAt(const uint8_t* start, const uint8_t* end, int32_t offset)
    {
        CapturedOutput out;
        PrintWriter writer(core, &out);
        printInstruction(core, writer, start, end, offset, pool);
        return out.captured;
    }

    std::unique_ptr<test::EnteredCore<pondrak::testing::TestAvmCore>> world;
    pondrak::testing::TestAvmCore* core { nullptr };
    std::vector<uint8_t> bytes;
    LoaderCore loader;
    CompiledAbcDescriptor blank {};
    PoolObject* pool { nullptr };
};

TEST_F(InstructionPrinter, AgreesWithTheToolchainOnEveryInstructionOfTheBlock)
{
    for (const Row& row : kRows)
        EXPECT_EQ(print(row.method, row.offset), row.text) << "method " << row.method << " offset " << row.offset;
}

TEST_F(InstructionPrinter, EdgeCases)
{
    struct Case {
        std::vector<uint8_t> code;
        int32_t offset;
        const char* text;
    };
    // Jump targets count from the end of the four-byte instruction: 10 + 4 + 5 = 19. A maxcase of
    // 2 means three targets, but only the first, 4, is there. The operand of getscopeobject is one
    // plain byte, so 0x85 is 133, whereas in a u30 its high bit would call for another byte.
    const Case cases[] = {
        { { OP_jump, 5, 0, 0 }, 10, "jump 19" },
        { { OP_getlocal, 3 }, 0, "getlocal 3" },
        { { OP_pushstring, 0 }, 0, "pushstring invalid string index=0" },
        // A class index past the pool's classes prints nothing at all.
        { { OP_newclass, 9 }, 0, "" },
        // The code ends before every case target is read.
        { { OP_lookupswitch, 0, 0, 0, 2, 4, 0, 0 }, 0, "lookupswitch default:0 maxcase:2 4 invalid" },
        // A truncated operand.
        { { OP_pushint, 0x80 }, 0, "pushint invalid" },
        { { OP_getscopeobject, 0x85 }, 0, "getscopeobject 133" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(printAt(c.code.data(), c.code.data() + c.code.size(), c.offset), c.text) << c.text;

    // Seven bits a byte, lowest first: 0x7F + (1 << 7) = 127 + 128 = 255.
    const uint8_t u30[] = { 0xFF, 0x01 };
    const uint8_t* p = u30;
    EXPECT_EQ(readU30(p), 255u);
}

TEST_F(InstructionPrinter, LengthsRefuseWhatIsNoInstruction)
{
    struct Case {
        std::vector<uint8_t> code;
        uint32_t length;
    };
    // Length 0 means no whole instruction. A lookupswitch with maxcase 1 has two targets: 1 + 3 +
    // 1 + 2 * 3 = 11 bytes, so eight bytes give 0. The five-byte maxcase has all 32 bits set; in
    // 32-bit arithmetic, adding one would wrap to no targets and a length of 9, just the size of
    // the code, yet the answer must be 0.
    const Case cases[] = {
        { { OP_nop }, 1 },
        { { OP_debug, 1, 2, 3, 0 }, 5 },
        { { OP_getscopeobject, 0x85 }, 2 },
        { { OP_lookupswitch, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0 }, 11 },
        { { OP_lookupswitch, 0, 0, 0, 1, 0, 0, 0 }, 0 },
        { { OP_lookupswitch, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F }, 0 },
        { { 0xFF }, 0 },
        { { OP_pushint, 0x80, 0x80 }, 0 },
    };
    // The opcode is cast to int because a uint8_t would be streamed as a character.
    for (const Case& c : cases)
        EXPECT_EQ(instructionLength(c.code.data(), c.code.data() + c.code.size()), c.length) << int(c.code[0]);
}

} // namespace

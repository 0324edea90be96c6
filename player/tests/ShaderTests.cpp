// ShaderJob and ShaderFilter as scripts use them: the checks of start, progress, the three kinds
// of target, the order of "complete" events, a wait for completion, and a shader filter applied
// to bitmap data. The player compiles no shader bytecode, so these tests install a compiler that
// reads the bytecode as hand-assembled program records.

#include "api/display/BitmapDataObject.h"
#include "bitmap/tests/ShaderAssembler.h"
#include "player/library/display/ShaderJobObject.h"
#include "player/script/PlayerToplevel.h"
#include "player/tests/ScriptCallTest.h"
#include "player/tests/TestScripts.h"
#include "vm/library/ByteArray/ByteArrayNatives.h"
#include "vm/library/CoreClasses.h"

#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

namespace player::testing {
namespace {

using glimt::bitmap::ShaderOp;
using glimt::bitmap::ShaderProgram;
using glimt::bitmap::testing::ShaderAssembler;
using pondrak::BuiltinClassId;

// Stands in for a real compiler: the bytes are read directly as program records and the two
// integers are ignored. Bytes that give no program make the caller fail; the single byte 7 in the
// first test ends in error 2004 at start.
std::shared_ptr<const ShaderProgram> recordsCompiler(const uint8_t* bytes, size_t length, int, int)
{
    return ShaderProgram::fromBytes(bytes, length, 4);
}

// Every pixel (0.25, 0.5, 0.75, 1).
const std::vector<uint8_t>& quarterSteps()
{
    // Assembled on the first call and then shared, so the returned reference stays valid for the
    // whole run. Registers 0 to 3 take one constant each and the output begins at register 0, so
    // the four constants become the four channels of a pixel.
    static const std::vector<uint8_t> bytes
        = ShaderAssembler(4).constant(0, 0.25f).constant(1, 0.5f).constant(2, 0.75f).constant(3, 1).output(0).nextGroup().bytes();
    return bytes;
}

// Fixture that swaps the installed shader compiler for the record reader and holds references to
// script objects that must outlive the script entry that made them. A test may change the compiler
// freely, since TearDown puts back the one found in SetUp.
class ScriptShaderJobs : public ScriptCallTest {
protected:
    void SetUp() override
    {
        // The base makes the core, so it runs before the test scripts are loaded into it. The
        // compiler that was installed before is remembered for TearDown.
        ScriptCallTest::SetUp();
        previous = glimt::bitmap::installShaderCompiler(&recordsCompiler);
        scripts.load(core);
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse: the references are given up and the old compiler is back before
        // the base tears down its part. Each entry of held stands for one increment, so one
        // decrement per entry balances the count, even if an object was entered twice.
        for (pondrak::ScriptObject* object : held)
            object->decrementRef();
        held.clear();
        glimt::bitmap::installShaderCompiler(previous);
        ScriptCallTest::TearDown();
    }

    // The following run within a script entry.
    Atom constructOf(Atom classAtom, Arguments& argv)
    {
        // The cast is unchecked, so classAtom must be a class. The values begin with a receiver
        // slot that the count does not include.
        return static_cast<pondrak::ClassClosure*>(api::display::objectOfAtom(classAtom))->construct(argv.count, argv.values);
    }
    Atom bytesOf(const std::vector<uint8_t>& content)
    {
        // A call without arguments still needs an array of one atom, because element 0 is the
        // receiver; the count passed is 0.
        Atom none[1] = { pondrak::nullObjectAtom };
        Atom made = core->toplevel()->builtinClass(BuiltinClassId::ByteArray)->construct(0, none);
        auto* bytes = static_cast<pondrak::ByteArrayObject*>(api::display::objectOfAtom(made));
        // The content goes straight into the native store, so no script method runs. An empty
        // vector gives an empty byte array, which the target cases rely on.
        bytes->store().write(content.data(), uint32_t(content.size()));
        return made;
    }
    Atom shader(const std::vector<uint8_t>& code) { return constructShader(bytesOf(code)); }
    // Takes the constructor's argument as an atom and not as bytes, so that a test can also pass
    // null and get a Shader without data.
    Atom constructShader(Atom code)
    {
        Atom found = PlayerToplevel(*core).getDefinition(core->systemDomainEnv(), core->internStringLatin1("glimt.display.Shader"), 1065);
        Arguments argv = arguments(pondrak::nullObjectAtom, { code });
        return constructOf(found, argv);
    }
    // Makes a ShaderJob but does not start it. Shader and target are passed on unchecked, null or
    // of a wrong kind included, because the tests expect start to refuse them and not the
    // constructor.
    Atom job(Atom shader, Atom target, int width, int height)
    {
        Atom found = PlayerToplevel(*core).getDefinition(core->systemDomainEnv(), core->internStringLatin1("glimt.display.ShaderJob"), 1065);
        Arguments argv = arguments(pondrak::nullObjectAtom, { shader, target, core->intToAtom(width), core->intToAtom(height) });
        Atom made = constructOf(found, argv);
        // The fixture's own reference keeps the job alive after the script entry ends, while the
        // test idles and waits for its event. TearDown gives it back.
        api::display::objectOfAtom(made)->incrementRef();
        held.push_back(api::display::objectOfAtom(made));
        return made;
    }
    // An empty vector of doubles. It needs no size beforehand: the job makes it as long as its
    // result.
    Atom numbers()
    {
        Atom none[1] = { pondrak::nullObjectAtom };
        return core->toplevel()->builtinClass(BuiltinClassId::VectorDouble)->construct(0, none);
    }
    // Takes a reference on an object that the test reads after its script entry has returned, such
    // as a job's target, and hands the same atom back so that the call can wrap an expression. The
    // value must be an object, not null.
    Atom kept(Atom value)
    {
        api::display::objectOfAtom(value)->incrementRef();
        held.push_back(api::display::objectOfAtom(value));
        return value;
    }
    // Idle steps until the trace has `lines` lines (or a few seconds pass).
    bool pumpUntilTraced(size_t lines)
    {
        // The trace is tested before each step, so idling stops as soon as enough lines are there.
        // With 5000 steps of at least 1 ms the wait is bounded at five seconds or a little more,
        // and a lost event fails the test instead of hanging it.
        for (int i = 0; i < 5000 && platform.traceLines.size() < lines; ++i) {
            player->idle(false);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Read again after the loop, so running out of steps gives false while lines that came
        // with the last step still count.
        return platform.traceLines.size() >= lines;
    }

    // What installShaderCompiler returned in SetUp; nullptr stands for no compiler, and installing
    // it again is valid.
    glimt::bitmap::ShaderCompiler previous { nullptr };
    PlayerTestScripts scripts;
    // Objects on which the fixture owns one reference per entry, filled by job and kept.
    std::vector<pondrak::ScriptObject*> held;
};

TEST_F(ScriptShaderJobs, StartRefusesWhatItCannotRun)
{
    // The work is stored as a function so that errorOf can run it inside a script entry and report
    // the error's id, or 0 when it ends without one.
    struct Case {
        const char* name;
        int32_t error;
        std::function<void()> work;
    };
    // Not a program: a single byte.
    const std::vector<uint8_t> notRecords { 7 };
    // Most cases spoil one thing in a job that could otherwise run. Zero and negative sizes give
    // 2004, while a width of 8192 gives the separate error 1000, so the largest width accepted
    // lies below 8192.
    const Case cases[] = {
        { "no shader", 2007, [&] { call(job(pondrak::nullObjectAtom, bytesOf({}), 2, 2), "start"); } },
        { "shader without data", 2171, [&] { call(job(constructShader(pondrak::nullObjectAtom), bytesOf({}), 2, 2), "start"); } },
        { "no target", 2007, [&] { call(job(shader(quarterSteps()), pondrak::nullObjectAtom, 2, 2), "start"); } },
        { "target of another kind", 2004, [&] { call(job(shader(quarterSteps()), text("pixels"), 2, 2), "start"); } },
        { "no program", 2004, [&] { call(job(shader(notRecords), bytesOf({}), 2, 2), "start"); } },
        { "no compiler", 2004, [&] {
             // The job is built while a compiler is still installed, and the compiler is taken
             // away only before start. The error therefore shows that the program is obtained at
             // start, not when the Shader or the job is constructed.
             Atom made = job(shader(quarterSteps()), bytesOf({}), 2, 2);
             glimt::bitmap::installShaderCompiler(nullptr);
             call(made, "start");
         } },
        { "no width", 2004, [&] { call(job(shader(quarterSteps()), bytesOf({}), 0, 2), "start"); } },
        { "negative height", 2004, [&] { call(job(shader(quarterSteps()), numbers(), 3, -1), "start"); } },
        { "size at the limit", 1000, [&] { call(job(shader(quarterSteps()), numbers(), 8192, 1), "start"); } },
        { "started twice", 2172, [&] {
             // The first start waits for the end, so the second one meets a finished job. It is
             // refused all the same: a job runs once, whether or not it is still busy.
             Atom running = job(shader(quarterSteps()), bytesOf({}), 2, 2);
             call(running, "start", { pondrak::trueAtom });
             call(running, "start");
         } },
        { "precision hint", 2004, [&] { set(shader(quarterSteps()), "precisionHint", text("medium")); } },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(errorOf(c.work), c.error) << c.name << ": " << lastMessage;
        // The "no compiler" case leaves none installed. Without this line the cases after it that
        // expect 2004 would get that error for the missing compiler and would no longer test the
        // size.
        glimt::bitmap::installShaderCompiler(&recordsCompiler);
    }
    std::string hints;
    // The hint starts as "full" and takes "fast"; the value "medium" was refused in the cases
    // above.
    ASSERT_EQ(errorOf([&] {
        Atom made = shader(quarterSteps());
        hints += string(get(made, "precisionHint"));
        set(made, "precisionHint", text("fast"));
        hints += " " + string(get(made, "precisionHint"));
    }), 0) << lastMessage;
    EXPECT_EQ(hints, "full fast");
}

TEST_F(ScriptShaderJobs, WaitingFillsTheByteArrayWithoutAnEvent)
{
    // Declared outside the script entry because the byte array is examined after it has returned.
    Atom target = 0, made = 0;
    double progressBefore = 0, progressAfter = 0;
    ASSERT_EQ(errorOf([&] {
        // Three bytes are there beforehand to show that the result replaces old content instead of
        // following it.
        target = kept(bytesOf({ 1, 2, 3 }));
        made = job(shader(quarterSteps()), target, 3, 2);
        // The listener would trace a line on any "complete" event, so the empty trace at the end
        // shows that a waiting start sends none.
        scripts.listen(core, api::display::objectOfAtom(made), "complete", "onShaderComplete");
        progressBefore = number(get(made, "progress"));
        // With true as its argument start returns only when the job is done, so progress can be
        // read as 1 on the next line without idling.
        call(made, "start", { pondrak::trueAtom });
        progressAfter = number(get(made, "progress"));
        // After start the property reads null; the result still went to the target.
        EXPECT_EQ(get(made, "target"), pondrak::nullObjectAtom);
    }), 0) << lastMessage;
    // Before start progress is not a number, so it cannot be compared with an equality check.
    EXPECT_TRUE(std::isnan(progressBefore));
    EXPECT_EQ(progressAfter, 1.0);
    auto* bytes = static_cast<pondrak::ByteArrayObject*>(api::display::objectOfAtom(target));
    // 3 x 2 pixels of four floats of 4 bytes each: 6 * 4 * 4 = 96. Had the result been appended,
    // the length would be 99.
    ASSERT_EQ(bytes->store().length(), 96u);
    EXPECT_EQ(bytes->store().position(), 0u);
    // A new byte array is big-endian: each float is written in its order.
    for (size_t i = 0; i < 24; ++i) {
        const uint8_t* p = bytes->store().data() + 4 * i;
        // Puts the float together from its most significant byte, whatever the byte order of the
        // machine running the test.
        uint32_t bits = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
        // The channels repeat every four floats: for i = 5 the remainder is 1, which gives 0.25 *
        // 2 = 0.5. Multiples of a quarter are exact in a float, so plain equality is enough.
        EXPECT_EQ(std::bit_cast<float>(bits), 0.25f * float(i % 4 + 1)) << i;
    }
    // An idle step gives an event that was wrongly queued the chance to be delivered before the
    // trace is checked.
    player->idle(false);
    EXPECT_TRUE(platform.traceLines.empty());
}

TEST_F(ScriptShaderJobs, JobsCompleteInTheOrderStarted)
{
    ASSERT_EQ(errorOf([&] {
        // The first job is the larger.
        for (auto [width, height] : { std::pair { 300, 200 }, std::pair { 5, 1 } }) {
            // Both jobs are started in one script entry without waiting. The second has 5 pixels
            // against 60000, so it could well be done first, and only an enforced order puts its
            // event second.
            Atom made = job(shader(quarterSteps()), kept(bytesOf({})), width, height);
            scripts.listen(core, api::display::objectOfAtom(made), "complete", "onShaderComplete");
            call(made, "start");
        }
    }), 0) << lastMessage;
    // The handler traces two lines for an event, its type and the length of the result, hence four
    // lines for two jobs.
    ASSERT_TRUE(pumpUntilTraced(4));
    // The lengths tell the jobs apart: 300 * 200 * 16 bytes = 960000 and 5 * 1 * 16 = 80.
    EXPECT_EQ(platform.traceLines, (std::vector<std::string> { "complete", "960000", "complete", "80" }));
}

TEST_F(ScriptShaderJobs, VectorAndBitmapTargetsReceiveTheResult)
{
    Atom vector = 0, bitmap = 0;
    ASSERT_EQ(errorOf([&] {
        vector = kept(numbers());
        // Two pixels of four channels turn the empty vector into eight numbers, in pixel order.
        call(job(shader(quarterSteps()), vector, 2, 1), "start", { pondrak::trueAtom });
        bitmap = kept(make(api::display::ApiClass::BitmapData,
            { core->intToAtom(3), core->intToAtom(2), pondrak::trueAtom, core->uintToAtom(0) }));
        // A bitmap target takes its own size: the job's width and height are not used.
        call(job(shader(quarterSteps()), bitmap, 0, 0), "start", { pondrak::trueAtom });
    }), 0) << lastMessage;
    std::vector<double> values;
    ASSERT_EQ(errorOf([&] {
        // Elements are read through the script object, so this runs in an entry of its own.
        double length = number(get(vector, "length"));
        for (uint32_t i = 0; i < uint32_t(length); ++i)
            values.push_back(number(api::display::objectOfAtom(vector)->getUintProperty(i)));
    }), 0);
    EXPECT_EQ(values, (std::vector<double> { 0.25, 0.5, 0.75, 1, 0.25, 0.5, 0.75, 1 }));
    auto* pixels = static_cast<api::display::BitmapDataObject*>(api::display::objectOfAtom(bitmap));
    // Each channel is scaled to 255 and rounded: 0.25 gives 63.75 and so 0x40, 0.5 gives 127.5 and
    // so 0x80, 0.75 gives 191.25 and so 0xBF. With alpha 1 in front this is 0xFF4080BF.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(pixels->getPixel32(x, y), 0xFF4080BFu) << x << "," << y;
}

TEST_F(ScriptShaderJobs, CancelledJobEndsWithoutAnEvent)
{
    Atom target = 0;
    ASSERT_EQ(errorOf([&] {
        target = kept(bytesOf({ 9 }));
        Atom made = job(shader(quarterSteps()), target, 64, 64);
        scripts.listen(core, api::display::objectOfAtom(made), "complete", "onShaderComplete");
        // Start and cancel run in the same script entry, so no idle step comes between them in
        // which the job could be completed.
        call(made, "start");
        call(made, "cancel");
    }), 0) << lastMessage;
    // An event that should not come can only be waited for: 50 steps of at least 2 ms leave it 100
    // ms to appear.
    for (int i = 0; i < 50; ++i) {
        player->idle(false);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(platform.traceLines.empty());
    auto* bytes = static_cast<pondrak::ByteArrayObject*>(api::display::objectOfAtom(target));
    // The byte put in beforehand is still alone. A finished job would have left 64 * 64 * 16 =
    // 65536 bytes.
    EXPECT_EQ(bytes->store().length(), 1u);
}

// Each pixel takes the input pixel to its right with red and blue swapped; the last column reads
// the transparent border.
const std::vector<uint8_t>& swapFromTheRight()
{
    // Register 0 holds x and becomes x + 1, register 1 holds y, and the sample fills registers 4
    // to 7. The three moves exchange 4 and 6 by way of 8; without the copy in 8 the first channel
    // would be lost when 6 is moved over it.
    static const std::vector<uint8_t> bytes = ShaderAssembler(12)
                                                  .coordinate(ShaderOp::CoordinateX, 0, 0)
                                                  .coordinate(ShaderOp::CoordinateY, 1, 0)
                                                  .constant(2, 1)
                                                  .op(ShaderOp::Add, 0, 2, 0)
                                                  .sample(4, 0, 1, 1, false)
                                                  .op(ShaderOp::Move, 8, 4)
                                                  .op(ShaderOp::Move, 4, 6)
                                                  .op(ShaderOp::Move, 6, 8)
                                                  .output(4)
                                                  .nextGroup()
                                                  .bytes();
    return bytes;
}

TEST_F(ScriptShaderJobs, ShaderFilterRunsItsProgramOverBitmapData)
{
    Atom target = 0;
    // Source and destination are the same bitmap. The rectangle covers all of its 3 x 1 pixels and
    // the point is left at its defaults.
    auto applyTo = [&](Atom bitmap, Atom filter) {
        Atom rectangle = make(api::display::ApiClass::Rectangle, { core->intToAtom(0), core->intToAtom(0), core->intToAtom(3), core->intToAtom(1) });
        Atom point = make(api::display::ApiClass::Point, {});
        call(bitmap, "applyFilter", { bitmap, rectangle, point, filter });
    };
    ASSERT_EQ(errorOf([&] {
        target = kept(make(api::display::ApiClass::BitmapData,
            { core->intToAtom(3), core->intToAtom(1), pondrak::trueAtom, core->uintToAtom(0) }));
        call(target, "setPixel32", { core->intToAtom(0), core->intToAtom(0), core->uintToAtom(0xFF112233) });
        call(target, "setPixel32", { core->intToAtom(1), core->intToAtom(0), core->uintToAtom(0xFF445566) });
        call(target, "setPixel32", { core->intToAtom(2), core->intToAtom(0), core->uintToAtom(0xFF778899) });
        applyTo(target, make(api::display::ApiClass::ShaderFilter, { shader(swapFromTheRight()) }));
    }), 0) << lastMessage;
    auto* pixels = static_cast<api::display::BitmapDataObject*>(api::display::objectOfAtom(target));
    // Column 0 reads 0xFF445566 from column 1, and exchanging 44 and 66 gives 0xFF665544. Column 1
    // gets 0xFF998877 from column 2 the same way. Column 2 reads x = 3, outside the bitmap, and
    // becomes 0.
    EXPECT_EQ(pixels->getPixel32(0, 0), 0xFF665544u);
    EXPECT_EQ(pixels->getPixel32(1, 0), 0xFF998877u);
    EXPECT_EQ(pixels->getPixel32(2, 0), 0u);

    // With a program a display object's list keeps the filter as it keeps any other.
    double kept = 0;
    ASSERT_EQ(errorOf([&] {
        Atom sprite = make(api::display::ApiClass::Sprite, {});
        Atom list = core->toplevel()->builtinClass(BuiltinClassId::Array)->construct(0, arguments(pondrak::nullObjectAtom, {}).values);
        call(list, "push", { make(api::display::ApiClass::ShaderFilter, { shader(swapFromTheRight()) }) });
        set(sprite, "filters", list);
        // Counts the list read back from the sprite, not the one assigned, so it shows what the
        // sprite itself stored.
        kept = number(get(get(sprite, "filters"), "length"));
    }), 0) << lastMessage;
    EXPECT_EQ(kept, 1);

    // Without a program the filter is refused where it is used, and a display object's list
    // refuses it the same way.
    glimt::bitmap::installShaderCompiler(nullptr);
    // Making the ShaderFilter is not what this block singles out: bitmap, rectangle and point are
    // the ones that worked above, and only the compiler is gone. TearDown installs the earlier one
    // again.
    EXPECT_EQ(errorOf([&] {
        applyTo(target, make(api::display::ApiClass::ShaderFilter, { shader(swapFromTheRight()) }));
    }), 2004);
    EXPECT_EQ(errorOf([&] {
        Atom sprite = make(api::display::ApiClass::Sprite, {});
        Atom list = core->toplevel()->builtinClass(BuiltinClassId::Array)->construct(0, arguments(pondrak::nullObjectAtom, {}).values);
        call(list, "push", { make(api::display::ApiClass::ShaderFilter, { shader(swapFromTheRight()) }) });
        set(sprite, "filters", list);
    }), 2004);
}

// blendShader refuses a null shader and a shader without data (2007). A shader whose data
// gives a program blends its object with mode 15 ("shader"); one whose data gives none (no
// compiler) leaves the blend mode as it was.
TEST_F(ScriptShaderJobs, BlendShaderGivesItsObjectTheShaderMode)
{
    // Gathers the mode after each assignment, so one comparison checks both steps and their order.
    std::string modes;
    ASSERT_EQ(errorOf([&] {
        Atom sprite = make(api::display::ApiClass::Sprite, {});
        set(sprite, "blendMode", text("multiply"));
        // The sprite gets a mode other than the default first, so "multiply" in the result proves
        // that the failed assignment left it alone and did not reset it. No error is raised
        // either, since the entry must end with 0.
        glimt::bitmap::installShaderCompiler(nullptr);
        set(sprite, "blendShader", shader(quarterSteps()));
        modes += string(get(sprite, "blendMode"));
        glimt::bitmap::installShaderCompiler(&recordsCompiler);
        set(sprite, "blendShader", shader(quarterSteps()));
        modes += " " + string(get(sprite, "blendMode"));
    }),
        0)
        << lastMessage;
    EXPECT_EQ(modes, "multiply shader");
    EXPECT_EQ(
        errorOf([&] { set(make(api::display::ApiClass::Sprite, {}), "blendShader", pondrak::nullObjectAtom); }), 2007);
    // The same Shader without data gives 2171 when a ShaderJob starts with it; here it counts as a
    // missing shader and gives 2007, like null.
    EXPECT_EQ(errorOf([&] {
        Atom empty = constructShader(pondrak::nullObjectAtom);
        set(make(api::display::ApiClass::Sprite, {}), "blendShader", empty);
    }),
        2007)
        << lastMessage;
}

} // namespace
} // namespace player::testing

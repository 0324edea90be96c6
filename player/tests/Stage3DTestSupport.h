#pragma once

// What the tests of the 3D classes share: a quiet view of 64 by 64 pixels for the Stage3D,
// script calls made from C++, and the fixture of the stage's Stage3D with a context.

#include "api/display/BitmapDataObject.h"
#include "api/display/EventSystem.h"
#include "gpu3d/qeln/tests/QelnAssembler.h"
#include "player/library/display3D/Context3DObjects.h"
#include "player/library/display3D/Stage3DObject.h"
#include "player/tests/PlainDisplay.h"
#include "player/tests/ScriptPlayerTest.h"
#include "player/tests/TestScripts.h"
#include "player/view/View.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/library/ByteArray/ByteArrayNatives.h"
#include "vm/library/Vector/VectorNatives.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace player::testing {

using glimt::gpu3d::QelnProgramType;
using glimt::gpu3d::testing::QelnAssembler;
using pondrak::Atom;
using pondrak::ScriptObject;

// A display of 64 by 64 pixels that shows nothing: the view needs one before its Stage3D is
// served.
class QuietDisplay : public PlainDisplay {
public:
    QuietDisplay()
        : PlainDisplay(64, 64)
    {
    }
};

class QuietClient : public PlainDisplayClient {
public:
    QuietClient()
        : PlainDisplayClient(64, 64)
    {
    }
};

// Script calls made from C++: a method of an object with its arguments, inside the caller's
// script entry (objects made in an entry live only within it).
class Calls {
public:
    explicit Calls(PlayerAvmCore* core)
        : m_core(core)
    {
    }
    template <typename... Arguments> Atom operator()(Atom object, const char* method, Arguments... arguments)
    {
        pondrak::Toplevel* toplevel = m_core->toplevel();
        Atom function = toplevel->getPublicProperty(object, m_core->internStringLatin1(method));
        Atom argv[] = { object, arguments... };
        return toplevel->callFunction(function, int32_t(sizeof...(Arguments)), argv);
    }
    Atom get(Atom object, const char* name)
    {
        return m_core->toplevel()->getPublicProperty(object, m_core->internStringLatin1(name));
    }
    void set(Atom object, const char* name, Atom value)
    {
        m_core->toplevel()->setPublicProperty(object, m_core->internStringLatin1(name), value);
    }
    Atom text(const char* value) { return m_core->internStringLatin1(value)->toAtom(); }
    Atom number(double value) { return m_core->doubleToAtom(value); }
    Atom integer(int32_t value) { return pondrak::AvmCore::intToAtom(value); }
    Atom numbers(std::initializer_list<double> values)
    {
        return vectorOf(pondrak::BuiltinClassId::Number, values);
    }
    Atom indices(std::initializer_list<double> values) { return vectorOf(pondrak::BuiltinClassId::Uint, values); }
    Atom bytes(const std::vector<uint8_t>& values, bool littleEndian = true)
    {
        auto* array = static_cast<pondrak::ByteArrayObject*>(
            m_core->toplevel()->builtinClass(pondrak::BuiltinClassId::ByteArray)->constructObject());
        for (uint8_t value : values)
            array->writeByte(value);
        array->set_endian(m_core->internStringLatin1(littleEndian ? "littleEndian" : "bigEndian"));
        return array->toAtom();
    }
    Atom bitmap(int32_t width, int32_t height)
    {
        Atom argv[] = { pondrak::nullObjectAtom, integer(width), integer(height), pondrak::falseAtom, integer(0) };
        return m_core->events().apiClass(api::display::ApiClass::BitmapData)->construct(4, argv);
    }

private:
    Atom vectorOf(pondrak::BuiltinClassId element, std::initializer_list<double> values)
    {
        pondrak::Toplevel* toplevel = m_core->toplevel();
        auto* vectors = static_cast<pondrak::VectorClass*>(toplevel->builtinClass(pondrak::BuiltinClassId::Vector));
        pondrak::ClassClosure* typed = vectors->typedClass(toplevel->builtinClass(element));
        Atom argv[] = { typed->toAtom() };
        auto* vector = static_cast<ScriptObject*>(pondrak::atomPointer(typed->construct(0, argv)));
        uint32_t i = 0;
        for (double value : values)
            vector->setUintProperty(i++, m_core->doubleToAtom(value));
        return vector->toAtom();
    }

    PlayerAvmCore* m_core;
};

// The stage's Stage3D under a view of the render mode given, with the test scripts listening
// for its events.
class Stage3DTest : public ScriptPlayerTest {
protected:
    void SetUp() override
    {
        ScriptPlayerTest::SetUp();
        view = std::make_unique<View>(*player, displayList());
        view->setViewClient(makeClient());
        view->storeRenderMode(RenderGpu);
        player->addView(view.get());
        view->updateDisplay(false);
        ASSERT_TRUE(core->runNative([&] {
            Atom argv[] = { pondrak::nullObjectAtom };
            ScriptObject* stage = api::display::objectOfAtom(core->playerClass(PlayerClass::Stage)->construct(0, argv));
            Calls call(core);
            Atom list = call.get(stage->toAtom(), "stage3Ds");
            stage3D = static_cast<Stage3DObject*>(
                api::display::objectOfAtom(static_cast<ScriptObject*>(pondrak::atomPointer(list))->getUintProperty(0)));
        }).completed());
        ASSERT_NE(stage3D, nullptr);
    }
    void TearDown() override
    {
        if (player && view) {
            player->removeView(view.get());
            // The display's surface counts in the player's bitmap cache: it goes before the player.
            view->releaseDisplay();
        }
        ScriptPlayerTest::TearDown();
    }
    // What the view shows; none by default.
    virtual ViewDisplayList* displayList() { return nullptr; }
    // The view's client; a quiet software display by default.
    virtual std::unique_ptr<ViewClient> makeClient() { return std::make_unique<QuietClient>(); }
    void listen()
    {
        scripts.listen(core, stage3D, "context3DCreate", "onStage3DEvent");
        scripts.listen(core, stage3D, "error", "onStage3DError");
    }
    // Runs work in one script entry with the calls helper and the Stage3D's atom.
    pondrak::embed::Report run(const std::function<void(Calls&, Atom)>& work)
    {
        return core->runNative([&] {
            Calls call(core);
            work(call, stage3D->toAtom());
        });
    }
    // Asks for a context and serves the request; false (with the reason) when none can be made.
    bool makeContext(std::string& reason)
    {
        listen();
        pondrak::embed::Report request = run([](Calls& call, Atom stage) { call(stage, "requestContext3D"); });
        if (!request.completed()) {
            reason = request.message;
            return false;
        }
        player->idle(false);
        reason = scripts.text(core, "stage3DEvents");
        return stage3D->context() != nullptr;
    }

    // Configures a back buffer of size x size, clears it red and draws a green triangle over
    // its lower left half.
    void drawTriangle(Calls& call, Atom context, int32_t size)
    {
        call.set(context, "enableErrorChecking", pondrak::trueAtom);
        call(context, "configureBackBuffer", call.integer(size), call.integer(size), call.integer(0), pondrak::falseAtom);
        Atom vertices = call(context, "createVertexBuffer", call.integer(3), call.integer(2));
        call(vertices, "uploadFromVector", call.numbers({ -1, -1, 1, -1, -1, 1 }), call.integer(0), call.integer(3));
        Atom triangle = call(context, "createIndexBuffer", call.integer(3));
        call(triangle, "uploadFromVector", call.indices({ 0, 1, 2 }), call.integer(0), call.integer(3));
        Atom program = call(context, "createProgram");
        call(program, "upload", call.bytes(m_triangleVertex), call.bytes(m_triangleFragment));
        call(context, "clear", call.number(1), call.number(0), call.number(0), call.number(1));
        call(context, "setProgram", program);
        call(context, "setVertexBufferAt", call.integer(0), vertices, call.integer(0), call.text("float2"));
        call(context, "setProgramConstantsFromVector", call.text("fragment"), call.integer(0),
            call.numbers({ 0, 1, 0, 1 }));
        call(context, "drawTriangles", triangle);
    }

    // Draws the texture over a back buffer of 32 x 32 (or the size given) with nearest sampling
    // (its sampler declaring a block format's read format when blockFormat is set).
    void drawTexturedQuad(
        Calls& call, Atom context, Atom texture, bool blockFormat = false, int32_t width = 32, int32_t height = 32)
    {
        call(context, "configureBackBuffer", call.integer(width), call.integer(height), call.integer(0), pondrak::falseAtom);
        Atom vertices = call(context, "createVertexBuffer", call.integer(4), call.integer(4));
        call(vertices, "uploadFromVector", call.numbers({ -1, 1, 0, 0, 1, 1, 1, 0, -1, -1, 0, 1, 1, -1, 1, 1 }),
            call.integer(0), call.integer(4));
        Atom quad = call(context, "createIndexBuffer", call.integer(6));
        call(quad, "uploadFromVector", call.indices({ 0, 1, 2, 1, 3, 2 }), call.integer(0), call.integer(6));
        Atom program = call(context, "createProgram");
        call(program, "upload", call.bytes(m_quadVertex), call.bytes(blockFormat ? m_blockQuadFragment : m_quadFragment));
        call(context, "clear");
        call(context, "setProgram", program);
        call(context, "setVertexBufferAt", call.integer(0), vertices, call.integer(0), call.text("float2"));
        call(context, "setVertexBufferAt", call.integer(1), vertices, call.integer(2), call.text("float2"));
        call(context, "setTextureAt", call.integer(0), texture);
        call(context, "drawTriangles", quad);
    }
    // Appends the bitmap's pixels (0xAARRGGBB), rows top first.
    static void readPixels(Atom bitmap, std::vector<uint32_t>& into)
    {
        auto* read = static_cast<api::display::BitmapDataObject*>(api::display::objectOfAtom(bitmap));
        for (int32_t y = 0; y < read->height(); ++y) {
            for (int32_t x = 0; x < read->width(); ++x)
                into.push_back(read->getPixel32(x, y));
        }
    }

    std::unique_ptr<View> view;
    Stage3DObject* stage3D { nullptr };
    PlayerTestScripts scripts;

private:
    // Made outside the script entries: a refusal skips the destructors of the entry's frames.
    const std::vector<uint8_t> m_quadVertex = QelnAssembler(QelnProgramType::Vertex).code("mov op, va0\nmov v0, va1").bytes();
    const std::vector<uint8_t> m_quadFragment = QelnAssembler(QelnProgramType::Fragment)
                                                    .code("tex ft0, v0, fs0 <2d,nearest,mipnone,clamp>\nmov oc, ft0")
                                                    .bytes();
    const std::vector<uint8_t> m_blockQuadFragment
        = QelnAssembler(QelnProgramType::Fragment)
              .code("tex ft0, v0, fs0 <2d,nearest,mipnone,clamp,format=1>\nmov oc, ft0")
              .bytes();
    const std::vector<uint8_t> m_triangleVertex = QelnAssembler(QelnProgramType::Vertex).code("mov op, va0").bytes();
    const std::vector<uint8_t> m_triangleFragment
        = QelnAssembler(QelnProgramType::Fragment).code("mov oc, fc0").bytes();
};

} // namespace player::testing

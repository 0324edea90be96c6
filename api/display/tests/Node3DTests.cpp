// The 3D properties of display objects: their values read back, the matrix and perspective
// they give the node, what the render pass draws with them and points carried between the
// object's space and the stage, for the object and for a flat child of it (tests/geometry/
// node3d_table.inc and chain3d_table.inc, computed with numpy).
#include "api/display/tests/ApiDisplayTestSupport.h"
#include "api/display/tests/HeadlessStage.h"

#include "api/display/Matrix3DObject.h"
#include "gc/GC.h"
#include "movie/display/SObject.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

namespace api::display::testing {
namespace {

struct Node3DRow {
    double rotationX, rotationY, z;
    // 0: the stage's own perspective; else the parent's field of view and centre.
    double fieldOfView, centreX, centreY;
    double matrix[16];
    double corners[8];
};

const Node3DRow kRows[] = {
#include "api/display/tests/geometry/node3d_table.inc"
};

// A flat child of a turned sprite (tests/geometry/chain3d_table.inc): its offset and scale,
// three of its points and their images on the stage, its square's corners on the stage.
struct Chain3DRow {
    double rotationX, rotationY, z;
    double fieldOfView, centreX, centreY;
    double childX, childY, childScale;
    double points[6];
    double images[6];
    double corners[8];
};

const Chain3DRow kChainRows[] = {
#include "api/display/tests/geometry/chain3d_table.inc"
};

class ApiDisplayNode3D : public ApiDisplayTest {
protected:
    movie::SObject* node(ScriptObject* object) { return events().displayNodes().nodeOf(object); }
    Atom number(double value) { return core->doubleToAtom(value); }
    double numberOf(Atom value) { return core->atomToNumber(value); }
    double numberOf(ScriptObject* object, const char* name) { return numberOf(get(object, name)); }
    ScriptObject* construct(ApiClass cls, std::initializer_list<double> values)
    {
        Atom argv[10] = { pondrak::nullObjectAtom };
        int32_t count = 0;
        for (double value : values)
            argv[++count] = number(value);
        return objectOfAtom(events().apiClass(cls)->construct(count, argv));
    }
    ScriptObject* transformOf(ScriptObject* object) { return objectOfAtom(get(object, "transform")); }
    // A 40 x 40 stage, held until released.
    ScriptObject* makeStage()
    {
        ScriptObject* root = keptStage();
        runClean([&] {
            set(root, "stageWidth", number(40));
            set(root, "stageHeight", number(40));
        });
        return root;
    }
    // A sprite in a holder on the stage, at (20, 20), turned and moved as the row says, seen
    // through the row's perspective (set on the holder) or the stage's.
    ScriptObject* turnedSprite(ScriptObject* root, const Node3DRow& row, ScriptObject** holderOut)
    {
        ScriptObject* holder = make(ApiClass::Sprite);
        ScriptObject* sprite = make(ApiClass::Sprite);
        call(root, "addChild", { holder->toAtom() });
        call(holder, "addChild", { sprite->toAtom() });
        if (row.fieldOfView) {
            ScriptObject* projection = make(ApiClass::PerspectiveProjection);
            set(projection, "fieldOfView", number(row.fieldOfView));
            set(projection, "projectionCenter", construct(ApiClass::Point, { row.centreX, row.centreY })->toAtom());
            set(transformOf(holder), "perspectiveProjection", projection->toAtom());
        }
        set(sprite, "x", number(20));
        set(sprite, "y", number(20));
        if (row.rotationX)
            set(sprite, "rotationX", number(row.rotationX));
        if (row.rotationY)
            set(sprite, "rotationY", number(row.rotationY));
        set(sprite, "z", number(row.z));
        if (holderOut)
            *holderOut = holder;
        return sprite;
    }
    // A blue 24 x 24 square centred on the sprite's origin.
    void drawSquare(ScriptObject* sprite)
    {
        ScriptObject* g = objectOfAtom(get(sprite, "graphics"));
        call(g, "beginFill", { number(0x0000FF) });
        call(g, "drawRect", { number(-12), number(-12), number(24), number(24) });
    }
};

TEST_F(ApiDisplayNode3D, PropertiesReadBackAndMakeTheNodeThreeDimensional)
{
    runClean([&] {
        ScriptObject* sprite = make(ApiClass::Sprite);
        ScriptObject* transform = transformOf(sprite);
        // A 2D object: no depth, no turns about x and y, z scale 1, no 3D matrix.
        EXPECT_EQ(numberOf(sprite, "z"), 0);
        EXPECT_EQ(numberOf(sprite, "rotationX"), 0);
        EXPECT_EQ(numberOf(sprite, "scaleZ"), 1);
        EXPECT_TRUE(pondrak::isNullOrUndefined(get(transform, "matrix3D")));
        set(sprite, "rotation", number(30));
        EXPECT_EQ(numberOf(sprite, "rotationZ"), 30);

        set(sprite, "x", number(7));
        set(sprite, "rotationY", number(120));
        set(sprite, "z", number(-4));
        set(sprite, "scaleZ", number(2));
        EXPECT_EQ(numberOf(sprite, "rotationY"), 120) << "read back as given, not decomposed";
        EXPECT_EQ(numberOf(sprite, "z"), -4);
        EXPECT_EQ(numberOf(sprite, "scaleZ"), 2);
        ASSERT_NE(node(sprite)->matrix3D(), nullptr);
        ScriptObject* matrix = objectOfAtom(get(transform, "matrix3D"));
        ASSERT_NE(matrix, nullptr);
        auto& m = static_cast<Matrix3DObject*>(matrix)->matrix();
        EXPECT_NEAR(m.m[12], 7, 1e-5) << "translation in pixels";
        EXPECT_NEAR(m.m[14], -4, 1e-5);
        // Moving it keeps it 3D and moves its 3D matrix.
        set(sprite, "x", number(9));
        EXPECT_NEAR(node(sprite)->matrix3D()->m[12], 180, 1e-3) << "twips on the node";
        EXPECT_EQ(numberOf(sprite, "x"), 9);

        // A 2D matrix ends the 3D transform; a null 3D matrix too.
        set(transform, "matrix", construct(ApiClass::Matrix, { 1, 0, 0, 1, 3, 4 })->toAtom());
        EXPECT_EQ(node(sprite)->matrix3D(), nullptr);
        set(sprite, "z", number(1));
        set(transform, "matrix3D", pondrak::nullObjectAtom);
        EXPECT_EQ(node(sprite)->matrix3D(), nullptr);

        // A 3D matrix set directly is read back through the properties.
        ScriptObject* source = make(ApiClass::Sprite);
        set(source, "rotationY", number(25));
        set(source, "z", number(3));
        ScriptObject* target = make(ApiClass::Sprite);
        set(transformOf(target), "matrix3D", get(transformOf(source), "matrix3D"));
        EXPECT_NEAR(numberOf(target, "rotationY"), 25, 1e-3);
        EXPECT_NEAR(numberOf(target, "z"), 3, 1e-5);
        EXPECT_NEAR(numberOf(target, "scaleX"), 1, 1e-5);
    });
}

// Each row turns and moves a square by script; the render puts its corners where numpy's
// projection does (a pixel a little inside each corner is blue, one a little outside is
// not), local3DToGlobal gives the corners, globalToLocal3D takes them back, and
// getRelativeMatrix3D to the stage is the row's matrix.
TEST_F(ApiDisplayNode3D, RenderedCornersAndPointsMatchNumpy)
{
    HeadlessStage stage(events());
    ASSERT_TRUE(stage.loaded());
    ScriptObject* root = makeStage();
    for (const Node3DRow& row : kRows) {
        runClean([&] {
            ScriptObject* sprite = turnedSprite(root, row, nullptr);
            drawSquare(sprite);
            stage.render();

            const double* c = row.corners;
            double cx = (c[0] + c[2] + c[4] + c[6]) / 4, cy = (c[1] + c[3] + c[5] + c[7]) / 4;
            const double local[4][2] = { { -12, -12 }, { 12, -12 }, { 12, 12 }, { -12, 12 } };
            for (int i = 0; i < 4; ++i) {
                double x = c[2 * i], y = c[2 * i + 1];
                double dx = cx - x, dy = cy - y, length = std::hypot(dx, dy);
                // Probes off the 40 x 40 stage are passed over.
                auto at = [&](double k) -> std::string {
                    int32_t px = int32_t(std::floor(x + k * dx / length)), py = int32_t(std::floor(y + k * dy / length));
                    if (px < 0 || py < 0 || px >= 40 || py >= 40)
                        return "off";
                    return stage.pixelText(px, py);
                };
                std::string inside = at(2.5), outside = at(-2.0);
                if (inside != "off")
                    EXPECT_EQ(inside, "0000ff") << "inside corner " << i << " of row " << row.rotationX << "," << row.rotationY;
                if (outside != "off")
                    EXPECT_EQ(outside, "ffffff") << "outside corner " << i << " of row " << row.rotationX << "," << row.rotationY;

                ScriptObject* point3d = make(ApiClass::Vector3D);
                set(point3d, "x", number(local[i][0]));
                set(point3d, "y", number(local[i][1]));
                ScriptObject* global = objectOfAtom(call(sprite, "local3DToGlobal", { point3d->toAtom() }));
                EXPECT_NEAR(numberOf(global, "x"), x, 1e-3) << "corner " << i;
                EXPECT_NEAR(numberOf(global, "y"), y, 1e-3) << "corner " << i;
                ScriptObject* back = objectOfAtom(call(sprite, "globalToLocal3D", { global->toAtom() }));
                EXPECT_NEAR(numberOf(back, "x"), local[i][0], 1e-3) << "corner " << i;
                EXPECT_NEAR(numberOf(back, "y"), local[i][1], 1e-3) << "corner " << i;
            }
            ScriptObject* relative = objectOfAtom(call(transformOf(sprite), "getRelativeMatrix3D", { root->toAtom() }));
            ASSERT_NE(relative, nullptr);
            const float* m = static_cast<Matrix3DObject*>(relative)->matrix().m;
            for (int k = 0; k < 16; ++k)
                EXPECT_NEAR(m[k], row.matrix[k], 1e-4) << "element " << k;
            call(root, "removeChildren");
        });
    }
    grumel::GC::decrementRef(reinterpret_cast<uintptr_t>(root));
}

// getBounds and getRect measure a 3D object flat in its own space and through its projection
// in any other: the bounding box of numpy's projected corners on the stage, the same in a 2D
// parent at the origin; a 2D child of the 3D object is projected with it.
TEST_F(ApiDisplayNode3D, BoundsInAnotherSpaceAreTheProjectionsBounds)
{
    ScriptObject* root = makeStage();
    for (const Node3DRow& row : kRows) {
        runClean([&] {
            ScriptObject* holder = nullptr;
            ScriptObject* sprite = turnedSprite(root, row, &holder);
            ScriptObject* inner = make(ApiClass::Sprite);
            call(sprite, "addChild", { inner->toAtom() });
            drawSquare(inner);
            const double* c = row.corners;
            double x0 = std::min({ c[0], c[2], c[4], c[6] }), x1 = std::max({ c[0], c[2], c[4], c[6] });
            double y0 = std::min({ c[1], c[3], c[5], c[7] }), y1 = std::max({ c[1], c[3], c[5], c[7] });
            for (const char* method : { "getBounds", "getRect" }) {
                for (ScriptObject* measured : { sprite, inner }) {
                    for (ScriptObject* space : { root, holder }) {
                        ScriptObject* r = objectOfAtom(call(measured, method, { space->toAtom() }));
                        EXPECT_NEAR(numberOf(r, "x"), x0, 0.06) << method << " row " << row.rotationX << "," << row.rotationY;
                        EXPECT_NEAR(numberOf(r, "y"), y0, 0.06) << method;
                        EXPECT_NEAR(numberOf(r, "x") + numberOf(r, "width"), x1, 0.06) << method;
                        EXPECT_NEAR(numberOf(r, "y") + numberOf(r, "height"), y1, 0.06) << method;
                    }
                }
                // In its own space the object is measured flat.
                ScriptObject* own = objectOfAtom(call(sprite, method, { sprite->toAtom() }));
                EXPECT_EQ(numberOf(own, "x"), -12);
                EXPECT_EQ(numberOf(own, "width"), 24);
            }
            call(root, "removeChildren");
        });
    }
    grumel::GC::decrementRef(reinterpret_cast<uintptr_t>(root));
}

// The point conversions and the bounds hit tests of a flat child of a 3D object follow the
// projection of its chain (numpy's images of the child's points and square): localToGlobal
// projects, globalToLocal takes the stage point back onto the child's plane, hitTestPoint
// without the shape flag and hitTestObject use the projected bounds. The probes sit where the
// flat (unprojected) bounds would answer otherwise.
TEST_F(ApiDisplayNode3D, FlatChildrenOfThreeDimensionalObjectsConvertThroughTheProjection)
{
    ScriptObject* root = makeStage();
    for (const Chain3DRow& row : kChainRows) {
        runClean([&] {
            Node3DRow parentRow {};
            parentRow.rotationX = row.rotationX;
            parentRow.rotationY = row.rotationY;
            parentRow.z = row.z;
            parentRow.fieldOfView = row.fieldOfView;
            parentRow.centreX = row.centreX;
            parentRow.centreY = row.centreY;
            ScriptObject* sprite = turnedSprite(root, parentRow, nullptr);
            ScriptObject* child = make(ApiClass::Sprite);
            call(sprite, "addChild", { child->toAtom() });
            set(child, "x", number(row.childX));
            set(child, "y", number(row.childY));
            set(child, "scaleX", number(row.childScale));
            set(child, "scaleY", number(row.childScale));
            drawSquare(child);
            std::string where = "row " + std::to_string(row.rotationX) + "," + std::to_string(row.rotationY);
            for (int i = 0; i < 3; ++i) {
                ScriptObject* local = construct(ApiClass::Point, { row.points[2 * i], row.points[2 * i + 1] });
                ScriptObject* global = objectOfAtom(call(child, "localToGlobal", { local->toAtom() }));
                // Whole twips: half a twip of rounding.
                EXPECT_NEAR(numberOf(global, "x"), row.images[2 * i], 0.026) << where << " point " << i;
                EXPECT_NEAR(numberOf(global, "y"), row.images[2 * i + 1], 0.026) << where << " point " << i;
                ScriptObject* stagePoint = construct(ApiClass::Point, { row.images[2 * i], row.images[2 * i + 1] });
                ScriptObject* back = objectOfAtom(call(child, "globalToLocal", { stagePoint->toAtom() }));
                // A twip on the stage spans up to about two in the scaled, turned child.
                EXPECT_NEAR(numberOf(back, "x"), row.points[2 * i], 0.15) << where << " point " << i;
                EXPECT_NEAR(numberOf(back, "y"), row.points[2 * i + 1], 0.15) << where << " point " << i;
            }
            const double* c = row.corners;
            double x0 = std::min({ c[0], c[2], c[4], c[6] }), x1 = std::max({ c[0], c[2], c[4], c[6] });
            double y0 = std::min({ c[1], c[3], c[5], c[7] }), y1 = std::max({ c[1], c[3], c[5], c[7] });
            double mx = (x0 + x1) / 2, my = (y0 + y1) / 2;
            struct Probe {
                double x, y;
                bool hit;
            };
            const Probe probes[] = { { mx, my, true }, { x0 + 0.3, my, true }, { x1 - 0.3, my, true },
                { mx, y0 + 0.3, true }, { x0 - 0.3, my, false }, { x1 + 0.3, my, false }, { mx, y1 + 0.3, false } };
            for (const Probe& probe : probes) {
                EXPECT_EQ(call(child, "hitTestPoint", { number(probe.x), number(probe.y) }),
                    probe.hit ? pondrak::trueAtom : pondrak::falseAtom)
                    << where << " at " << probe.x << "," << probe.y;
            }
            // A flat square on the stage just clear of the projected bounds, then just overlapping.
            for (double gap : { 0.3, -0.3 }) {
                ScriptObject* other = make(ApiClass::Sprite);
                call(root, "addChild", { other->toAtom() });
                ScriptObject* g = objectOfAtom(get(other, "graphics"));
                call(g, "beginFill", { number(0xFF0000) });
                call(g, "drawRect", { number(x1 + gap), number(y0), number(5), number(y1 - y0) });
                Atom expected = gap > 0 ? pondrak::falseAtom : pondrak::trueAtom;
                EXPECT_EQ(call(child, "hitTestObject", { other->toAtom() }), expected) << where << " gap " << gap;
                EXPECT_EQ(call(other, "hitTestObject", { child->toAtom() }), expected) << where << " gap " << gap;
                call(root, "removeChild", { other->toAtom() });
            }
            call(root, "removeChildren");
        });
    }
    grumel::GC::decrementRef(reinterpret_cast<uintptr_t>(root));
}

TEST_F(ApiDisplayNode3D, BadArgumentsAreRefused)
{
    struct Case {
        const char* what;
        std::function<void()> work;
        const char* error;
    };
    const Case cases[] = {
        { "local3DToGlobal of null", [&] { call(make(ApiClass::Sprite), "local3DToGlobal", { pondrak::nullObjectAtom }); },
            "Error #2007" },
        { "globalToLocal3D of null", [&] { call(make(ApiClass::Sprite), "globalToLocal3D", { pondrak::nullObjectAtom }); },
            "Error #2007" },
        { "getRelativeMatrix3D to null",
            [&] { call(transformOf(make(ApiClass::Sprite)), "getRelativeMatrix3D", { pondrak::nullObjectAtom }); },
            "Error #2007" },
    };
    for (const Case& c : cases) {
        Report report = run(c.work);
        EXPECT_FALSE(report.completed()) << c.what;
        EXPECT_NE(report.message.find(c.error), std::string::npos) << c.what << ": " << report.message;
    }
    // NaN and the infinities change nothing.
    runClean([&] {
        ScriptObject* sprite = make(ApiClass::Sprite);
        set(sprite, "z", number(NAN));
        set(sprite, "rotationX", number(INFINITY));
        EXPECT_EQ(node(sprite)->matrix3D(), nullptr);
    });
}

} // namespace
} // namespace api::display::testing

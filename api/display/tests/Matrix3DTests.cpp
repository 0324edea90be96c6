/*
 * Checks the script-facing 3D matrix, vector utility and perspective projection objects by
 * building them in the virtual machine and calling their methods by name. A table of reference
 * rows drives the first test: the fixture turns a row's doubles into script objects, the row's
 * operation picks the call, and the values read back are compared within a tolerance. The second
 * test covers rules that need exact or special input: wrong lengths, clamped percentages, singular
 * matrices and the error numbers of refused calls. Script work runs inside run or runClean, and
 * results leave it through variables captured by reference.
 */
#include "api/display/tests/ApiDisplayTestSupport.h"

#include "vm/core/ClassClosure.h"
#include "vm/library/Vector/VectorNatives.h"

#include <cmath>
#include <functional>

namespace api::display::testing {
namespace {

// Rows of tests/geometry/matrix3d_table.inc, computed with numpy.
struct ReferenceRow {
    // Picks the branch in OperationsMatchNumpy. For append, prepend and the scale and translation
    // operations it is also passed on as the script method's name, so its spelling matters twice.
    const char* op;
    double a[16];
    // Second operand, read for append, prepend and interpolate; the other operations ignore it.
    double b[16];
    // Meaning depends on op, filled from the front: appendRotation takes its angle from 0 and its
    // axis from 1 to 3, while pointTowards uses all ten.
    double params[10];
    double expected[16];
    // How many leading entries of expected are compared. It has to equal the number of values the
    // branch collects: 1 for determinant, 4 for a vector, 9 for decompose, 16 for a matrix.
    int count;
};

// The include expands inside the braces and initialises the fields by position, so reordering
// ReferenceRow means reordering the table as well.
const ReferenceRow kReference[] = {
#include "api/display/tests/geometry/matrix3d_table.inc"
};

class ApiDisplayMatrix3D : public ApiDisplayTest {
protected:
    Atom number(double value) { return core->doubleToAtom(value); }
    double numberOf(Atom value) { return core->atomToNumber(value); }
    // Copies the first count values into a new script vector; count may be less than the source
    // array holds, as when 15 of 17 values are passed below.
    pondrak::DoubleVectorObject* numbers(const double* values, uint32_t count)
    {
        auto* vectors
            = static_cast<pondrak::DoubleVectorClass*>(toplevel()->builtinClass(pondrak::BuiltinClassId::VectorDouble));
        pondrak::DoubleVectorObject* made = vectors->newVector(count);
        for (uint32_t i = 0; i < count; ++i)
            made->setUintProperty(i, number(values[i]));
        return made;
    }
    ScriptObject* construct(ApiClass cls, std::initializer_list<Atom> arguments)
    {
        // Slot 0 belongs to the receiver and is left out of the argument count, so arguments start
        // at slot 1 and at most seven fit.
        Atom argv[8] = { pondrak::nullObjectAtom };
        std::copy(arguments.begin(), arguments.end(), argv + 1);
        return objectOfAtom(events().apiClass(cls)->construct(int32_t(arguments.size()), argv));
    }
    ScriptObject* matrix(const double* raw) { return construct(ApiClass::Matrix3D, { numbers(raw, 16)->toAtom() }); }
    ScriptObject* vector3D(double x, double y, double z, double w = 0)
    {
        return construct(ApiClass::Vector3D, { number(x), number(y), number(z), number(w) });
    }
    // Takes a snapshot that later changes to the matrix don't touch, so two states can be compared
    // with ==. The order is column by column: element 4 * column + row, with the translation at 12
    // to 14.
    std::vector<double> rawData(ScriptObject* m)
    {
        ScriptObject* values = objectOfAtom(get(m, "rawData"));
        std::vector<double> out;
        for (uint32_t i = 0; i < 16; ++i)
            out.push_back(numberOf(values->getUintProperty(i)));
        return out;
    }
    std::vector<double> components(ScriptObject* v, int count = 4)
    {
        const char* names[] = { "x", "y", "z", "w" };
        std::vector<double> out;
        for (int i = 0; i < count; ++i)
            out.push_back(numberOf(get(v, names[i])));
        return out;
    }
    // A static method of Utils3D called with the arguments.
    Atom utils3D(const char* name, std::initializer_list<Atom> arguments)
    {
        ScriptObject* utils = events().apiClass(ApiClass::Utils3D);
        // For a static method the class object is the receiver, and the function is looked up on
        // that same object.
        Atom argv[8] = { utils->toAtom() };
        std::copy(arguments.begin(), arguments.end(), argv + 1);
        Atom function = toplevel()->getPublicProperty(utils->toAtom(), text(name));
        return toplevel()->callFunction(function, int32_t(arguments.size()), argv);
    }
    // Gives the message of the error that ended the work, or "none" when it completed, so a call
    // that wrongly succeeds fails the search for an error number.
    std::string errorOf(const std::function<void()>& work)
    {
        Report report = run(work);
        return report.completed() ? "none" : report.message;
    }
};

// Single-precision natives against double-precision numpy, value by value.
TEST_F(ApiDisplayMatrix3D, OperationsMatchNumpy)
{
    for (const ReferenceRow& row : kReference) {
        std::string op = row.op;
        const double* p = row.params;
        std::vector<double> got;
        runClean([&] {
            ScriptObject* a = matrix(row.a);
            if (op == "append" || op == "prepend") {
                call(a, op.c_str(), { matrix(row.b)->toAtom() });
                got = rawData(a);
            } else if (op == "invert") {
                EXPECT_EQ(call(a, "invert"), pondrak::trueAtom);
                got = rawData(a);
            } else if (op == "determinant") {
                got = { numberOf(get(a, "determinant")) };
            } else if (op == "transformVector") {
                got = components(objectOfAtom(call(a, "transformVector", { vector3D(p[0], p[1], p[2])->toAtom() })));
            } else if (op == "projectVector") {
                got = components(objectOfAtom(utils3D("projectVector", { a->toAtom(), vector3D(p[0], p[1], p[2])->toAtom() })));
            } else if (op == "pointTowards") {
                // Utils3D.pointTowards returns a new matrix, unlike the methods that change their
                // receiver, so the source is checked separately from the result.
                std::vector<double> before = rawData(a);
                // p[0] is the percentage and p[1] to p[3] the target; the last two vectors are
                // optional, and the next test leaves them out.
                ScriptObject* turned = objectOfAtom(utils3D("pointTowards",
                    { number(p[0]), a->toAtom(), vector3D(p[1], p[2], p[3])->toAtom(), vector3D(p[4], p[5], p[6])->toAtom(),
                        vector3D(p[7], p[8], p[9])->toAtom() }));
                EXPECT_EQ(rawData(a), before) << "the matrix pointed from stays as it was";
                got = rawData(turned);
            } else if (op == "toMatrix3D") {
                ScriptObject* projection = make(ApiClass::PerspectiveProjection);
                set(projection, "fieldOfView", number(p[0]));
                set(projection, "projectionCenter", construct(ApiClass::Point, { number(p[1]), number(p[2]) })->toAtom());
                got = rawData(objectOfAtom(call(projection, "toMatrix3D")));
            } else if (op == "appendRotation") {
                call(a, "appendRotation", { number(p[0]), vector3D(p[1], p[2], p[3])->toAtom() });
                got = rawData(a);
            } else if (op == "prependRotationPivot") {
                call(a, "prependRotation",
                    { number(p[0]), vector3D(p[1], p[2], p[3])->toAtom(), vector3D(p[4], p[5], p[6])->toAtom() });
                got = rawData(a);
            } else if (op == "appendScale" || op == "prependScale" || op == "prependTranslation") {
                call(a, op.c_str(), { number(p[0]), number(p[1]), number(p[2]) });
                got = rawData(a);
            } else if (op == "decompose") {
                ScriptObject* parts = objectOfAtom(call(a, "decompose"));
                for (uint32_t i = 0; i < 3; ++i) {
                    // Each of the three parts adds x, y and z, giving nine values in all; w is
                    // checked here because the table has no place for it.
                    std::vector<double> part = components(objectOfAtom(parts->getUintProperty(i)));
                    EXPECT_EQ(part[3], 0) << "w of part " << i;
                    got.insert(got.end(), part.begin(), part.begin() + 3);
                }
            } else if (op == "recompose") {
                // The result goes into a fresh matrix, so matching values can't be left over from
                // the one that was decomposed.
                ScriptObject* target = construct(ApiClass::Matrix3D, {});
                ScriptObject* parts = objectOfAtom(call(a, "decompose"));
                // The decomposition of the reference matrix, recomposed onto an identity.
                EXPECT_EQ(call(target, "recompose", { parts->toAtom() }), pondrak::trueAtom);
                got = rawData(target);
            } else if (op == "interpolate") {
                call(a, "interpolateTo", { matrix(row.b)->toAtom(), number(p[0]) });
                got = rawData(a);
            } else {
                ADD_FAILURE() << "unknown operation " << op;
            }
        });
        // An unknown operation or work that ended early leaves too few values; stopping here keeps
        // the loop below from reading past the end of got.
        ASSERT_EQ(got.size(), size_t(row.count)) << op;
        for (int i = 0; i < row.count; ++i) {
            double expected = row.expected[i];
            // The tolerance is absolute up to a magnitude of 1 and relative above it: an expected
            // 0.5 allows 0.0002, an expected 500 allows 0.1.
            EXPECT_NEAR(got[size_t(i)], expected, 2e-4 * std::max(1.0, std::fabs(expected))) << op << " value " << i;
        }
    }
}

TEST_F(ApiDisplayMatrix3D, RawDataAndArgumentRules)
{
    runClean([&] {
        // 15 or 17 values give the identity.
        double values[17];
        // Every element differs from the others, so a value read from the wrong place shows up in
        // the checks below.
        for (int i = 0; i < 17; ++i)
            values[i] = i + 1;
        std::vector<double> identity { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 };
        EXPECT_EQ(rawData(construct(ApiClass::Matrix3D, { numbers(values, 15)->toAtom() })), identity);
        EXPECT_EQ(rawData(construct(ApiClass::Matrix3D, { numbers(values, 17)->toAtom() })), identity);
        ScriptObject* m = construct(ApiClass::Matrix3D, { numbers(values, 16)->toAtom() });
        // The values run 1 to 16, so elements 12 to 14 hold 13, 14 and 15.
        EXPECT_EQ(components(objectOfAtom(get(m, "position"))), (std::vector<double> { 13, 14, 15, 0 }));
        // appendTranslation adds to the translation as it stands, projective row or not.
        call(m, "appendTranslation", { number(1), number(2), number(3) });
        EXPECT_EQ(components(objectOfAtom(get(m, "position"))), (std::vector<double> { 14, 16, 18, 0 }));
        // A singular matrix is not inverted and stays as it was.
        std::vector<double> before = rawData(m);
        // The first and third columns add up to twice the second (1 + 9 = 2 * 5, and so on down),
        // which makes the determinant zero whatever the translation is.
        EXPECT_EQ(call(m, "invert"), pondrak::falseAtom);
        EXPECT_EQ(rawData(m), before);
        // Rows and columns.
        ScriptObject* v = vector3D(0, 0, 0);
        call(m, "copyRowTo", { pondrak::AvmCore::intToAtom(1), v->toAtom() });
        // Row 1 is elements 1, 5, 9 and 13. The last was 14 and became 16 through the translation
        // by 2 in y.
        EXPECT_EQ(components(v), (std::vector<double> { 2, 6, 10, 16 }));
        call(m, "copyColumnTo", { pondrak::AvmCore::intToAtom(2), v->toAtom() });
        EXPECT_EQ(components(v), (std::vector<double> { 9, 10, 11, 12 }));
        // A transposed copy into a longer vector from an index.
        pondrak::DoubleVectorObject* out = numbers(values, 2);
        call(m, "copyRawDataTo", { out->toAtom(), pondrak::AvmCore::intToAtom(2), pondrak::trueAtom });
        EXPECT_EQ(out->get_length(), 18u);
        // Index 3 is the second copied value. Transposed, that is element 4 of the matrix, which
        // is 5; without transposing it would be 2.
        EXPECT_EQ(numberOf(out->getUintProperty(3)), 5);
        // Decomposing scale (2, -3, 4) moves the reflection to the third axis.
        ScriptObject* s = construct(ApiClass::Matrix3D, {});
        call(s, "appendScale", { number(2), number(-3), number(4) });
        ScriptObject* parts = objectOfAtom(call(s, "decompose"));
        std::vector<double> scale = components(objectOfAtom(parts->getUintProperty(2)));
        std::vector<double> turn = components(objectOfAtom(parts->getUintProperty(1)));
        // Scale (2, 3, -4) with a half turn about x gives the same matrix, since the turn negates
        // y and z: 3 becomes -3 and -4 becomes 4. Angles are in radians, and a turn by pi or by
        // -pi is equally right, hence fabs.
        EXPECT_NEAR(scale[0], 2, 1e-5);
        EXPECT_NEAR(scale[1], 3, 1e-5);
        EXPECT_NEAR(scale[2], -4, 1e-5);
        EXPECT_NEAR(std::fabs(turn[0]), M_PI, 1e-5);
        EXPECT_NEAR(turn[1], 0, 1e-5);
        EXPECT_NEAR(turn[2], 0, 1e-5);
        // Percent 2 is percent 1.
        ScriptObject* from = construct(ApiClass::Matrix3D, {});
        ScriptObject* to = construct(ApiClass::Matrix3D, {});
        call(to, "appendRotation", { number(90), vector3D(0, 0, 1)->toAtom() });
        call(to, "appendTranslation", { number(5), number(0), number(0) });
        // interpolateTo changes its receiver, so the second start matrix has to be cloned before
        // either call.
        ScriptObject* twice = objectOfAtom(call(from, "clone"));
        call(twice, "interpolateTo", { to->toAtom(), number(2) });
        call(from, "interpolateTo", { to->toAtom(), number(1) });
        EXPECT_EQ(rawData(twice), rawData(from));

        ScriptObject* projection = make(ApiClass::PerspectiveProjection);
        EXPECT_NEAR(numberOf(get(projection, "fieldOfView")), 55, 1e-9);
        // Focal length and field of view express one setting: 250 / tan(55 / 2 degrees) is about
        // 480.2, and a focal length of 300 reads back below as about 79.6 degrees.
        EXPECT_NEAR(numberOf(get(projection, "focalLength")), 250 / std::tan(27.5 * M_PI / 180), 1e-9);
        set(projection, "focalLength", number(300));
        EXPECT_NEAR(numberOf(get(projection, "fieldOfView")), 2 * std::atan(250.0 / 300) * 180 / M_PI, 1e-6);
        set(projection, "fieldOfView", number(179.9));
        // Neither setter moves the centre. The 179.9 just set is accepted, while exactly 180 is
        // among the refused values below.
        ScriptObject* centre = objectOfAtom(get(projection, "projectionCenter"));
        EXPECT_EQ(numberOf(get(centre, "x")), 250);

        // pointTowards: percent beyond 1 is 1, and a target at the matrix's own position gives
        // back an unchanged copy.
        ScriptObject* placed = construct(ApiClass::Matrix3D, {});
        call(placed, "appendRotation", { number(40), vector3D(0, 1, 0)->toAtom() });
        // Appended after the rotation, the translation isn't turned by it, so the position is
        // exactly (3, -2, 6), the target used below for the unchanged case.
        call(placed, "appendTranslation", { number(3), number(-2), number(6) });
        auto towards = [&](double percent, ScriptObject* target) {
            return rawData(objectOfAtom(utils3D("pointTowards", { number(percent), placed->toAtom(), target->toAtom() })));
        };
        EXPECT_EQ(towards(5, vector3D(9, 9, 9)), towards(1, vector3D(9, 9, 9)));
        // Without this check the comparison above would also pass if pointTowards did nothing.
        EXPECT_NE(towards(1, vector3D(9, 9, 9)), rawData(placed));
        EXPECT_EQ(towards(0.5, vector3D(3, -2, 6)), rawData(placed));
        ScriptObject* copy = objectOfAtom(utils3D("pointTowards", { number(1), placed->toAtom(), vector3D(9, 9, 9)->toAtom() }));
        EXPECT_NE(copy, placed);
    });
    struct Case {
        const char* what;
        std::function<void()> work;
        const char* error;
    };
    // Builds a new matrix at each call, so no case sees another's changes. It must be called while
    // script work is running, as the cases do.
    auto identity = [&] { return construct(ApiClass::Matrix3D, {}); };
    const Case refused[] = {
        { "zero scale",
            [&] {
                call(identity(), "appendScale", { number(1), number(0), number(1) });
            },
            "Error #2183" },
        { "null axis",
            [&] {
                call(identity(), "appendRotation", { number(1), pondrak::nullObjectAtom });
            },
            "Error #2007" },
        { "row 4",
            [&] {
                call(identity(), "copyRowTo", { pondrak::AvmCore::intToAtom(4), vector3D(0, 0, 0)->toAtom() });
            },
            "Error #2004" },
        { "unknown orientation", [&] { call(identity(), "decompose", { textAtom("spin") }); }, "Error #2187" },
        { "quaternion too long",
            [&] {
                ScriptObject* parts = objectOfAtom(call(identity(), "decompose"));
                // With x, y and z at zero the squared length is w squared, here 1.0001. The last
                // check of this test accepts 1.000001, so the limit lies between the two.
                parts->setUintProperty(1, vector3D(0, 0, 0, std::sqrt(1.0001))->toAtom());
                call(identity(), "recompose", { parts->toAtom(), textAtom("quaternion") });
            },
            "Error #2004" },
        { "field of view 0", [&] { set(make(ApiClass::PerspectiveProjection), "fieldOfView", number(0)); },
            "Error #2182" },
        { "field of view 180", [&] { set(make(ApiClass::PerspectiveProjection), "fieldOfView", number(180)); },
            "Error #2182" },
        { "field of view NaN", [&] { set(make(ApiClass::PerspectiveProjection), "fieldOfView", number(std::nan(""))); },
            "Error #2182" },
        { "focal length -1", [&] { set(make(ApiClass::PerspectiveProjection), "focalLength", number(-1)); },
            "Error #2186" },
        { "pointTowards without a matrix",
            [&] { utils3D("pointTowards", { number(1), pondrak::nullObjectAtom, vector3D(0, 0, 0)->toAtom() }); },
            "Error #2007" },
        { "pointTowards without a target",
            [&] { utils3D("pointTowards", { number(1), identity()->toAtom(), pondrak::nullObjectAtom }); }, "Error #2007" },
        { "focal length infinite", [&] { set(make(ApiClass::PerspectiveProjection), "focalLength", number(INFINITY)); },
            "Error #2186" },
    };
    for (const Case& c : refused)
        EXPECT_NE(errorOf(c.work).find(c.error), std::string::npos) << c.what << ": " << errorOf(c.work);
    // A quaternion whose squared length is within the tolerance is taken.
    runClean([&] {
        ScriptObject* parts = objectOfAtom(call(identity(), "decompose"));
        parts->setUintProperty(1, vector3D(0, 0, 0, std::sqrt(1.000001))->toAtom());
        EXPECT_EQ(call(identity(), "recompose", { parts->toAtom(), textAtom("quaternion") }), pondrak::trueAtom);
    });
}

} // namespace
} // namespace api::display::testing

#include "bench/foundation/ReferenceRatio.h"
#include "foundation/geometry/Curve.h"
#include "foundation/geometry/Geometry.h"

#include <cmath>
#include <random>
#include <vector>

// Each benchmark runs the 16.16 fixed-point code against a straightforward
// double-precision version of the same computation.

namespace {

constexpr size_t batch = 4096;

struct DoubleMatrix {
    double a, b, c, d, tx, ty;
};

// tx and ty are taken as whole units, with no division by 65536, unlike the 16.16 linear terms.
DoubleMatrix toDouble(const foundation::MATRIX& m)
{
    return { m.getA(), m.getB(), m.getC(), m.getD(), static_cast<double>(m.tx), static_cast<double>(m.ty) };
}

// The fixed seed restarts the sequence on each call, so calls with the same range share their
// leading points: the 64 probes of curveCountCrossings equal its first 64 corners. Both ends of
// the range are included.
std::vector<foundation::SPOINT> randomPoints(size_t count, int32_t range)
{
    std::mt19937 generator(7);
    std::uniform_int_distribution<int32_t> coordinate(-range, range);
    std::vector<foundation::SPOINT> points(count);
    for (foundation::SPOINT& p : points)
        p = { coordinate(generator), coordinate(generator) };
    return points;
}

foundation::MATRIX rotatedScale()
{
    foundation::MATRIX scale;
    // In 16.16, 0x18000 is 1.5 and 0x14000 is 1.25. The translation is set after concat, so the
    // product does not alter it.
    scale.setScaleFixed(0x18000, 0x14000);
    foundation::MATRIX rotation;
    rotation.setRotationFixed(33 * 65536);
    foundation::MATRIX m = scale.concat(rotation);
    m.tx = 1234;
    m.ty = -567;
    return m;
}

void matrixTransformPoint(benchmark::State& state)
{
    foundation::MATRIX m = rotatedScale();
    DoubleMatrix reference = toDouble(m);
    std::vector<foundation::SPOINT> points = randomPoints(batch, 100000);
    std::vector<foundation::SPOINT> out(batch);
    compareWithReference(
        state,
        [&] {
            for (size_t i = 0; i < batch; ++i)
                out[i] = m.transformPoint(points[i]);
            benchmark::DoNotOptimize(out.data());
        },
        [&] {
            const DoubleMatrix& r = reference;
            for (size_t i = 0; i < batch; ++i) {
                double x = points[i].x, y = points[i].y;
                // Column order matters: a and c feed x, b and d feed y. lrint rounds to the
                // nearest integer, where a plain cast would truncate.
                out[i] = { static_cast<int32_t>(std::lrint(r.a * x + r.c * y + r.tx)),
                    static_cast<int32_t>(std::lrint(r.b * x + r.d * y + r.ty)) };
            }
            benchmark::DoNotOptimize(out.data());
        });
    state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(matrixTransformPoint);

void matrixConcat(benchmark::State& state)
{
    std::vector<foundation::MATRIX> matrices(batch);
    std::vector<DoubleMatrix> references(batch);
    for (size_t i = 0; i < batch; ++i) {
        // Steps of 3.7 in 16.16. The product for i = 4095 is 9929687040, which needs a 64-bit
        // size_t; dividing by 10 gives 992968704, which fits int32_t.
        matrices[i].setRotationFixed(static_cast<int32_t>(i * 37 * 65536 / 10));
        matrices[i].tx = static_cast<int32_t>(i);
        references[i] = toDouble(matrices[i]);
    }
    foundation::MATRIX result = rotatedScale();
    DoubleMatrix referenceResult = toDouble(result);
    compareWithReference(
        state,
        [&] {
            foundation::MATRIX accumulated = result;
            for (size_t i = 0; i < batch; ++i)
                accumulated = accumulated.concat(matrices[i]);
            benchmark::DoNotOptimize(accumulated);
        },
        [&] {
            DoubleMatrix p = referenceResult;
            for (size_t i = 0; i < batch; ++i) {
                const DoubleMatrix& q = references[i];
                // Applies p first, then q: p's translation passes through q's linear part and is
                // rounded to a whole unit before q's is added. The braces build a complete
                // temporary, so each term reads the old p.
                p = { p.a * q.a + p.b * q.c, p.a * q.b + p.b * q.d, p.c * q.a + p.d * q.c, p.c * q.b + p.d * q.d,
                    q.tx + std::rint(q.a * p.tx + q.c * p.ty), q.ty + std::rint(q.b * p.tx + q.d * p.ty) };
            }
            benchmark::DoNotOptimize(p);
        });
    state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(matrixConcat);

// The reference counts crossings exactly: the roots of the curve's y(t) = py, then x(t) > px.
int exactCrossings(const foundation::CURVE& curve, foundation::SPOINT p)
{
    // Solves a*t^2 + b*t + c = 0 for the height of p. With y values 0, 10, 0 and p.y = 3.75, a =
    // -20, b = 20, c = -3.75, the discriminant is 100 and the roots are 0.75 and 0.25.
    double y0 = curve.anchor1.y, y1 = curve.control.y, y2 = curve.anchor2.y;
    double a = y0 - 2 * y1 + y2, b = 2 * (y1 - y0), c = y0 - p.y;
    double roots[2];
    int rootCount = 0;
    // The curve's y is linear in t here, and dividing by 2 * a would fail. If b is zero too, the
    // curve is level and counts no crossing.
    if (a == 0) {
        if (b != 0)
            roots[rootCount++] = -c / b;
    } else {
        double discriminant = b * b - 4 * a * c;
        if (discriminant >= 0) {
            double s = std::sqrt(discriminant);
            roots[rootCount++] = (-b - s) / (2 * a);
            roots[rootCount++] = (-b + s) / (2 * a);
        }
    }
    int count = 0;
    for (int i = 0; i < rootCount; ++i) {
        double t = roots[i];
        // The half-open range gives an end point shared by two joined curves to the one that
        // starts there, so it is not counted twice.
        if (t < 0 || t >= 1)
            continue;
        double x = (1 - t) * (1 - t) * curve.anchor1.x + 2 * t * (1 - t) * curve.control.x + t * t * curve.anchor2.x;
        count += x > p.x;
    }
    return count;
}

void curveCountCrossings(benchmark::State& state)
{
    std::vector<foundation::SPOINT> corners = randomPoints(3 * 64, 20000);
    std::vector<foundation::CURVE> curves(64);
    for (size_t i = 0; i < curves.size(); ++i)
        curves[i].set(corners[3 * i], corners[3 * i + 1], corners[3 * i + 2]);
    std::vector<foundation::SPOINT> probes = randomPoints(batch / 64, 20000);
    compareWithReference(
        state,
        [&] {
            unsigned total = 0;
            for (const foundation::SPOINT& p : probes) {
                for (const foundation::CURVE& c : curves)
                    total += c.countCrossings(p);
            }
            benchmark::DoNotOptimize(total);
        },
        [&] {
            int total = 0;
            for (const foundation::SPOINT& p : probes) {
                for (const foundation::CURVE& c : curves)
                    total += exactCrossings(c, p);
            }
            benchmark::DoNotOptimize(total);
        });
    state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(curveCountCrossings);

} // namespace

/*
 * Works out, from a node and its chain of parents, 2D and 3D matrices, colour, pixel bounds and
 * the projection through a perspective. The walks climb through parent() and fold in one ancestor
 * at a time, or stop at the nearest perspective. Nothing is kept between calls, so each answer
 * reflects the tree as it stands. The 2D matrix stays in twips while the 3D functions work in
 * pixels, so a translation must be converted before the two are mixed.
 */
#include "api/display/NodeGeometry.h"

#include "movie/display/SObject.h"
#include "render/software/DisplayRenderer.h"

#include <cmath>

namespace api::display::NodeGeometry {

foundation::MATRIX concatenatedMatrix(const movie::SObject& node)
{
    // Scroll offsets come before each node's matrix, as the nodes are drawn.
    foundation::MATRIX identity;
    identity.setIdentity();
    foundation::MATRIX matrix = glimt::render::contentMatrixOf(node.renderNode(), identity);
    for (const movie::SObject* above = node.parent(); above; above = above->parent()) {
        foundation::MATRIX outer = glimt::render::contentMatrixOf(above->renderNode(), identity);
        matrix = matrix.concat(outer);
    }
    return matrix;
}

glimt::render::ColorTransform concatenatedColorTransform(const movie::SObject& node)
{
    glimt::render::ColorTransform transform = node.colorTransform();
    // The outer transform is the first argument and the result so far the second, the reverse of
    // the matrix walk above, where the inner matrix comes first.
    for (const movie::SObject* above = node.parent(); above; above = above->parent())
        transform = glimt::render::concatColourTransform(above->colorTransform(), transform);
    return transform;
}

foundation::SRECT pixelBounds(const movie::SObject& node)
{
    foundation::MATRIX parents;
    parents.setIdentity();
    // Only the ancestors' matrices go in, since getBounds brings in the node's own; starting from
    // the node would apply it twice. A top node passes the identity.
    if (const movie::SObject* parent = node.parent())
        parents = concatenatedMatrix(*parent);
    foundation::SRECT twips = node.getBounds(parents, false, false);
    if (twips.isEmpty())
        return twips;
    // Rounding outward keeps partly covered pixels: -30 to 30 twips is -1.5 to 1.5 pixels and
    // becomes -2 to 2.
    return { int32_t(std::floor(twips.xmin / 20.0)), int32_t(std::ceil(twips.xmax / 20.0)),
        int32_t(std::floor(twips.ymin / 20.0)), int32_t(std::ceil(twips.ymax / 20.0)) };
}

foundation::MATRIX3D matrix3DOf(const movie::SObject& node)
{
    foundation::MATRIX3D m {};
    if (const foundation::MATRIX3D* own = node.matrix3D()) {
        // A copy, so the division below leaves the node's own matrix in twips.
        m = *own;
    } else {
        m.setIdentity();
        m.setFrom2D(node.matrix());
    }
    // Twips to pixels: the linear part is the same in either unit.
    m.m[12] /= 20;
    m.m[13] /= 20;
    m.m[14] /= 20;
    return m;
}

foundation::MATRIX3D concatenatedMatrix3D(const movie::SObject& node)
{
    foundation::MATRIX3D m = matrix3DOf(node);
    for (const movie::SObject* above = node.parent(); above; above = above->parent())
        m.multiply(m, matrix3DOf(*above));
    return m;
}

Perspective perspectiveOf(const movie::SObject& node, double stageWidth, double stageHeight)
{
    // The default is in degrees and is converted here; a projection's own angle is used as it
    // stands, so it has to be in radians.
    double fieldOfView = glimt::render::Projection3D::kDefaultFieldOfView * 0.017453292519943295;
    double centreX = stageWidth / 2, centreY = stageHeight / 2;
    for (const movie::SObject* up = &node; up; up = up->parent()) {
        if (const glimt::render::Projection3D* own = up->projection()) {
            fieldOfView = own->fieldOfView;
            centreX = own->centreX;
            centreY = own->centreY;
            break;
        }
    }
    // On a stage 500 wide, a field of view of 90 degrees gives 250 / tan(45°) = 250.
    return { centreX, centreY, stageWidth / 2 / std::tan(fieldOfView / 2) };
}

bool localToGlobal3D(const movie::SObject& node, const Perspective& perspective, const double local[3], double global[2])
{
    foundation::MATRIX3D m = concatenatedMatrix3D(node);
    double p[3];
    for (int r = 0; r < 3; ++r)
        p[r] = m.m[r] * local[0] + m.m[4 + r] * local[1] + m.m[8 + r] * local[2] + m.m[12 + r];
    double depth = perspective.focalLength + p[2];
    // Written as a negation so that a NaN depth is refused along with zero and negative ones.
    if (!(depth > 0) || !std::isfinite(depth))
        return false;
    // With a focal length of 500 and z = 500, k is 0.5: a point 100 pixels right of the centre
    // lands 50 pixels right of it.
    double k = perspective.focalLength / depth;
    global[0] = perspective.centreX + (p[0] - perspective.centreX) * k;
    global[1] = perspective.centreY + (p[1] - perspective.centreY) * k;
    return std::isfinite(global[0]) && std::isfinite(global[1]);
}

bool globalToLocal3D(const movie::SObject& node, const Perspective& perspective, const double global[2], double local[3])
{
    // x column1 + y column2 + translation = eye + s (point - eye), solved for x, y and s.
    foundation::MATRIX3D m = concatenatedMatrix3D(node);
    // The eye lies one focal length in front of the stage plane z = 0, so s = 1 is the stage point
    // itself.
    const double eye[3] = { perspective.centreX, perspective.centreY, -perspective.focalLength };
    const double ray[3] = { global[0] - eye[0], global[1] - eye[1], -eye[2] };
    double a[3][3], b[3];
    for (int r = 0; r < 3; ++r) {
        a[r][0] = m.m[r];
        a[r][1] = m.m[4 + r];
        a[r][2] = -ray[r];
        b[r] = eye[r] - m.m[12 + r];
    }
    auto det3 = [](const double (*q)[3]) {
        return q[0][0] * (q[1][1] * q[2][2] - q[1][2] * q[2][1]) - q[0][1] * (q[1][0] * q[2][2] - q[1][2] * q[2][0])
            + q[0][2] * (q[1][0] * q[2][1] - q[1][1] * q[2][0]);
    };
    double det = det3(a);
    if (!(std::fabs(det) > 1e-12))
        return false;
    // Cramer's rule: the unknown is the determinant with its column replaced by b, over det.
    // Column 2 would give s, which the caller has no use for.
    for (int column = 0; column < 2; ++column) {
        double replaced[3][3];
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c)
                replaced[r][c] = c == column ? b[r] : a[r][c];
        }
        local[column] = det3(replaced) / det;
    }
    local[2] = 0;
    return std::isfinite(local[0]) && std::isfinite(local[1]);
}

glimt::render::ColorTransform colorTransformFromScript(const double multipliers[4], const double offsets[4])
{
    // Truncated toward zero and cut to the low 16 bits, as the node keeps them.
    auto low16 = [](double value) {
        if (!std::isfinite(value))
            return int16_t(0);
        // The remainder by 2^32 fits int64_t and leaves the low 16 bits unchanged. A multiplier of
        // 1.5 is stored as 384, while an offset of 40000 wraps to -25536.
        return int16_t(uint16_t(int64_t(std::trunc(std::fmod(value, 4294967296.0)))));
    };
    glimt::render::ColorTransform out = glimt::render::ColorTransform::identity();
    out.redMultiplier = low16(multipliers[0] * 256);
    out.greenMultiplier = low16(multipliers[1] * 256);
    out.blueMultiplier = low16(multipliers[2] * 256);
    out.alphaMultiplier = low16(multipliers[3] * 256);
    out.redOffset = low16(offsets[0]);
    out.greenOffset = low16(offsets[1]);
    out.blueOffset = low16(offsets[2]);
    out.alphaOffset = low16(offsets[3]);
    out.calcFlags();
    return out;
}

} // namespace api::display::NodeGeometry

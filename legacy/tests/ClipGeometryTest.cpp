/*
 * Builds small trees of nodes with known matrices and checks how the player carries points and
 * bounds between a node's own space and the stage. A conversion climbs through geometryParent,
 * applying nodeMatrix and any own-surface matrix on the way, and boundsUnder turns a node's box
 * with the matrix that results. Inputs are chosen so that each expected value can be worked out by
 * hand.
 */
#include "legacy/core/ClipGeometry.h"

#include "LegacyTestPlayer.h"

#include <gtest/gtest.h>

using namespace legacytest;
using foundation::FloatPoint;
using foundation::MATRIX;
using foundation::SPOINT;
using foundation::SRECT;

namespace {

// A node of a fixed tree: a matrix, an optional own-surface matrix and a box in its own coordinates.
class BoxNode : public GeometryNode {
public:
    explicit BoxNode(BoxNode* parent, SRECT box = SRECT::empty())
        : parent(parent)
        , box(box)
    {
        matrix.setIdentity();
    }
    GeometryNode* geometryParent() const override { return parent; }
    MATRIX nodeMatrix() const override { return matrix; }
    bool ownSurfaceMatrix(MATRIX* out) const override
    {
        *out = surface;
        return hasSurface;
    }
    // An empty box is handed back as it is, so that no matrix can turn it into something that
    // looks like real bounds.
    SRECT boundsUnder(const MATRIX& m) const override { return box.isEmpty() ? box : m.transformRect(box); }

    BoxNode* parent;
    SRECT box;
    MATRIX matrix;
    MATRIX surface {};
    bool hasSurface { false };
};

// The scale is 16.16 fixed point: 0x10000 keeps the size, 0x20000 doubles it, 0x8000 halves it.
MATRIX scaleAndMove(int32_t scale16, int32_t tx, int32_t ty)
{
    MATRIX m;
    m.setScaleFixed(scale16, scale16);
    m.tx = tx;
    m.ty = ty;
    return m;
}

} // namespace

TEST(LegacyClipGeometry, IdentityKeepsPointsAndEmptyBoundsStayEmpty)
{
    TestPlayer player;
    BoxNode root(nullptr);
    BoxNode child(&root, { 0, 200, 0, 100 });
    BoxNode empty(&root);
    SPOINT point { 35, -70 };
    player.localToGlobalPoint(&child, &point, false);
    EXPECT_EQ(point, (SPOINT { 35, -70 }));
    SRECT bounds;
    player.getGlobalBounds(&empty, &bounds, false);
    EXPECT_TRUE(bounds.isEmpty());
    player.getGlobalBounds(&child, &bounds, false);
    EXPECT_EQ(bounds, (SRECT { 0, 200, 0, 100 }));
}

TEST(LegacyClipGeometry, ChainsMatricesUpToTheRoot)
{
    TestPlayer player;
    BoxNode root(nullptr);
    root.matrix = scaleAndMove(0x40000, 999, 999); // the root's own matrix is not part of the walk
    BoxNode parent(&root);
    parent.matrix = scaleAndMove(0x20000, 1000, 0); // x2, then 50 px right
    BoxNode child(&parent, { 0, 100, 0, 40 });
    child.matrix = scaleAndMove(0x10000, 20, 40);

    SPOINT point { 10, 10 };
    player.localToGlobalPoint(&child, &point, false);
    // The child moves (10, 10) to (30, 50); the parent doubles that to (60, 100) and adds 1000 to
    // x.
    EXPECT_EQ(point, (SPOINT { 1060, 100 }));
    FloatPoint back { 1060, 100 };
    player.globalToLocalPoint(&child, &back, false);
    EXPECT_FLOAT_EQ(back.x, 10);
    EXPECT_FLOAT_EQ(back.y, 10);

    SRECT bounds;
    player.getGlobalBounds(&child, &bounds, false);
    EXPECT_EQ(bounds, (SRECT { 1040, 1240, 80, 160 }));
    // With the last argument true the bounds stay in the child's own space, so no matrix shows in
    // them.
    player.getGlobalBounds(&child, &bounds, true);
    EXPECT_EQ(bounds, (SRECT { 0, 100, 0, 40 }));

    // The own-surface matrix of a node above the given one takes part; the given node's own does not.
    parent.hasSurface = true;
    parent.surface = scaleAndMove(0x10000, 0, 500);
    child.hasSurface = true;
    child.surface = scaleAndMove(0x10000, 7777, 7777);
    player.getGlobalBounds(&child, &bounds, false);
    // Only y differs from before, by 500 and not 1000: the surface matrix applies after the
    // parent's doubling.
    EXPECT_EQ(bounds, (SRECT { 1040, 1240, 580, 660 }));
}

TEST(LegacyClipGeometry, SingularMatrixLeavesThePoint)
{
    TestPlayer player;
    BoxNode root(nullptr);
    BoxNode flat(&root);
    flat.matrix = scaleAndMove(0, 100, 100); // scaled to nothing: no inverse
    FloatPoint point { 123.5f, -4 };
    player.globalToLocalPoint(&flat, &point, true);
    EXPECT_FLOAT_EQ(point.x, 123.5f);
    EXPECT_FLOAT_EQ(point.y, -4);
}

// A player whose stage matrix halves the root's coordinates, as a resized view does.
class ScaledStagePlayer : public TestPlayer {
public:
    // Half scale: the child's x range 200 to 600 becomes 100 to 300 on the stage.
    MATRIX stageMatrix() const override { return scaleAndMove(0x8000, 0, 0); }
};

TEST(LegacyClipGeometry, StageMatrixTakesPart)
{
    ScaledStagePlayer player;
    BoxNode root(nullptr);
    BoxNode child(&root, { 0, 400, 0, 200 });
    child.matrix = scaleAndMove(0x10000, 200, 0);
    SPOINT point { 0, 0 };
    player.localToGlobalPoint(&child, &point, false);
    EXPECT_EQ(point, (SPOINT { 100, 0 }));
    SRECT bounds;
    player.getGlobalBounds(&child, &bounds, false);
    EXPECT_EQ(bounds, (SRECT { 100, 300, 0, 100 }));
}

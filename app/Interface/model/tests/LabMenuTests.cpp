#include "app/Interface/model/LabMenu.h"

#include <gtest/gtest.h>

#include <string>

namespace lab::labmenu {
namespace {

// Each button of the label page stands for its kind; any other name for none.
TEST(LabMenuRules, LabelPageButtonsNameTheirKinds)
{
    struct Case {
        const char* name;
        std::optional<int> kind;
    };
    const Case cases[] = {
        { "btnNone", 0 }, { "btnMass", 1 }, { "btnVol", 2 }, { "btnMolar", 3 }, { "btnTemp", 4 }, { "btnMol", 5 },
        { "btnReset", std::nullopt }, { "lMass", std::nullopt }, { "", std::nullopt }, { "btnmass", std::nullopt },
    };
    for (const Case& c : cases)
        EXPECT_EQ(labelKindOfButton(c.name), c.kind) << c.name;
}

// The quick pick's items in the order they are tested, the badge frame each selects and the kind
// that frame stands for: lMol is the molarity and lMolarity the amount of substance.
TEST(LabMenuRules, QuickPickItemsSelectTheBadgeFrames)
{
    struct Case {
        const char* name;
        int iconFrame;
        int kind;
    };
    const Case cases[] = {
        { "lMass", 2, 1 }, { "lVolume", 3, 2 }, { "lMol", 4, 3 }, { "lTemp", 5, 4 }, { "lMolarity", 6, 5 },
    };
    ASSERT_EQ(quickPickItems().size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(quickPickItems()[i].name, cases[i].name);
        EXPECT_EQ(quickPickItems()[i].iconFrame, cases[i].iconFrame) << cases[i].name;
        EXPECT_EQ(quickPickKind(cases[i].iconFrame), cases[i].kind) << cases[i].name;
        EXPECT_EQ(labelKindFrame(cases[i].kind), cases[i].iconFrame) << cases[i].name;
    }
    EXPECT_EQ(quickPickKind(1), 0);
    EXPECT_FALSE(labelsShown(0));
    EXPECT_TRUE(labelsShown(5));
}

TEST(LabMenuRules, QuickPickOpensFromTheThirtiethFrame)
{
    struct Case {
        double held;
        bool open;
    };
    const Case cases[] = { { 0, false }, { 1, false }, { 29, false }, { 29.5, false }, { 30, true }, { 31, true }, { 600, true } };
    for (const Case& c : cases)
        EXPECT_EQ(quickPickOpen(c.held), c.open) << c.held;
}

// The fade steps down by 0.1 while the alpha is above 0; at 0 or below the menu closes opaque.
TEST(LabMenuRules, FadeStepsDownAndClosesOpaque)
{
    struct Case {
        double alpha;
        double next;
        bool closed;
    };
    const Case cases[] = {
        { 1, 0.9, false }, { 0.5, 0.4, false }, { 0.05, -0.05, false }, { 0, 1, true }, { -0.05, 1, true },
    };
    for (const Case& c : cases) {
        MenuFadeStep step = menuFadeStep(c.alpha);
        EXPECT_NEAR(step.alpha, c.next, 1e-12) << c.alpha;
        EXPECT_EQ(step.closed, c.closed) << c.alpha;
    }
}

} // namespace
} // namespace lab::labmenu

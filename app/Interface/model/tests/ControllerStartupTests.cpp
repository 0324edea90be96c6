#include "app/Interface/model/ControllerStartup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace lab {
namespace {

// Frames a fade runs, from a start, until the step that ends it; and the opacity it leaves.
template <typename Step> std::pair<int, double> runFade(double alpha, Step step)
{
    for (int frame = 1; frame <= 100; ++frame) {
        PanelFadeStep next = step(alpha);
        alpha = next.alpha;
        if (next.done)
            return { frame, alpha };
    }
    return { -1, alpha };
}

TEST(ControllerPanel, FadesCountFramesNotTime)
{
    struct Case {
        const char* what;
        bool in;
        double start;
        int frames;      // the frame on which the fade ends
        double left;
    };
    const Case cases[] = {
        // 0.2 a frame: five steps reach 1, the next ends.
        { "in from hidden", true, 0, 6, 1 },
        { "in from half", true, 0.5, 4, 1 },
        { "in when already opaque", true, 1, 1, 1 },
        { "in from above 1", true, 1.3, 1, 1 },
        // 0.1 a frame: ten steps leave a hair above 0 (sums of tenths are not exact), the
        // eleventh passes 0 and the twelfth ends.
        { "out from opaque", false, 1, 12, 0 },
        { "out from hidden", false, 0, 1, 0 },
        { "out from below 0", false, -0.2, 1, 0 },
    };
    for (const Case& c : cases) {
        auto [frames, left]
            = c.in ? runFade(c.start, panelFadeInStep) : runFade(c.start, panelFadeOutStep);
        EXPECT_EQ(frames, c.frames) << c.what;
        EXPECT_EQ(left, c.left) << c.what;
    }
}

TEST(ControllerPanel, AmountsByMode)
{
    struct Case {
        double mode;
        double expected;
    };
    // 10 of a substance of density 1.5 and molar mass 58.44.
    const Case cases[] = { { 0, 10 }, { 1, 15 }, { 2, 584.4 }, { 3, 0 }, { -1, 0 }, { 0.5, 0 },
        { std::nan(""), 0 } };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(amountInMode(10, c.mode, 1.5, 58.44), c.expected) << c.mode;
}

TEST(ControllerSharing, LinksAndPagesByTarget)
{
    struct Case {
        const char* code;
        bool known;
        ShareTarget target;
        const char* page;
    };
    const std::string link = viewerLink("https://lab.example", "A-1");
    EXPECT_EQ(link, "https://lab.example/Alembraviewer.zkt?id=A-1");
    const Case cases[] = {
        { "fb", true, ShareTarget::Social, "https://s.example/sharer/sharer.php?t=My Experiment&u=ESC" },
        { "tt", true, ShareTarget::Message,
            "https://s.example/intent/tweet?source=webclient&text=My+Experiment+by+Wolm+Alembra+ESC" },
        { "em", true, ShareTarget::Mail,
            "mailto:?subject=My Experiment&body=\nMy Experiment by Alembra\nLink: https://lab.example/Alembraviewer.zkt?id=A-1" },
        { "", false, ShareTarget::Mail, nullptr },
        { "FB", false, ShareTarget::Mail, nullptr },
    };
    for (const Case& c : cases) {
        ShareTarget target = ShareTarget::Mail;
        ASSERT_EQ(shareTargetOf(c.code, target), c.known) << c.code;
        if (!c.known)
            continue;
        EXPECT_EQ(target, c.target) << c.code;
        EXPECT_EQ(sharePage(target, "https://s.example", link, "ESC"), c.page) << c.code;
    }
}

// The popup's size goes into its features as numbers; the URL is never part of them.
TEST(ControllerSharing, PopupFeaturesHoldOnlyTheSize)
{
    EXPECT_EQ(popupFeatures(800, 500), "width=800,height=500,toolbar=yes,scrollbars=yes");
    EXPECT_EQ(popupFeatures(0, 0), "width=0,height=0,toolbar=yes,scrollbars=yes");
    EXPECT_EQ(popupFeatures(640.5, 480), "width=640.5,height=480,toolbar=yes,scrollbars=yes");
}

} // namespace
} // namespace lab

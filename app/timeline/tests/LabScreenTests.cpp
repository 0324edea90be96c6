// The laboratory played by the launcher as a user sees it, headless at 1024 x 768, from the
// recorded first session (scripts/lab-session.input: the welcome tapped away, a beaker taken, the
// shelf opened, then water and two substances poured that react, and the bench left alone): at chosen frames the stage is drawn by the software renderer
// and compared by PSNR with references drawn by cairo from the art source
// (make_screen_frames.py). Texts are left out of the compared frames, as cairo draws none.

#include "app/CoreScript/tests/FrameCompare.h"
#include "host_ios/app/launcher/Launcher.h"
#include "host_ios/runtime/CanvasFramePresenter.h"
#include "host_ios/runtime/QORRuntime.h"
#include "movie/display/DisplayCanvasRenderer.h"
#include "movie/display/DisplayList.h"
#include "movie/display/DisplayPlayer.h"
#include "movie/ScriptThread.h"
#include "movie/display/SObject.h"
#include "player/core/CorePlayer.h"
#include "render/software/HeadlessDisplay.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// A frame of the session to compare, and the part of the stage its reference keeps.
struct Screen {
    const char* name;
    int frame;
    const char* reference;
    int cropX, cropY;
    double psnrFloor;
};

// The frames match at 41.5 to 46.8 dB (edges antialiased apart; the references are drawn on the
// canvas's sub-pixel grid with the player's line widths, without which the formula board's
// edges sit a third of a pixel off and its two screens fall to 34-38 dB); one of the icon bar's
// buttons (btnSave) left out of the whole stage brings the first to 37.7 dB, under its floor, the
// bottles' label plates left out the second to 21.
const Screen kScreens[] = {
    { "empty bench", 190, "empty_bench_reference.png", 0, 0, 38 },
    { "open shelf", 296, "open_shelf_reference.png", 0, 0, 38 },
    { "reaction running", 600, "reaction_reference.png", 200, 120, 40 },
    // 360 frames after the reaction's news the formula board hides under the icon bar, only its
    // pull bar and its lower edge showing.
    { "formula board hidden", 910, "board_hidden_reference.png", 200, 60, 40 },
};

// Hides or shows again every text field of the tree (those the walk hid).
void setTextsHidden(movie::SObject* node, bool hidden, std::vector<movie::SObject*>& hiddenNodes)
{
    for (movie::SObject* child = node->firstChild(); child; child = child->nextSibling()) {
        if (child->isType(movie::CharacterType::EditText) || child->isType(movie::CharacterType::Text)) {
            if (hidden && child->isVisible()) {
                child->clearFlags(movie::SObject::visibleFlag);
                child->markDirty(movie::SObject::changedFlag);
                hiddenNodes.push_back(child);
            }
            continue;
        }
        setTextsHidden(child, hidden, hiddenNodes);
    }
}

// The display tree as lines of depth, name, character id, type, frame, visibility, matrix and
// colour transform, written with the compared frame when GLIMT_LAB_SCREEN_DUMP names a folder:
// what make_screen_frames.py's scenes are checked against when the art or the code changes.
void dumpTree(movie::SObject* node, int level, FILE* out)
{
    for (movie::SObject* child = node->firstChild(); child; child = child->nextSibling()) {
        const foundation::MATRIX& m = child->matrix();
        const glimt::render::ColorTransform& ct = child->colorTransform();
        int frame = child->thread() ? child->thread()->currentFrame() + 1 : 0;
        std::fprintf(out, "%*s%d %s id=%d type=%d frame=%d visible=%d m=%g,%g,%g,%g,%d,%d ct=%d,%d,%d,%d/%d,%d,%d,%d clip=%d\n",
            level * 2, "", child->depth(), child->hasName() ? child->name().c_str() : "-",
            child->character() ? child->character()->id : -1, child->characterType(), frame, child->isVisible() ? 1 : 0,
            m.getA(), m.getB(), m.getC(), m.getD(), m.tx, m.ty, ct.redMultiplier, ct.greenMultiplier, ct.blueMultiplier,
            ct.alphaMultiplier, ct.redOffset, ct.greenOffset, ct.blueOffset, ct.alphaOffset, child->clipDepth());
        dumpTree(child, level + 1, out);
    }
}

class ScreenCapture final : public hostios::LaunchObserver {
public:
    void frameDone(int frame, hostios::PlayerRuntime&, runtime::CanvasFramePresenter& presenter) override
    {
        player::CorePlayer* player = runtime::QORRuntime::instance().player();
        movie::DisplayCanvasRenderer* canvas = presenter.canvas();
        if (!player || !canvas || player->displayPlayers().empty())
            return;
        for (const Screen& screen : kScreens) {
            if (screen.frame != frame)
                continue;
            movie::SObject* root = player->displayPlayers().front()->mainDisplayList().root();
            if (const char* folder = std::getenv("GLIMT_LAB_SCREEN_DUMP")) {
                std::string path = std::string(folder) + "/" + screen.reference + ".tree";
                if (FILE* out = std::fopen(path.c_str(), "w")) {
                    dumpTree(root, 0, out);
                    std::fclose(out);
                }
            }
            std::vector<movie::SObject*> hidden;
            setTextsHidden(root, true, hidden);
            canvas->invalidateAll();
            canvas->render();
            frames[screen.frame] = canvas->display().rgba();
            if (const char* folder = std::getenv("GLIMT_LAB_SCREEN_DUMP"))
                glimt::render::writeRgbaPng(std::string(folder) + "/" + screen.reference, frames[screen.frame].data(), 1024, 768, nullptr);
            for (movie::SObject* node : hidden) {
                node->setFlags(movie::SObject::visibleFlag);
                node->markDirty(movie::SObject::changedFlag);
            }
        }
    }

    std::map<int, std::vector<uint8_t>> frames;
};

// The session played once; each screen's frame against its reference.
TEST(LabScreens, FramesOfTheSessionAreDrawnAsTheArtSourceShowsThem)
{
    char pattern[] = "/tmp/glimt-lab-screens-XXXXXX";
    const char* root = mkdtemp(pattern);
    ASSERT_NE(root, nullptr);
    ScreenCapture capture;
    hostios::LaunchOptions options;
    options.bundle = GLIMT_LAB_BUNDLE;
    options.headless = true;
    options.frames = kScreens[std::size(kScreens) - 1].frame + 1;
    options.input = GLIMT_LAB_SESSION;
    options.root = root;
    int status = hostios::runApplication(options, { "lab_app_tests" }, &capture);
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
    ASSERT_EQ(status, 0);

    for (const Screen& screen : kScreens) {
        SCOPED_TRACE(screen.name);
        auto drawn = capture.frames.find(screen.frame);
        ASSERT_NE(drawn, capture.frames.end()) << "no frame " << screen.frame;
        ASSERT_EQ(drawn->second.size(), size_t(1024 * 768 * 4));
        player::testing::expectFrameLikeReference(
            drawn->second, GLIMT_LAB_SCREEN_TEST_DIR, screen.reference, screen.cropX, screen.cropY, screen.psnrFloor);
    }
}

} // namespace

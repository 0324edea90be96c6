// The laboratory, played by the launcher as a user's run plays it, over storage a user could have
// left behind: settings of the wrong kind, a saved bench the reader refuses, and a volume that
// fills up while it runs. Nothing stops the laboratory, the user is told on the bench, and no
// saved work is lost.

#include "app/timeline/tests/LabRun.h"
#include "host_ios/app/launcher/Launcher.h"
#include "host_ios/runtime/CanvasFramePresenter.h"
#include "host_ios/runtime/QORRuntime.h"
#include "movie/display/DisplayList.h"
#include "movie/display/DisplayPlayer.h"
#include "movie/display/EditTextField.h"
#include "movie/display/SObject.h"
#include "player/core/CorePlayer.h"
#include "text/fields/RichEdit.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

namespace {

using namespace labrun;

// A local store's file as the player writes it: the tagged block with "TCSO", the name and
// AMF3 records (name, value, a zero byte).
namespace amf {

std::string u29(uint32_t n)
{
    if (n < 0x80)
        return std::string(1, char(n));
    if (n < 0x4000)
        return { char(0x80 | (n >> 7)), char(n & 0x7f) };
    return { char(0x80 | (n >> 14)), char(0x80 | ((n >> 7) & 0x7f)), char(n & 0x7f) };
}
std::string name(const std::string& text) { return u29(uint32_t(text.size()) << 1 | 1) + text; }
std::string text(const std::string& value) { return "\x06" + name(value); }
std::string number(double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, 8);
    std::string out = "\x05";
    for (int i = 7; i >= 0; --i)
        out += char(bits >> (8 * i));
    return out;
}
const std::string yes = "\x03";
const std::string emptyObject = std::string("\x0a\x0b\x01\x01", 4);

std::string store(const std::string& storeName, const std::map<std::string, std::string>& records)
{
    auto be = [](uint64_t value, int bytes) {
        std::string out;
        for (int i = bytes - 1; i >= 0; --i)
            out += char(value >> (8 * i));
        return out;
    };
    std::string body = "TCSO" + be(4, 2) + be(0, 4) + be(storeName.size(), 2) + storeName + be(3, 4);
    for (const auto& [key, value] : records)
        body += name(key) + value + std::string(1, '\0');
    return be((2 << 6) | 0x3f, 2) + be(body.size(), 4) + body;
}

} // namespace amf

void writeStore(const std::string& root, const std::string& storeName, const std::map<std::string, std::string>& records)
{
    std::filesystem::create_directories(storesUnder(root));
    std::ofstream(storesUnder(root) + "/" + storeName + ".sol", std::ios::binary) << amf::store(storeName, records);
}

// The laboratory's frames as they are played: what its notice says, whether the controller's
// icon bar is on the stage, and a step of the test's own at chosen frames.
class LabWatch final : public hostios::LaunchObserver {
public:
    void frameDone(int frame, hostios::PlayerRuntime&, runtime::CanvasFramePresenter&) override
    {
        player::CorePlayer* player = runtime::QORRuntime::instance().player();
        if (!player || player->displayPlayers().empty())
            return;
        const movie::SObject* root = player->displayPlayers().front()->mainDisplayList().root();
        if (const movie::SObject* bar = named(root, "btnSet"))
            iconBarShown = iconBarShown || bar->isVisible();
        if (const movie::SObject* notice = named(root, "iNotice"); notice && notice->isVisible()) {
            if (const movie::SObject* text = named(notice, "txt"); text && text->editText()) {
                textfields::RichEdit& field = text->editText()->field();
                std::string said = field.getPlainText(0, field.textLength(), "\n");
                if (notices.empty() || notices.back() != said)
                    notices.push_back(said);
            }
        }
        if (auto step = steps.find(frame); step != steps.end())
            step->second();
    }

    bool iconBarShown { false };
    std::vector<std::string> notices;
    std::map<int, std::function<void()>> steps;
};

class LabStorage : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/glimt-lab-storage-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
    }
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
    int play(int frames, LabWatch& watch)
    {
        hostios::LaunchOptions options;
        options.bundle = GLIMT_LAB_BUNDLE;
        options.headless = true;
        options.frames = frames;
        options.root = root;
        return hostios::runApplication(options, { "lab_app_tests" }, &watch);
    }
    std::string root;
};

// A later launch (the welcome passed) over settings of the wrong kind (a desk frame that is not a
// number, a label kind that is text, a lab temperature that is an object) and a saved bench the
// reader refuses (a vessel type the laboratory has no table for): the laboratory starts with
// the defaults of those settings and writes the store again without them; the bench starts
// empty, the refused one kept aside in a store of its own, and the notice says so.
TEST_F(LabStorage, BadSettingsAndARefusedSaveLeaveTheLaboratoryRunningAndLoseNothing)
{
    writeStore(root, "AlembraWelcome3", { { "pass", amf::number(1) } });
    writeStore(root, "Alembra_save40",
        { { "iDesk", amf::number(std::nan("")) }, { "iShowLabel", amf::yes }, { "LabelType", amf::text("x") },
            { "sExp", amf::yes }, { "sHasAtm", amf::yes }, { "sTemp", amf::emptyObject } });
    const std::string refused = "id1_400_450_iDevice_Beaker9_cDevice_false_H2O~100~25~1^_Beaker1*$$0$25$1$1$1";
    writeStore(root, "Alembra_Lab50", { { "main", amf::text(refused) } });

    LabWatch watch;
    ASSERT_EQ(play(220, watch), 0);
    EXPECT_TRUE(watch.iconBarShown) << "the controller did not start";
    std::string settings = fileText(storesUnder(root) + "/Alembra_save40.sol");
    for (const char* gone : { "iDesk", "LabelType", "iShowLabel", "sTemp", "sHasAtm" })
        EXPECT_FALSE(contains(settings, gone)) << gone << " is still stored";
    EXPECT_TRUE(contains(settings, "sExp")) << "a setting that reads was taken out too";

    EXPECT_TRUE(contains(fileText(storesUnder(root) + "/Alembra_Lab50_refused1.sol"), refused));
    ASSERT_FALSE(watch.notices.empty());
    EXPECT_EQ(watch.notices.front(),
        "The saved laboratory could not be read (unknown vessel type \"Beaker9\"). It is kept aside as "
        "Alembra_Lab50_refused1; the bench starts empty.");
}

// The volume fills up while the laboratory runs (no file may grow any more) and the bench changes
// (hot water cooling in a beaker): the save fails, the user is told once, the last good save
// stays on disk as it was; once there is room again the bench is saved and the user is told that
// too.
TEST_F(LabStorage, AFullVolumeIsToldAndTheLastGoodSaveIsKept)
{
    writeStore(root, "AlembraWelcome3", { { "pass", amf::number(1) } });
    writeStore(root, "Alembra_Lab50",
        { { "main", amf::text("id1_400_450_iDevice_Beaker1_cDevice_false_O2~0.2~25~0^H2O~100~90~1^_Beaker1*$$0$25$1$1$1") },
            { "Num", amf::number(1) } });
    const std::string bench = storesUnder(root) + "/Alembra_Lab50.sol";
    std::string lastGood;
    rlimit unlimited {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &unlimited), 0);
    auto previousSignal = std::signal(SIGXFSZ, SIG_IGN);
    LabWatch watch;
    watch.steps[160] = [&] {
        lastGood = fileText(bench);
        rlimit full = unlimited;
        full.rlim_cur = 0;
        setrlimit(RLIMIT_FSIZE, &full);
    };
    watch.steps[240] = [&] {
        EXPECT_EQ(fileText(bench), lastGood) << "the last good save changed while the volume was full";
        setrlimit(RLIMIT_FSIZE, &unlimited);
    };
    int status = play(300, watch);
    setrlimit(RLIMIT_FSIZE, &unlimited);
    std::signal(SIGXFSZ, previousSignal);
    ASSERT_EQ(status, 0);
    EXPECT_TRUE(contains(lastGood, "H2O~100~")) << "the bench was not saved before the volume filled";
    ASSERT_EQ(watch.notices.size(), 2u);
    EXPECT_EQ(watch.notices[0],
        "The laboratory cannot be saved: its storage is full or cannot be written. The last save is kept; free some "
        "space and the bench is saved again.");
    EXPECT_EQ(watch.notices[1], "The laboratory is saved again.");
}

// Water in a beaker on a tripod over a lit spirit lamp, as a saved bench restores it: the water
// comes to its boiling point and stays there while it boils away (what leaves it is vapour),
// and no save ever holds liquid water above 100 degrees.
TEST_F(LabStorage, WaterOnALitLampBoilsAwayAtItsBoilingPoint)
{
    writeStore(root, "AlembraWelcome3", { { "pass", amf::number(1) } });
    writeStore(root, "Alembra_Lab50",
        { { "main",
            amf::text("id1_400_470_iTripod_Tripod_cTripod__Tripod1*id2_400_470_iHeater1_Heater_cHeater_true__Alcohol lamp1*"
                      "id3_404_375_iDevice_Beaker1_cDevice_false_O2~0.15~25~0^H2O~144~25~1^_Beaker(250mL)1*$$0$25$1$1$1") } });
    struct Saved {
        double temperature, mass;
    };
    std::vector<Saved> water;
    LabWatch watch;
    for (int frame = 120; frame < 420; ++frame) {
        watch.steps[frame] = [&] {
            std::optional<lab::SavedBench> bench = savedBench(root);
            if (!bench)
                return;
            for (const lab::SavedItem& it : bench->items) {
                // The liquid is the beaker's lower layer; vapour and air stand above it.
                for (const lab::SavedPortion& p : it.contents) {
                    if (p.substance == "H2O" && p.depth >= 1 && (water.empty() || water.back().mass != p.mass))
                        water.push_back({ p.temperature, p.mass });
                }
            }
        };
    }
    ASSERT_EQ(play(420, watch), 0);
    ASSERT_GE(water.size(), 3u) << "the beaker's water was not saved as it boiled";
    for (const Saved& w : water)
        EXPECT_LE(w.temperature, 100) << w.mass << " g of liquid water saved above its boiling point";
    EXPECT_NEAR(water.back().temperature, 100, 0.5);
    EXPECT_LT(water.back().mass, water.front().mass) << "the water did not boil away";
}

} // namespace

// Experiments a student does first, played by the launcher from recorded sessions as a user's run
// plays them (scripts/lab-*.input): zinc in hydrochloric acid, lead nitrate with potassium iodide,
// and an acid poured into a base. Each is checked on the bench the laboratory saves, as a
// chemist would check it: the product is there, and the mass in the beaker is what went in
// less the gas that left it; and on what the user sees (hydrogen bubbling out of the solution,
// a yellow precipitate, a warm solution, the achievement the reaction unlocks on its banner).
// The sessions together place the timeline and part symbol classes a first session meets, each
// from its own art.

#include "app/timeline/tests/LabRun.h"
#include "host_ios/app/launcher/Launcher.h"
#include "host_ios/runtime/CanvasFramePresenter.h"
#include "host_ios/runtime/QORRuntime.h"
#include "movie/display/DisplayList.h"
#include "movie/display/DisplayPlayer.h"
#include "movie/display/EditTextField.h"
#include "player/core/CorePlayer.h"
#include "text/fields/RichEdit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using namespace labrun;

// Gases leave the beaker's top as the air does; the rest is what the beaker holds.
const std::set<std::string> kGases = { "O2", "N2", "H2", "CO2" };

double heldMass(const lab::SavedBench& bench)
{
    double total = 0;
    for (const lab::SavedItem& it : bench.items) {
        for (const lab::SavedPortion& p : it.contents) {
            if (!kGases.count(p.substance))
                total += p.mass;
        }
    }
    return total;
}

double massOf(const lab::SavedBench& bench, const std::string& substance)
{
    double total = 0;
    for (const lab::SavedItem& it : bench.items) {
        for (const lab::SavedPortion& p : it.contents)
            total += p.substance == substance ? p.mass : 0;
    }
    return total;
}

// The temperature of the beaker's water.
double waterTemperature(const lab::SavedBench& bench)
{
    for (const lab::SavedItem& it : bench.items) {
        for (const lab::SavedPortion& p : it.contents) {
            if (p.substance == "H2O")
                return p.temperature;
        }
    }
    return std::nan("");
}

// Whether a layer of the tree shows its bubbles, or its colour is the one given (a layer's
// colour is a colour transform whose offsets are the colour).
bool anyVisibleNamed(const movie::SObject* node, const std::string& name)
{
    for (const movie::SObject* child = node->firstChild(); child; child = child->nextSibling()) {
        if (child->hasName() && child->name() == name && child->isVisible())
            return true;
        if (child->isVisible() && anyVisibleNamed(child, name))
            return true;
    }
    return false;
}

bool anyLayerColoured(const movie::SObject* node, int red, int green, int blue)
{
    for (const movie::SObject* child = node->firstChild(); child; child = child->nextSibling()) {
        const glimt::render::ColorTransform& ct = child->colorTransform();
        if (child->hasName() && child->name() == "SubColor" && child->isVisible() && ct.redOffset == red
            && ct.greenOffset == green && ct.blueOffset == blue && ct.alphaMultiplier > 0)
            return true;
        if (child->isVisible() && anyLayerColoured(child, red, green, blue))
            return true;
    }
    return false;
}

// Each saved bench of the run as it changes, and what the frames showed.
class SessionWatch final : public hostios::LaunchObserver {
public:
    explicit SessionWatch(std::string root, std::string product)
        : m_root(std::move(root))
        , m_product(std::move(product))
    {
    }
    void frameDone(int, hostios::PlayerRuntime&, runtime::CanvasFramePresenter&) override
    {
        if (std::optional<lab::SavedBench> bench = savedBench(m_root)) {
            if (!firstWithProduct && massOf(*bench, m_product) > 0)
                firstWithProduct = bench;
            last = bench;
        }
        player::CorePlayer* player = runtime::QORRuntime::instance().player();
        if (!player || player->displayPlayers().empty())
            return;
        const movie::SObject* root = player->displayPlayers().front()->mainDisplayList().root();
        collectCharacters(root);
        // The achievement banner's title while it shows.
        if (const movie::SObject* banner = named(root, "pAchGet"); banner && banner->isVisible()) {
            if (const movie::SObject* title = named(banner, "inst"); title && title->editText() && title->isVisible()) {
                textfields::RichEdit& field = title->editText()->field();
                std::string text = field.getPlainText(0, field.textLength(), "\n");
                if (!text.empty())
                    banners.insert(text);
            }
        }
        if (const movie::SObject* vessel = named(root, "iSubInst")) {
            bubbles = bubbles || anyVisibleNamed(vessel, "Bubble");
            yellowLayer = yellowLayer || anyLayerColoured(vessel, 0xFF, 0xD7, 0x00);
        }
    }

    // The library symbols the stage has placed during the run, by character id.
    std::set<int> characters;
    std::set<std::string> banners;
    std::optional<lab::SavedBench> firstWithProduct;
    std::optional<lab::SavedBench> last;
    bool bubbles { false };
    bool yellowLayer { false };

private:
    void collectCharacters(const movie::SObject* node)
    {
        for (const movie::SObject* child = node->firstChild(); child; child = child->nextSibling()) {
            if (child->character())
                characters.insert(child->character()->id);
            collectCharacters(child);
        }
    }

    std::string m_root;
    std::string m_product;
};

struct Session {
    const char* name;
    const char* input;
    const char* product;
    double productAtLeast; // grams of product on the bench at the end
    double gasPerProduct;  // grams of gas leaving the beaker for each gram of product made
    bool bubbles;          // the solution bubbles as the gas leaves
    bool yellowPrecipitate;
    double warmerThan;     // the water's temperature at the end is above this
    // The last achievement the reaction's discoveries unlock: the banner shows each unlock in
    // turn, the last of one step's standing.
    const char* banner;
};

// Zn + 2HCl = ZnCl2 + H2: 2.016 g of hydrogen leave for every 136.3 g of zinc chloride.
const Session kSessions[] = {
    { "zinc in hydrochloric acid", "lab-zinc-acid.input", "ZnCl2", 20, 2.016 / 136.315, true, false, 25,
        "Discover 5 chemicals" },
    { "lead nitrate and potassium iodide", "lab-lead-iodide.input", "PbI2", 20, 0, false, true, 0, "Discover 5 chemicals" },
    // The heat of neutralisation warms the solution by tens of degrees.
    { "an acid into a base", "lab-acid-base.input", "NaCl", 20, 0, false, false, 45, "Produce Water(H2O)" },
};

// The symbols each class is bound to, from the symbol-class lines of the main movie's sources.
std::map<std::string, std::set<int>> boundSymbols()
{
    std::map<std::string, std::set<int>> bound;
    std::regex pair("([0-9]+)=([^ \\r\\n]+)");
    for (const auto& entry : std::filesystem::directory_iterator(std::string(GLIMT_LAB_SCREEN_TEST_DIR) + "/..")) {
        if (entry.path().extension() != ".mvs")
            continue;
        std::ifstream in(entry.path());
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("symbolclass ", 0) != 0)
                continue;
            for (std::sregex_iterator it(line.begin(), line.end(), pair), end; it != end; ++it)
                bound[(*it)[2]].insert(std::stoi((*it)[1]));
        }
    }
    return bound;
}

// The timeline and part symbol classes a user's first sessions meet, each instantiated on the
// stage from the art it is bound to: the sound player, the start hint, the dark backdrop, the
// icon bar, the formula board's pull bar, the create menu with its equipment strip and search
// bar, the achievement banner, the pour's amount indicator and streams, and the apparatus' and
// bottles' placement areas, highlight marks and colour panels, and the dragger's bottle looks
// and their base plates.
const char* const kPlacedClasses[] = {
    "Alembra_doc.Sounder_3", "Alembra_doc.StartHere_199", "Alembra_doc.iBlack_208", "Alembra_doc.iconSet_260",
    "Alembra_doc.movBar_171", "Alembra_doc.movCreator_210", "Alembra_doc.DownEquip_212", "Alembra_doc.StBar_234",
    "Alembra_doc.pAchGet_207", "Alembra_doc.BoardAmount_7", "Alembra_doc.AmsSnap_11", "Alembra_doc.Fluid_133",
    "Alembra_doc.Powder_88", "Alembra_doc.iHitObj2_37", "Alembra_doc.movLeak_40", "Alembra_doc.iColorPan_125",
    "Alembra_doc.iSaver_123", "Alembra_doc.元素底板_124",
};

TEST(LabSessions, FirstExperimentsKeepTheirMassAndShowWhatHappens)
{
    std::set<int> placed;
    for (const Session& session : kSessions) {
        SCOPED_TRACE(session.name);
        char pattern[] = "/tmp/glimt-lab-session-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        std::string root = pattern;
        SessionWatch watch(root, session.product);
        hostios::LaunchOptions options;
        options.bundle = GLIMT_LAB_BUNDLE;
        options.headless = true;
        options.frames = 760;
        options.input = std::string(GLIMT_LAB_SESSIONS) + "/" + session.input;
        options.root = root;
        int status = hostios::runApplication(options, { "lab_app_tests" }, &watch);
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
        ASSERT_EQ(status, 0);
        ASSERT_TRUE(watch.firstWithProduct) << "no saved bench held " << session.product;
        ASSERT_TRUE(watch.last);

        const lab::SavedBench& then = *watch.firstWithProduct;
        const lab::SavedBench& end = *watch.last;
        EXPECT_GE(massOf(end, session.product), session.productAtLeast);
        // Once everything is in, the beaker keeps its mass but for the gas the reaction gives off.
        double made = massOf(end, session.product) - massOf(then, session.product);
        double expected = heldMass(then) - session.gasPerProduct * made;
        EXPECT_NEAR(heldMass(end), expected, 0.01 * expected);
        if (session.bubbles)
            EXPECT_TRUE(watch.bubbles) << "no layer bubbled";
        if (session.yellowPrecipitate)
            EXPECT_TRUE(watch.yellowLayer) << "no yellow layer showed";
        EXPECT_GT(waterTemperature(end), session.warmerThan);
        std::string seen;
        for (const std::string& banner : watch.banners)
            seen += "\"" + banner + "\" ";
        EXPECT_TRUE(watch.banners.count(session.banner)) << "banners shown: " << seen;
        placed.insert(watch.characters.begin(), watch.characters.end());
    }
    std::map<std::string, std::set<int>> bound = boundSymbols();
    for (const char* cls : kPlacedClasses) {
        bool onStage = false;
        for (int id : bound[cls])
            onStage = onStage || placed.count(id);
        EXPECT_TRUE(onStage) << cls << " was never placed on the stage";
    }
}

} // namespace

// The report share pane in the main movie (the picture of the report screen saved into the
// pictures folder and read back by Pillow, the permission's answers, the mail link read back by
// Python's urllib through the desktop opener's test log) and the mixture naming dialog on the
// control board's "Save" page (the proposed name, the placeholder, cancel and keeping the
// mixture in the database's store).

#include "LabBench.h"
#include "host_ios/runtime/BrowserNavigation.h"
#include "player/core/DevicePermissions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace player::testing {
namespace {

using pondrak::Atom;

// The host's photo-library answers as a test sets them; a request is answered with requestAnswer.
class SharePermissions final : public DevicePermissions {
public:
    std::string status(int kind) override { return kind == PhotoLibrary ? answer : "unknown"; }
    void request(int, std::function<void(const std::string&)> done) override
    {
        ++requests;
        // A granted request is the status from then on, as the host keeps it.
        if (requestAnswer == "granted")
            answer = requestAnswer;
        done(requestAnswer);
    }
    std::string answer { "granted" };
    std::string requestAnswer { "granted" };
    int requests { 0 };
};

std::string firstLineOf(const std::string& command)
{
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return "(no pipe)";
    char buffer[4096] = {};
    std::string line = fgets(buffer, sizeof buffer, pipe) ? buffer : "(nothing)";
    pclose(pipe);
    if (!line.empty() && line.back() == '\n')
        line.pop_back();
    return line;
}

class LabSharePane : public LabModelScripts {
protected:
    const char* movieName() const override { return "main"; }
    void SetUp() override
    {
        pictures = sandbox.bundle() + "/Pictures";
        browserLog = sandbox.bundle() + "/browser.log";
        ::setenv("GLIMT_PICTURES_DIR", pictures.c_str(), 1);
        ::setenv("GLIMT_BROWSER_LOG", browserLog.c_str(), 1);
        DevicePermissions::install(&permissions);
        LabModelScripts::SetUp();
        urlStreams.services->setURLRequestHost(&browser);
        // The document builds the laboratory on its last frame; the pane wires itself on the next.
        frames(116);
    }
    void TearDown() override
    {
        LabModelScripts::TearDown();
        DevicePermissions::install(nullptr);
        ::unsetenv("GLIMT_PICTURES_DIR");
        ::unsetenv("GLIMT_BROWSER_LOG");
    }
    Atom screen() { return get(timeline()->toAtom(), "myReporter"); }
    Atom pane() { return get(screen(), "SharePane"); }
    bool visible(Atom object) { return get(object, "visible") == pondrak::trueAtom; }
    std::vector<std::string> saved() const
    {
        std::vector<std::string> files;
        if (std::filesystem::is_directory(pictures)) {
            for (const auto& entry : std::filesystem::directory_iterator(pictures))
                files.push_back(entry.path());
        }
        return files;
    }

    std::string pictures;
    std::string browserLog;
    SharePermissions permissions;
    runtime::BrowserNavigation browser;
};

// Points of the picture (twice the screen's): the backdrop beside the back button, where the back
// and share buttons stand, the report's empty card below its text, and where the pane's save
// button stands.
constexpr const char* kPoints = "40,40 110,100 1938,100 1024,1200 804,800";

// Saving with the permission granted, or asked for and granted, saves one 2048 x 1536 opaque
// picture of the report screen without its buttons or the pane; the pane and the buttons are
// shown again and the screen closes. A refusal saves nothing and is reported.
TEST_F(LabSharePane, ThePictureOfTheReportIsSavedOnceAllowed)
{
    struct Case {
        const char* what;
        const char* status;
        const char* answer;
        int requests;
        size_t files;
        bool refusalTraced;
    };
    const Case cases[] = {
        { "granted", "granted", "granted", 0, 1, false },
        { "asked and granted", "unknown", "granted", 1, 1, false },
        { "asked and refused", "denied", "denied", 1, 0, true },
    };
    const std::string refusal = "The report picture was not saved: the photo library permission was refused";
    for (const Case& c : cases) {
        std::filesystem::remove_all(pictures);
        permissions.answer = c.status;
        permissions.requestAnswer = c.answer;
        permissions.requests = 0;
        platform.traceLines.clear();
        inPlayer([&] {
            set(screen(), "visible", pondrak::trueAtom);
            call(pane(), "sa", { pondrak::nullObjectAtom });
        });
        player->processASyncMessages(1000);
        EXPECT_EQ(permissions.requests, c.requests) << c.what;
        std::vector<std::string> files = saved();
        ASSERT_EQ(files.size(), c.files) << c.what;
        EXPECT_EQ(wasTraced(refusal), c.refusalTraced) << c.what;
        inPlayer([&] {
            EXPECT_TRUE(visible(pane())) << c.what;
            EXPECT_TRUE(visible(get(screen(), "btnBack"))) << c.what;
            EXPECT_TRUE(visible(get(screen(), "btnShare"))) << c.what;
            EXPECT_FALSE(visible(screen())) << c.what;
            EXPECT_TRUE(pondrak::isNullOrUndefined(get(pane(), "pendingPicture"))) << c.what;
        });
        if (files.empty())
            continue;
        std::string read = firstLineOf(std::string("/usr/bin/python3 ") + GLIMT_LAB_SCRIPT_TEST_DIR + "/share_picture.py '"
            + files[0] + "' " + kPoints);
        std::istringstream fields(read);
        std::string format, mode, backdrop, back, share, card, save;
        int width = 0, height = 0, alpha = 0;
        fields >> format >> width >> height >> mode >> alpha >> backdrop >> back >> share >> card >> save;
        EXPECT_EQ(format, "PNG") << read;
        EXPECT_EQ(width, 2048) << read;
        EXPECT_EQ(height, 1536) << read;
        EXPECT_EQ(alpha, 255) << "opaque: " << read;
        EXPECT_EQ(back, backdrop) << c.what << ": the back button is not drawn";
        EXPECT_EQ(share, backdrop) << c.what << ": the share button is not drawn";
        EXPECT_EQ(save, card) << c.what << ": the pane is not drawn";
        unsigned long white = std::stoul(card, nullptr, 16);
        EXPECT_GE(white >> 16, 0xF0u) << c.what << ": the empty report is white " << card;
        EXPECT_GE((white >> 8) & 0xFF, 0xF0u) << card;
        EXPECT_GE(white & 0xFF, 0xF0u) << card;
    }
}

// The mail link opens through the desktop's opener with the report's text, which Python's urllib
// reads back whole: "&", "#", "%" and line breaks included. The close button hides the pane and
// leaves it transparent for the screen's next fade.
TEST_F(LabSharePane, TheMailLinkCarriesTheReportWholeAndClosing)
{
    inPlayer([&] {
        set(pane(), "visible", pondrak::trueAtom);
        set(pane(), "alpha", num(1));
        call(get(pane(), "btnback"), "dispatchEvent", { construct("glimt.events.MouseEvent", { str("click") }) });
        EXPECT_FALSE(visible(pane()));
        EXPECT_EQ(number(pane(), "alpha"), 0);
    });
    const std::string report = "1. Add H2O & NaCl\n2. Heat to 100% #boil\r\n3. subject=done?";
    inPlayer([&] {
        Atom lab = get(timeline()->toAtom(), "myLab");
        set(get(lab, "myReport"), "PlainTxt", str(report));
        call(pane(), "se", { pondrak::nullObjectAtom });
    });
    urlStreams.step(*player);
    std::ifstream log(browserLog);
    std::string link;
    ASSERT_TRUE(std::getline(log, link)) << "nothing was opened";
    std::string links = sandbox.bundle() + "/links.txt";
    std::ofstream(links) << link << "\n";
    std::string read = firstLineOf(std::string("/usr/bin/python3 ") + GLIMT_LAB_SCRIPT_TEST_DIR
        + "/../../Interface/model/tests/mailto_readback.py " + links);
    std::string hex;
    for (unsigned char c : report) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", c);
        hex += pair;
    }
    EXPECT_EQ(read, "mailto 4c6162205265706f7274 " + hex) << link;
}

class LabNaming : public LabBench {
protected:
    const char* controllerClass() const override { return "lab.test.HandPan"; }
    void SetUp() override
    {
        LabBench::SetUp();
        inPlayer([&] {
            build();
            set(pan, "bench", lab);
            Atom main = timeline()->toAtom();
            set(main, "myLab", lab);
            set(main, "pPan", pan);
            // The stand-in controller names contents and keeps mixtures as the controller does,
            // its document holding the domain.
            Atom document = construct("Object", {});
            set(document, "myDomain", domain);
            Atom controller = bareController("iPan");
            set(controller, "iStage", document);
            set(pan, "iGetName", get(controller, "iGetName"));
            set(pan, "cAddM", get(controller, "cAddM"));
        });
    }
    Atom board() { return get(lab, "iCtrl"); }
    // The dialog on the board's "Save" page, opened for the vessel.
    Atom openDialog(Atom vessel)
    {
        Atom dialog = pondrak::nullObjectAtom;
        inPlayer([&] {
            set(lab, "iSelected", vessel);
            call(board(), "iStore", { pondrak::nullObjectAtom });
        });
        frames(1);
        inPlayer([&] {
            Atom cls = definition("Alembra_doc.AnmSave_57");
            for (int i = 0; i < int(number(board(), "numChildren")); ++i) {
                Atom child = call(board(), "getChildAt", { num(i) });
                if (core->toplevel()->instanceOf(child, cls) == pondrak::trueAtom)
                    dialog = child;
            }
        });
        return dialog;
    }
    void press(Atom target) { call(target, "dispatchEvent", { construct("glimt.events.MouseEvent", { str("mouseDown") }) }); }
    void type(Atom dialog, const std::string& text)
    {
        Atom field = get(dialog, "txtName");
        set(field, "text", str(text));
        call(field, "dispatchEvent", { construct("glimt.events.Event", { str("change") }) });
    }
    // What the placeholder, the save button and its picture show: "title", "enabled", alpha.
    std::string looks(Atom dialog)
    {
        std::string shown = get(get(dialog, "movTitle"), "visible") == pondrak::trueAtom ? "title" : "no title";
        shown += get(get(dialog, "btnSave"), "enabled") == pondrak::trueAtom ? ", enabled" : ", disabled";
        shown += ", " + textOf(get(get(dialog, "movSave"), "alpha"));
        return shown;
    }
};

// The dialog proposes the contents' name; an empty name shows the placeholder and a dimmed,
// disabled save button, and typing brings them back in line.
TEST_F(LabNaming, TheNameFieldDrivesThePlaceholderAndTheSaveButton)
{
    Atom vessel = pondrak::nullObjectAtom;
    inPlayer([&] {
        vessel = item("iDevice", "Beaker1", 400, 500);
        add(domain, get(get(vessel, "cDv"), "cMt"), "H2O", 100, 25, 1);
        // A step of the world shows the contents' stack.
        call(domain, "cExist");
    });
    Atom dialog = openDialog(vessel);
    ASSERT_FALSE(pondrak::isNullOrUndefined(dialog)) << "no dialog on the Save page";
    inPlayer([&] {
        EXPECT_EQ(textOf(get(get(dialog, "txtName"), "text")), textOf(call(pan, "iGetName", { vessel })));
        EXPECT_EQ(looks(dialog), "no title, enabled, 1");
        struct Step {
            const char* text;
            const char* looks;
        };
        for (const Step& step : { Step { "", "title, disabled, 0.5" }, Step { "B", "no title, enabled, 1" } }) {
            type(dialog, step.text);
            EXPECT_EQ(looks(dialog), step.looks) << "'" << step.text << "'";
        }
    });
    inPlayer([&] {
        Atom empty = item("iDevice", "Beaker1", 600, 500);
        set(lab, "iSelected", empty);
    });
    Atom emptyDialog = openDialog(entry(get(lab, "iBox"), "id" + std::to_string(count - 1)));
    ASSERT_FALSE(pondrak::isNullOrUndefined(emptyDialog));
    inPlayer([&] { EXPECT_EQ(looks(emptyDialog), "title, disabled, 0.5"); });
}

// Cancel returns the board to its vessel page and leaves the selection; save keeps the mixture
// in the database's store under the name, clears the selection and closes the board; an empty
// name keeps nothing.
TEST_F(LabNaming, SaveKeepsTheMixtureInTheStore)
{
    Atom vessel = pondrak::nullObjectAtom;
    inPlayer([&] {
        vessel = item("iDevice", "Beaker1", 400, 500);
        Atom contents = get(get(vessel, "cDv"), "cMt");
        add(domain, contents, "H2O", 100, 25, 1);
        add(domain, contents, "NaCl", 5, 25, 2, true);
        call(domain, "cExist");
    });
    Atom dialog = openDialog(vessel);
    ASSERT_FALSE(pondrak::isNullOrUndefined(dialog));
    inPlayer([&] {
        press(get(dialog, "btnCancel"));
        EXPECT_EQ(number(board(), "currentFrame"), 2);
        EXPECT_EQ(get(lab, "iSelected"), vessel);
    });
    dialog = openDialog(vessel);
    Atom database = pondrak::nullObjectAtom;
    inPlayer([&] {
        database = get(domain, "cDbs");
        type(dialog, "");
        press(get(dialog, "btnSave"));
        EXPECT_EQ(number(database, "MDbN"), 0) << "an empty name keeps nothing";
        // A mixture already under the next key keeps it: the new one takes the key after.
        Atom earlier = construct("Object", {});
        set(earlier, "nm", str("Earlier"));
        set(earlier, "id", str("m1"));
        set(get(database, "MDb"), "m1", earlier);
        type(dialog, "My brine & more");
        press(get(dialog, "btnSave"));
        EXPECT_EQ(number(board(), "currentFrame"), 1);
        EXPECT_TRUE(pondrak::isNullOrUndefined(get(lab, "iSelected")));
        EXPECT_EQ(number(database, "MDbN"), 2);
        EXPECT_EQ(entry(get(database, "MDb"), "m1"), earlier);
        Atom mixture = entry(get(database, "MDb"), "m2");
        ASSERT_FALSE(pondrak::isNullOrUndefined(mixture));
        EXPECT_EQ(textOf(get(mixture, "nm")), "My brine & more");
        EXPECT_EQ(textOf(get(mixture, "id")), "m2");
        Atom stored = entry(get(get(get(database, "MSo"), "data"), "MDb"), "m2");
        ASSERT_FALSE(pondrak::isNullOrUndefined(stored)) << "written to the store";
        EXPECT_EQ(textOf(get(stored, "nm")), "My brine & more");
        // Every portion the vessel shows, its air included, as [name, mass, temperature].
        Atom portions = get(stored, "mix");
        Atom shown = call(get(get(vessel, "cDv"), "cMt"), "cG");
        ASSERT_EQ(number(portions, "length"), number(shown, "length"));
        std::vector<std::string> names;
        for (int i = 0; i < int(number(portions, "length")); ++i)
            names.push_back(textOf(call(entry(portions, std::to_string(i)), "join", { str("|") })));
        EXPECT_NE(std::find(names.begin(), names.end(), "H2O|100|25"), names.end());
        EXPECT_NE(std::find(names.begin(), names.end(), "NaCl|5|25"), names.end());
    });
}

} // namespace
} // namespace player::testing

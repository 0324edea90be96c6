// The small value classes: MicrophoneEnhancedOptions' defaults and the values its setters
// ignore, the video stream settings' ranges, Updater's refusal, and the HTML value
// classes' fields.

#include "player/core/CorePlayer.h"
#include "player/globals/CTGlobals.h"
#include "player/script/PlayerToplevel.h"
#include "player/tests/ScriptCallTest.h"
#include "player/tests/TestScripts.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/Toplevel.h"
#include "vm/library/ScriptFields.h"
#include "vm/library/Vector/VectorNatives.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace player::testing {
namespace {

using pondrak::Atom;

// Adds construction by qualified class name to the script call fixture. The tests use it inside
// errorOf, so an error thrown by a constructor is reported as an id.
class SmallValues : public ScriptCallTest {
protected:
    Atom construct(const char* name, std::initializer_list<Atom> list = {})
    {
        // The class is looked up by name on each call, so the test needs no native type for it and
        // goes the way a script's own lookup would.
        Atom cls = PlayerToplevel(*core).getDefinition(core->systemDomainEnv(), core->internStringLatin1(name), 1065);
        Arguments argv = arguments(cls, list);
        // The class itself fills the receiver slot, and the list becomes the constructor's
        // arguments. An empty list calls the constructor with its defaults.
        return api::display::objectOfAtom(cls)->construct(argv.count, argv.values);
    }
};

TEST_F(SmallValues, MicrophoneOptionsKeepOnlyTheirChoices)
{
    // errorOf gives 0 only when the body reaches its end without a script error. An error would
    // skip the checks after it, so the comparison with 0 also guards that all of them ran.
    EXPECT_EQ(errorOf([&] {
        Atom options = construct("glimt.media.MicrophoneEnhancedOptions");
        EXPECT_EQ(string(get(options, "mode")), "fullDuplex");
        EXPECT_EQ(number(get(options, "echoPath")), 128);
        EXPECT_TRUE(boolean(get(options, "nonLinearProcessing")));
        EXPECT_EQ(number(get(options, "isVoiceDetected")), -1);
        EXPECT_FALSE(boolean(get(options, "autoGain")));
        struct Case {
            const char* mode;
            double echoPath;
            const char* modeRead;
            double echoRead;
        };
        // The rows run in order on one object, so an ignored value reads as the one before it.
        // "FULLDUPLEX" fails on its case and 200 is no choice, which leaves the defaults; in the
        // third row 0 is ignored and 256 stays from the second; in the last "" and -128 leave
        // "off" and 128.
        const Case cases[] = { { "FULLDUPLEX", 200, "fullDuplex", 128 }, { "headset", 256, "headset", 256 },
            { "speakerMute", 0, "speakerMute", 256 }, { "off", 128, "off", 128 }, { "", -128, "off", 128 } };
        // Both properties are set before either is read, so a good mode beside a bad echo path
        // shows that each is judged alone.
        for (const Case& c : cases) {
            set(options, "mode", text(c.mode));
            set(options, "echoPath", core->doubleToAtom(c.echoPath));
            EXPECT_EQ(string(get(options, "mode")), c.modeRead) << c.mode;
            EXPECT_EQ(number(get(options, "echoPath")), c.echoRead) << c.echoPath;
        }
        set(options, "autoGain", pondrak::trueAtom);
        // The setter accepts the assignment without an error, but the value stays false.
        EXPECT_FALSE(boolean(get(options, "autoGain")));
        set(options, "nonLinearProcessing", pondrak::falseAtom);
        EXPECT_FALSE(boolean(get(options, "nonLinearProcessing")));
        set(options, "isVoiceDetected", core->intToAtom(1));
        // Unlike autoGain, this property keeps what script writes, even though it looks like a
        // result.
        EXPECT_EQ(number(get(options, "isVoiceDetected")), 1);
    }),
        0)
        << lastMessage;
}

TEST_F(SmallValues, VideoSettingsUpdaterAndHTMLValues)
{
    EXPECT_EQ(errorOf([&] {
        EXPECT_EQ(string(get(construct("glimt.media.VideoStreamSettings"), "codec")), "Sorenson");
        Atom options = construct("glimt.html.HTMLWindowCreateOptions");
        // Position and size that were not given read as NaN, so a caller must test them with isnan
        // and not compare them with 0.
        EXPECT_TRUE(std::isnan(number(get(options, "x"))));
        EXPECT_TRUE(std::isnan(number(get(options, "height"))));
        EXPECT_TRUE(boolean(get(options, "scrollBarsVisible")));
        EXPECT_FALSE(boolean(get(options, "resizable")));
        // The four arguments are of different values on purpose: two addresses that differ would
        // show url and originalUrl exchanged.
        Atom item = construct("glimt.html.HTMLHistoryItem",
            { text("http://a.example/"), text("http://b.example/"), pondrak::trueAtom, text("A") });
        EXPECT_EQ(string(get(item, "url")), "http://a.example/");
        EXPECT_EQ(string(get(item, "originalUrl")), "http://b.example/");
        EXPECT_TRUE(boolean(get(item, "isPost")));
        EXPECT_EQ(string(get(item, "title")), "A");
        Atom host = construct("glimt.html.HTMLHost");
        // A host without a window has no rectangle, and createWindow answers null even when it is
        // given valid options. updateTitle only has to return without an error.
        EXPECT_EQ(get(host, "windowRect"), pondrak::nullObjectAtom);
        EXPECT_EQ(call(host, "createWindow", { options }), pondrak::nullObjectAtom);
        call(host, "updateTitle", { text("t") });
        Atom updater = PlayerToplevel(*core).getDefinition(
            core->systemDomainEnv(), core->internStringLatin1("glimt.desktop.Updater"), 1065);
        // Read from the class, as isSupported is static; no Updater has to be made to ask.
        EXPECT_FALSE(boolean(get(updater, "isSupported")));
    }),
        0)
        << lastMessage;
    // Whatever it is given, update refuses with an error of its own (id 0).
    Atom updater = pondrak::nullObjectAtom;
    // errorOf gives -1 for an error whose own id is 0, which keeps it apart from the 0 that means
    // no error.
    EXPECT_EQ(errorOf([&] {
        updater = construct("glimt.desktop.Updater");
        call(updater, "update", { pondrak::nullObjectAtom, text("1.0") });
    }),
        -1);
    // Since -1 fits any error without an id, the message has to show that it is the expected one.
    EXPECT_NE(lastMessage.find("not supported in this profile"), std::string::npos) << lastMessage;
}

// The stream settings clamp what they are given into the encoder's ranges, -1 leaving a
// setting unset; H.264 settings take a known profile and level as given, in any case, and
// store nothing when either is unknown.
TEST_F(SmallValues, VideoStreamSettingsClampAndCheckTheirValues)
{
    // Reads the named properties as numbers in the order given, so that a whole group can be
    // compared with one vector. It calls getters and must run inside a script entry.
    auto numbers = [&](Atom settings, std::initializer_list<const char*> names) {
        std::vector<double> values;
        for (const char* name : names)
            values.push_back(number(get(settings, name)));
        return values;
    };
    EXPECT_EQ(errorOf([&] {
        struct ModeCase {
            double width, height, fps;
            std::vector<double> stored;
        };
        // Only exactly -1 means unset: -5 frames become 0 and a width of -20 becomes 1. Sizes are
        // held to 1 through 1920, the height as well as the width (2000 gives 1920), and the rate
        // to 0 through 60. A rate that is not a number becomes 0, and a fraction such as 29.97 is
        // kept.
        const ModeCase modes[] = {
            { 4000, 0, 100, { 1920, 1, 60 } },
            { -1, -1, std::nan(""), { -1, -1, 0 } },
            { 640, 480, -5, { 640, 480, 0 } },
            { 640, 480, -1, { 640, 480, -1 } },
            { -20, 2000, 29.97, { 1, 1920, 29.97 } },
        };
        for (const ModeCase& c : modes) {
            // Fresh settings for each row, so a value that was not stored shows up as the default
            // and not as one left from the row before.
            Atom settings = construct("glimt.media.VideoStreamSettings");
            call(settings, "setMode",
                { core->doubleToAtom(c.width), core->doubleToAtom(c.height), core->doubleToAtom(c.fps) });
            EXPECT_EQ(numbers(settings, { "width", "height", "fps" }), c.stored) << c.width << " " << c.fps;
        }
        // One row serves two calls: first and second go to setQuality, and first again to
        // setKeyFrameInterval.
        struct PairCase {
            double first, second;
            std::vector<double> quality, keyFrames;
        };
        // A bandwidth of -7 rises to 0 and 1000000 is kept, so no upper limit is met there.
        // Quality is cut from 150 to 100, and the key frame interval from 1000000 to 300.
        const PairCase pairs[] = {
            { -7, 150, { 0, 100 }, { 1 } },
            { -1, -1, { -1, -1 }, { -1 } },
            { 1000000, 55, { 1000000, 55 }, { 300 } },
        };
        for (const PairCase& c : pairs) {
            Atom settings = construct("glimt.media.VideoStreamSettings");
            call(settings, "setQuality", { core->doubleToAtom(c.first), core->doubleToAtom(c.second) });
            EXPECT_EQ(numbers(settings, { "bandwidth", "quality" }), c.quality) << c.first;
            // The first row passes 0 in place of -7, to test the value right below the smallest
            // interval: 0 becomes 1. The other rows pass first as it is, so -1 stays unset.
            call(settings, "setKeyFrameInterval", { core->doubleToAtom(c.first == -7 ? 0 : c.first) });
            EXPECT_EQ(numbers(settings, { "keyFrameInterval" }), c.keyFrames) << c.first;
        }
        Atom h264 = construct("glimt.media.H264VideoStreamSettings");
        EXPECT_EQ(string(get(h264, "codec")), "H264Avc");
        EXPECT_EQ(string(get(h264, "profile")), "baseline");
        EXPECT_EQ(string(get(h264, "level")), "2.1");
        // All six numbers start at -1, which is unset, and not at some default size or rate.
        EXPECT_EQ(numbers(h264, { "width", "height", "fps", "bandwidth", "quality", "keyFrameInterval" }),
            (std::vector<double>(6, -1)));
        // Matching ignores case but the text is stored as given: "MAIN" reads back as "MAIN", not
        // as "main".
        call(h264, "setProfileLevel", { text("MAIN"), text("1B") });
        EXPECT_EQ(string(get(h264, "profile")), "MAIN");
        EXPECT_EQ(string(get(h264, "level")), "1B");
    }),
        0)
        << lastMessage;
    // The field named is the word the error message must contain, to tell which of the two
    // arguments was refused.
    struct BadCase {
        const char* profile;
        const char* level;
        const char* named;
    };
    // With both wrong, as in "high" and "9", the profile is the one named, so it is checked before
    // the level. The space in "2.1 " makes it unknown: the text is not trimmed.
    const BadCase bad[] = { { "main", "3.3", "level" }, { "high", "3", "profile" }, { "high", "9", "profile" },
        { "main", "2.1 ", "level" } };
    for (const BadCase& c : bad) {
        // Declared outside the entry so that the object can still be examined after the call on it
        // has thrown.
        Atom h264 = pondrak::nullObjectAtom;
        EXPECT_EQ(errorOf([&] {
            h264 = construct("glimt.media.H264VideoStreamSettings");
            call(h264, "setProfileLevel", { text(c.profile), text(c.level) });
        }),
            2008)
            << c.profile << " " << c.level;
        EXPECT_NE(lastMessage.find(c.named), std::string::npos) << lastMessage;
        // In the rows with "main" the profile alone is valid, and still it reads "baseline". Both
        // arguments must therefore be checked before either is stored.
        EXPECT_EQ(errorOf([&] { EXPECT_EQ(string(get(h264, "profile")), "baseline"); }), 0);
    }
    // A null profile is told apart from an unknown one: 1009 instead of 2008, although the level
    // is valid.
    EXPECT_EQ(errorOf([&] {
        call(construct("glimt.media.H264VideoStreamSettings"), "setProfileLevel", { pondrak::nullObjectAtom, text("1") });
    }),
        1009);
}

// The classic text fields' records keep what they are given, converted to their fields' types.
TEST_F(SmallValues, TextRecordsKeepTheirArguments)
{
    EXPECT_EQ(errorOf([&] {
        auto numbers = [&](Atom record, std::initializer_list<const char*> names) {
            std::vector<double> values;
            for (const char* name : names)
                values.push_back(number(get(record, name)));
            return values;
        };
        // The six values differ from each other, so two fields filled in the wrong order would
        // show. The negative leading and the fraction in the width must come through unchanged.
        Atom metrics = construct("glimt.text.TextLineMetrics",
            { core->doubleToAtom(2), core->doubleToAtom(40.5), core->doubleToAtom(14), core->doubleToAtom(11),
                core->doubleToAtom(3), core->doubleToAtom(-1) });
        EXPECT_EQ(numbers(metrics, { "x", "width", "height", "ascent", "descent", "leading" }),
            (std::vector<double> { 2, 40.5, 14, 11, 3, -1 }));
        Atom extent = construct("glimt.text.TextExtent",
            { core->doubleToAtom(10), core->doubleToAtom(12), core->doubleToAtom(14), core->doubleToAtom(16),
                core->doubleToAtom(9), core->doubleToAtom(3) });
        EXPECT_EQ(numbers(extent, { "width", "height", "textFieldWidth", "textFieldHeight", "ascent", "descent" }),
            (std::vector<double> { 10, 12, 14, 16, 9, 3 }));
        Atom format = construct("glimt.text.TextFormat", { text("serif"), core->intToAtom(12) });
        // The indices are integer fields: 2.7 is cut to 2, while -4 is kept, since the record does
        // not check ranges.
        Atom run = construct("glimt.text.TextRun", { core->doubleToAtom(2.7), core->intToAtom(-4), format });
        EXPECT_EQ(numbers(run, { "beginIndex", "endIndex" }), (std::vector<double> { 2, -4 }));
        // Compares the atoms themselves: the record refers to the very format it was given and
        // makes no copy.
        EXPECT_EQ(get(run, "textFormat"), format);
        EXPECT_EQ(string(get(get(run, "textFormat"), "font")), "serif");
        // Null is a valid value for the typed field, unlike the string in the last check of this
        // test.
        Atom noFormat = construct("glimt.text.TextRun", { core->intToAtom(0), core->intToAtom(1), pondrak::nullObjectAtom });
        EXPECT_EQ(get(noFormat, "textFormat"), pondrak::nullObjectAtom);
        Atom range = construct("glimt.text.ime.CompositionAttributeRange",
            { core->intToAtom(1), core->intToAtom(3), pondrak::trueAtom, pondrak::falseAtom });
        EXPECT_EQ(numbers(range, { "relativeStart", "relativeEnd" }), (std::vector<double> { 1, 3 }));
        EXPECT_TRUE(boolean(get(range, "selected")));
        EXPECT_FALSE(boolean(get(range, "converted")));
        // The fields are plain and writable.
        set(range, "relativeEnd", core->intToAtom(7));
        EXPECT_EQ(number(get(range, "relativeEnd")), 7);
    }),
        0)
        << lastMessage;
    // A record that is not a TextFormat is refused by the field's type.
    EXPECT_EQ(errorOf([&] { construct("glimt.text.TextRun", { core->intToAtom(0), core->intToAtom(1), text("bold") }); }), 1034)
        << lastMessage;
}

// A stack frame prints its name, and its file and line when it knows its file; the sampler's
// records start unfilled (NaN); drag options allow every action at first and print their
// choices; InvalidZKTError is an Error of its own; a record made by script has no object.
TEST_F(SmallValues, SamplerRecordsDragOptionsAndErrors)
{
    const struct {
        const char* name;
        const char* file;
        uint32_t line;
        const char* printed;
    } frames[] = {
        { "f", "a.as", 3, "f()[a.as:3]" },
        { "f", "", 3, "f()" },
        { "f", nullptr, 3, "f()" },
        { "Main/run", "src/Main.as", 120, "Main/run()[src/Main.as:120]" },
        { nullptr, "a.as", 0, "null()[a.as:0]" },
    };
    EXPECT_EQ(errorOf([&] {
        // The fields are set one by one because the constructor is called without them; toString
        // reads them at the time of the call.
        for (const auto& f : frames) {
            Atom frame = construct("glimt.sampler.StackFrame");
            set(frame, "name", text(f.name));
            set(frame, "file", text(f.file));
            set(frame, "line", core->uintToAtom(f.line));
            EXPECT_EQ(string(call(frame, "toString")), f.printed);
        }
        EXPECT_TRUE(std::isnan(number(get(construct("glimt.sampler.StackFrame"), "scriptID"))));
        Atom sample = construct("glimt.sampler.DeleteObjectSample");
        EXPECT_TRUE(std::isnan(number(get(sample, "time"))));
        EXPECT_TRUE(std::isnan(number(get(sample, "id"))));
        EXPECT_TRUE(std::isnan(number(get(sample, "size"))));
        EXPECT_EQ(get(sample, "stack"), pondrak::nullObjectAtom);
        // This property is undefined and not null, unlike the stack above, so the two must not be
        // checked the same way.
        EXPECT_EQ(get(construct("glimt.sampler.NewObjectSample"), "object"), pondrak::undefinedAtom);

        Atom options = construct("glimt.desktop.NativeDragOptions");
        EXPECT_EQ(string(call(options, "toString")), "[NativeDragOptions allowCopy=true,allowMove=true,allowLink=true]");
        set(options, "allowMove", pondrak::falseAtom);
        // Changing one flag must alter only its own word, and the text must follow the present
        // values instead of those at construction.
        EXPECT_EQ(string(call(options, "toString")), "[NativeDragOptions allowCopy=true,allowMove=false,allowLink=true]");

        // Without arguments the message is empty and the id 0; with them both are kept as given,
        // so the id is the caller's choice.
        Atom error = construct("glimt.errors.InvalidZKTError");
        EXPECT_EQ(string(get(error, "message")), "");
        EXPECT_EQ(number(get(error, "errorID")), 0);
        Atom named = construct("glimt.errors.InvalidZKTError", { text("bad movie"), core->intToAtom(7) });
        EXPECT_EQ(string(get(named, "message")), "bad movie");
        EXPECT_EQ(number(get(named, "errorID")), 7);
    }),
        0)
        << lastMessage;
}

// The installer, updater and product downloads of a device without them: fixed answers, names
// of downloads checked, the updater's "status" at level "error", and the product manager's
// events reaching the updater's listeners (a failure as "ioError", others as copies sent by the
// updater). The JPEG loader options and the older name of allowCodeImport.
TEST_F(SmallValues, InstallerUpdaterAndProductsAnswerAsADeviceWithoutThem)
{
    // Loaded before the first entry, since the second half of the test uses its eventLog variable
    // and its onLoggedEvent handler.
    PlayerTestScripts scripts;
    scripts.load(core);
    EXPECT_EQ(errorOf([&] {
        Atom managerClass = PlayerToplevel(*core).getDefinition(
            core->systemDomainEnv(), core->internStringLatin1("korva.utils.ProductManager"), 1065);
        EXPECT_TRUE(boolean(get(managerClass, "isAllowed")));
        Atom manager = construct("korva.utils.ProductManager", { text("product"), pondrak::trueAtom });
        EXPECT_FALSE(boolean(get(manager, "running")));
        EXPECT_FALSE(boolean(get(manager, "installed")));
        // Either null or undefined is accepted here, so the check does not fix which of them
        // stands for no version.
        EXPECT_TRUE(pondrak::isNullOrUndefined(get(manager, "installedVersion")));
        EXPECT_FALSE(boolean(call(manager, "launch", { text("x") })));
        EXPECT_FALSE(boolean(call(manager, "download", { text("caption") })));
        // The array exists for its receiver slot; the count of 0 gives an empty Array, which push
        // then fills.
        Atom none[] = { pondrak::nullObjectAtom };
        Atom folders = core->toplevel()->builtinClass(pondrak::BuiltinClassId::Array)->construct(0, none);
        // The number among the folder names must not raise an error; download still just answers
        // false.
        call(folders, "push", { text("dir"), core->intToAtom(7) });
        // The name has letters, a digit, "-" and "_", one of each permitted kind, and is the
        // counterpart of the refused names below.
        EXPECT_FALSE(boolean(call(manager, "download", { text("caption"), text("file_1-2"), folders })));

        Atom installer = construct("glimt.system.ApplicationInstaller");
        EXPECT_FALSE(boolean(get(installer, "isInstalled")));
        call(installer, "install");

        Atom jpeg = construct("glimt.system.JPEGLoaderContext", { core->doubleToAtom(0.5), pondrak::trueAtom });
        EXPECT_EQ(number(get(jpeg, "deblockingFilter")), 0.5);
        EXPECT_TRUE(boolean(get(jpeg, "checkPolicyFile")));
        // The two names share one setting, tested in both directions: false written under the
        // older name reads as false under the newer, and then true the other way round.
        Atom context = construct("glimt.system.LoaderContext");
        set(context, "allowLoadBytesCodeExecution", pondrak::falseAtom);
        EXPECT_FALSE(boolean(get(context, "allowCodeImport")));
        set(context, "allowCodeImport", pondrak::trueAtom);
        EXPECT_TRUE(boolean(get(context, "allowLoadBytesCodeExecution")));
    }),
        0)
        << lastMessage;
    // A name with a character outside letters, digits, "-" and "_" is refused before anything
    // is asked: an ArgumentError without a message.
    for (const char* name : { "a b", "../x", "x/" }) {
        // A new manager for each name, and the caption is valid, so the name is the only thing
        // left to refuse. An error without an id is reported as -1.
        EXPECT_EQ(errorOf([&] {
            Atom manager = construct("korva.utils.ProductManager");
            call(manager, "download", { text("caption"), text(name) });
        }),
            -1)
            << name;
        // The class name in the message is what identifies the error, as -1 alone would fit any
        // error without an id.
        EXPECT_NE(lastMessage.find("ArgumentError"), std::string::npos) << name << ": " << lastMessage;
    }

    // Copied out as native strings inside the entry, so the comparison after it needs no script
    // objects.
    std::vector<std::string> heard;
    EXPECT_EQ(errorOf([&] {
        Atom none[] = { pondrak::nullObjectAtom };
        Atom log = core->toplevel()->builtinClass(pondrak::BuiltinClassId::Array)->construct(0, none);
        // The handler adds the events it hears to this array, so the test can read them back in
        // the order they came.
        scripts.assign(core, "eventLog", log);
        Atom updater = construct("glimt.system.SystemUpdater");
        for (const char* type : { "status", "ioError", "complete", "progress" })
            call(updater, "addEventListener", { text(type), scripts.value(core, "onLoggedEvent") });
        // On this device update does not throw; it reports through a "status" event whose level is
        // "error", the first entry expected in the log.
        call(updater, "update", { text("system") });
        // Reaches the updater's own manager through its private field, so that the test can send
        // events in the manager's name, which a device without products would not do.
        Atom manager = pondrak::privateField(api::display::objectOfAtom(updater), "_pm");
        for (const char* type : { "networkError", "complete", "progress" })
            call(manager, "dispatchEvent", { construct("glimt.events.Event", { text(type) }) });
        // Nothing is expected in the log for cancel, so an event sent by it would fail the
        // comparison at the end.
        call(updater, "cancel");
        for (uint32_t i = 0; i < uint32_t(number(get(log, "length"))); ++i) {
            // Array elements are read as properties whose names are their indices in decimal.
            Atom event = get(log, std::to_string(i).c_str());
            std::string line = string(get(event, "type"));
            if (line == "status")
                line += " " + string(get(event, "level"));
            // An event handed on as it was would still have the manager as its target. That it is
            // the updater shows that the event was sent anew.
            EXPECT_EQ(get(event, "target"), updater) << line;
            heard.push_back(line);
        }
    }),
        0)
        << lastMessage;
    // The updater hears the manager's ends and failures only.
    EXPECT_EQ(heard, (std::vector<std::string> { "status error", "ioError", "complete" }));
}

// A device without drag and drop: nothing is supported, dragged or accepted, the drop action
// stays "none"; only a missing target or clipboard is refused.
TEST_F(SmallValues, DragAndDropIsNotSupported)
{
    // Returns the class, not an instance, since the members used here are static. It must be
    // called inside a script entry.
    auto manager = [&] {
        return PlayerToplevel(*core).getDefinition(
            core->systemDomainEnv(), core->internStringLatin1("glimt.desktop.NativeDragManager"), 1065);
    };
    EXPECT_EQ(errorOf([&] {
        EXPECT_FALSE(boolean(get(manager(), "isSupported")));
        set(manager(), "dropAction", text("copy"));
        // The assignment of "copy" raises no error and has no effect.
        EXPECT_EQ(string(get(manager(), "dropAction")), "none");
        EXPECT_FALSE(boolean(get(manager(), "isDragging")));
        EXPECT_EQ(get(manager(), "dragInitiator"), pondrak::nullObjectAtom);
        Atom clipboard = construct("glimt.desktop.Clipboard");
        // A drag without an initiator but with a clipboard is accepted quietly; isDragging on the
        // next line shows that none began.
        call(manager(), "doDrag", { pondrak::nullObjectAtom, clipboard });
        EXPECT_FALSE(boolean(get(manager(), "isDragging")));
    }),
        0)
        << lastMessage;
    // The id 2007 covers any missing argument, so the message is searched for the parameter's name
    // as well.
    EXPECT_EQ(errorOf([&] { call(manager(), "acceptDragDrop", { pondrak::nullObjectAtom }); }), 2007) << lastMessage;
    EXPECT_NE(lastMessage.find("target"), std::string::npos) << lastMessage;
    // Both arguments are null, yet only the clipboard is complained of, which agrees with the
    // accepted call above where the initiator was null too.
    EXPECT_EQ(errorOf([&] { call(manager(), "doDrag", { pondrak::nullObjectAtom, pondrak::nullObjectAtom }); }), 2007)
        << lastMessage;
    EXPECT_NE(lastMessage.find("clipboard"), std::string::npos) << lastMessage;
}

// The subscription's styles keep only "alert", "sound" and "badge", in the order given, in a new
// list; null reads back as an empty list, not null.
TEST_F(SmallValues, NotificationStylesKeepTheKnownOnes)
{
    EXPECT_EQ(errorOf([&] {
        Atom options = construct("glimt.notifications.RemoteNotifierSubscribeOptions");
        // Before the first assignment the property is null. After null has been assigned it is an
        // empty list, so the two states can be told apart.
        EXPECT_EQ(get(options, "notificationStyles"), pondrak::nullObjectAtom);
        // The setter takes a vector of strings, so the test builds that type first: typedClass
        // gives the vector class for the element class String, and constructing it with a count of
        // 0 gives an empty vector.
        auto* vectors = static_cast<pondrak::VectorClass*>(core->toplevel()->builtinClass(pondrak::BuiltinClassId::Vector));
        pondrak::ClassClosure* strings = vectors->typedClass(core->toplevel()->builtinClass(pondrak::BuiltinClassId::String));
        Atom vectorArguments[] = { strings->toAtom() };
        pondrak::ScriptObject* given = api::display::objectOfAtom(strings->construct(0, vectorArguments));
        // Index of the next element; writing at the current length makes the vector grow by one.
        uint32_t at = 0;
        for (const char* style : { "badge", "vibrate", "alert", "Sound" })
            given->setUintProperty(at++, text(style));
        set(options, "notificationStyles", given->toAtom());
        Atom kept = get(options, "notificationStyles");
        EXPECT_NE(kept, given->toAtom());
        // Of the four given, "vibrate" is unknown and "Sound" fails on its capital letter. "badge"
        // and "alert" remain and move together, so "alert" goes from index 2 to index 1.
        EXPECT_EQ(number(get(kept, "length")), 2);
        EXPECT_EQ(string(api::display::objectOfAtom(kept)->getUintProperty(0)), "badge");
        EXPECT_EQ(string(api::display::objectOfAtom(kept)->getUintProperty(1)), "alert");
        set(options, "notificationStyles", pondrak::nullObjectAtom);
        Atom empty = get(options, "notificationStyles");
        // Fatal, because the length is read from this list next and null has none.
        ASSERT_NE(empty, pondrak::nullObjectAtom);
        EXPECT_EQ(number(get(empty, "length")), 0);
    }),
        0)
        << lastMessage;
}

// Classes of services this device lacks give its answers: HTMLLoader (an inert Sprite),
// NativeProcess (refuses to start), XMLSignatureValidator (statuses unknown, settings read
// back), RemoteNotifier (the player's styles, nothing subscribed) and the automation classes.
TEST_F(SmallValues, ClassesOfServicesThisDeviceLacksGiveItsAnswers)
{
    // Looks a class up for its static members; construct is for instances. It needs a script entry
    // around it.
    auto definition = [&](const char* name) {
        return PlayerToplevel(*core).getDefinition(core->systemDomainEnv(), core->internStringLatin1(name), 1065);
    };
    // The text belongs to the globals and not to this test's objects, so it is set to a known
    // value before the table below reads it.
    core->corePlayer().globals().setTestAutomationConfiguration("");
    EXPECT_EQ(errorOf([&] {
        // Values are compared after conversion to strings, so one table can hold booleans,
        // numbers, lists and null, which reads "null". The class name is left null in the second
        // table, where the object is already at hand.
        struct Read {
            const char* cls;
            const char* property;
            const char* value;
        };
        const Read statics[] = {
            { "glimt.html.HTMLLoader", "isSupported", "false" },
            { "glimt.html.HTMLLoader", "pdfCapability", "3201" },
            { "glimt.html.HTMLLoader", "zktCapability", "3221" },
            { "glimt.desktop.NativeProcess", "isSupported", "false" },
            { "glimt.security.XMLSignatureValidator", "isSupported", "false" },
            { "glimt.notifications.RemoteNotifier", "supportedNotificationStyles", "alert,sound,badge" },
            { "glimt.automation.Configuration", "testAutomationConfiguration", "" },
            { "glimt.automation.Configuration", "deviceConfiguration", "null" },
        };
        for (const Read& read : statics)
            EXPECT_EQ(string(get(definition(read.cls), read.property)), read.value) << read.cls << "." << read.property;
        set(definition("glimt.automation.Configuration"), "deviceConfiguration", text("phone"));
        // The assignment is accepted without an error, but the property still reads null.
        EXPECT_EQ(string(get(definition("glimt.automation.Configuration"), "deviceConfiguration")), "null");

        // The loader can be placed; its size reads 0 whatever is set, and it loads nothing.
        Atom loader = construct("glimt.html.HTMLLoader");
        Atom holder = construct("glimt.display.Sprite");
        // Adding the loader to a sprite needs a real display object, which is why the class cannot
        // be a plain record; its parent is checked further down.
        call(holder, "addChild", { loader });
        set(loader, "width", core->doubleToAtom(100));
        set(loader, "userAgent", text("agent"));
        set(loader, "manageCookies", pondrak::trueAtom);
        // Loading null is accepted as well. That "loaded" stays false and "location" null
        // afterwards shows that neither call has begun anything.
        call(loader, "load", { pondrak::nullObjectAtom });
        call(loader, "loadString", { text("<p>page</p>") });
        const Read reads[] = { { nullptr, "width", "0" }, { nullptr, "height", "0" }, { nullptr, "userAgent", "null" },
            { nullptr, "manageCookies", "false" }, { nullptr, "loaded", "false" }, { nullptr, "historyLength", "0" },
            { nullptr, "location", "null" }, { nullptr, "window", "null" }, { nullptr, "htmlHost", "null" } };
        for (const Read& read : reads)
            EXPECT_EQ(string(get(loader, read.property)), read.value) << read.property;
        EXPECT_EQ(get(loader, "parent"), holder);
        EXPECT_EQ(call(definition("glimt.html.HTMLLoader"), "createRootWindow"), pondrak::nullObjectAtom);
        EXPECT_EQ(call(loader, "getHistoryAt", { core->intToAtom(0) }), pondrak::nullObjectAtom);

        // A process never runs; its startup information keeps nothing.
        Atom process = construct("glimt.desktop.NativeProcess");
        EXPECT_FALSE(boolean(get(process, "running")));
        EXPECT_EQ(get(process, "standardOutput"), pondrak::nullObjectAtom);
        // Neither exit nor closeInput needs a running process: both return without an error.
        call(process, "exit", { pondrak::trueAtom });
        call(process, "closeInput");
        Atom info = construct("glimt.desktop.NativeProcessStartupInfo");
        set(info, "executable", construct("glimt.filesystem.File"));
        // A File was assigned, so null shows that the value was dropped and not merely left unset.
        EXPECT_EQ(get(info, "executable"), pondrak::nullObjectAtom);

        // The validator's settings read back; its statuses stay unknown after a verify.
        Atom validator = construct("glimt.security.XMLSignatureValidator");
        EXPECT_FALSE(boolean(get(validator, "useSystemTrustStore")));
        EXPECT_EQ(string(get(validator, "revocationCheckSetting")), "null");
        set(validator, "useSystemTrustStore", pondrak::trueAtom);
        set(validator, "revocationCheckSetting", text("never"));
        // Verifying null raises no error and changes none of the settings made before it.
        call(validator, "verify", { pondrak::nullObjectAtom });
        EXPECT_TRUE(boolean(get(validator, "useSystemTrustStore")));
        EXPECT_EQ(string(get(validator, "revocationCheckSetting")), "never");
        for (const char* status : { "validityStatus", "identityStatus", "digestStatus", "referencesStatus" })
            EXPECT_EQ(string(get(validator, status)), "unknown") << status;
        EXPECT_EQ(string(get(validator, "signerCN")), "null");

        // Subscriptions are accepted; the styles are one list.
        Atom notifier = construct("glimt.notifications.RemoteNotifier");
        call(notifier, "subscribe", { construct("glimt.notifications.RemoteNotifierSubscribeOptions") });
        call(notifier, "unsubscribe");
        Atom notifierClass = definition("glimt.notifications.RemoteNotifier");
        // Two reads must give the same object. A getter that built a new list each time would pass
        // the value check in the table above and fail here.
        EXPECT_EQ(get(notifierClass, "supportedNotificationStyles"), get(notifierClass, "supportedNotificationStyles"));

        // Captures and generated actions are accepted and do nothing.
        Atom capture = construct("glimt.automation.StageCapture");
        set(capture, "capturePTS", core->doubleToAtom(5));
        set(capture, "fileNameBase", text("frame"));
        call(capture, "capture", { text("full") });
        call(capture, "cancel");
        // The values 5 and "frame" were assigned before the capture, yet the properties read 0 and
        // null: the setters keep nothing.
        EXPECT_EQ(number(get(capture, "capturePTS")), 0);
        EXPECT_EQ(string(get(capture, "fileNameBase")), "null");
        EXPECT_EQ(call(capture, "captureBitmapData"), pondrak::nullObjectAtom);
        call(construct("glimt.automation.ActionGenerator"), "generateActions", { pondrak::nullObjectAtom });
    }),
        0)
        << lastMessage;

    // Starting refuses the same way whatever it is given.
    for (bool filled : { false, true }) {
        // Null and a real startup record both give 3219, so the refusal comes before the argument
        // is examined. With null an argument error could otherwise be expected.
        EXPECT_EQ(errorOf([&] {
            Atom info = filled ? construct("glimt.desktop.NativeProcessStartupInfo") : pondrak::nullObjectAtom;
            call(construct("glimt.desktop.NativeProcess"), "start", { info });
        }),
            3219);
        EXPECT_NE(lastMessage.find("Not supported in current profile."), std::string::npos) << lastMessage;
    }

    // The process's automation text, as the harness gave it.
    core->corePlayer().globals().setTestAutomationConfiguration("suite=lab");
    // The class was already read in the first entry, so the new text shows that the property takes
    // the present value on each read and keeps no earlier one.
    EXPECT_EQ(errorOf([&] {
        EXPECT_EQ(string(get(definition("glimt.automation.Configuration"), "testAutomationConfiguration")), "suite=lab");
    }),
        0);
    // Put back so that the text does not reach whatever uses the same globals next.
    core->corePlayer().globals().setTestAutomationConfiguration("");
}

} // namespace
} // namespace player::testing

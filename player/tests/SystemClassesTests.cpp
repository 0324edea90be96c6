/*
 * Checks classes and package functions that a movie's script sees by reading them through the
 * running player core, as script would. Objects come either from an ApiClass value or from a
 * qualified name that the fixture looks up in the system domain; their properties are then turned
 * into C++ numbers, strings or booleans and compared. Each test runs its script work inside
 * errorOf and expects 0 from it, so an error raised on the way fails the test even when the
 * comparisons before it passed. Tables of cases carry the expected values, and order matters where
 * a step changes what a later read gives, such as opening a movie or registering an alias.
 */
#include "api/display/EventSystem.h"
#include "movie/ScriptPlayer.h"
#include "player/script/PlayerToplevel.h"
#include "player/tests/RootMovieTest.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/Toplevel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace player::testing {
namespace {

using api::display::ApiClass;
using pondrak::Atom;

// Adds access by name to the base fixture, for library classes and functions that the tests don't
// reach through an ApiClass value. Lookup, call and construction all go through definition(), so a
// name is resolved the same way in each of them.
class PlayerSystemClasses : public RootMovieTest {
protected:
    // A class or package function of the library by its qualified name.
    Atom definition(const char* name)
    {
        // The name is written with dots throughout, package first, as in "glimt.utils.Endian". It
        // is interned byte for byte as Latin-1, so keep names to that character set.
        return PlayerToplevel(*core).getDefinition(core->systemDomainEnv(), core->internStringLatin1(name), 1065);
    }
    // Resolves a package function and runs it with the listed values. The result is the raw atom,
    // which the caller converts with string(), number() or boolean().
    Atom callFunction(const char* name, std::initializer_list<Atom> list)
    {
        // A package function is called on no object, so null stands in the receiver's place. The
        // pack is a local because its values must outlive the call below.
        Arguments argv = arguments(pondrak::nullObjectAtom, list);
        return core->toplevel()->callFunction(definition(name), argv.count, argv.values);
    }
    // Makes an instance as script's "new" would, from a class found by name. With the list left
    // out, the constructor gets no arguments and the object shows its defaults.
    Atom construct(const char* name, std::initializer_list<Atom> list = {})
    {
        // Here the class itself takes the receiver's place, unlike callFunction, which passes
        // null. The name is looked up again on the next line to get the object whose construct
        // runs.
        Arguments argv = arguments(definition(name), list);
        return api::display::objectOfAtom(definition(name))->construct(argv.count, argv.values);
    }
};

// Pan keeps each side to itself: sqrt(1 - p) on the left, sqrt(1 + p) on the right, read back
// as 1 - leftToLeft squared; any cross term makes it read 0. Nothing is clamped.
TEST_F(PlayerSystemClasses, SoundTransformPanMath)
{
    // One pan setting with the two side gains expected from it. The last field is the pan expected
    // on reading back, kept apart because rounding or a NaN can make it differ from the value
    // passed in.
    struct Case {
        double pan;
        double leftToLeft;
        double rightToRight;
        double read;
    };
    // Expected values carry floating-point rounding on purpose. For pan -1 the left gain is
    // sqrt(2), whose square is 2.0000000000000004 in doubles, so pan reads -1.0000000000000004.
    // For 0.5 the expression repeats the same arithmetic instead of stating 0.5. For 2 the left
    // side is sqrt(-1), a NaN that carries over into the pan, while the right side is still
    // sqrt(3).
    const Case cases[] = {
        { 0, 1, 1, 0 },
        { 1, 0, std::sqrt(2.0), 1 },
        { -1, std::sqrt(2.0), 0, -1.0000000000000004 },
        { 0.5, std::sqrt(0.5), std::sqrt(1.5), 1 - std::sqrt(0.5) * std::sqrt(0.5) },
        { 2, NAN, std::sqrt(3.0), NAN },
    };
    // errorOf runs the body and has to give 0. The message streamed after it is evaluated on a
    // mismatch, once the body has run, so it can show what that run left in lastMessage.
    EXPECT_EQ(errorOf([&] {
        // Without arguments the transform has full volume and a centred pan.
        Atom made = make(ApiClass::SoundTransform, {});
        EXPECT_EQ(number(get(made, "volume")), 1);
        EXPECT_EQ(number(get(made, "pan")), 0);
        for (const Case& c : cases) {
            // The volume is 0.5 rather than the default 1 so that a mix-up would show: the
            // expected gains contain no factor of 0.5, so at pan 0 leftToLeft must still be 1.
            Atom transform = make(ApiClass::SoundTransform, { core->doubleToAtom(0.5), core->doubleToAtom(c.pan) });
            EXPECT_EQ(number(get(transform, "volume")), 0.5);
            // Exact comparison without tolerance, except that two NaNs count as equal. Plain == is
            // false for NaN against NaN, so the row with pan 2 could not pass without this.
            auto same = [](double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; };
            EXPECT_TRUE(same(number(get(transform, "leftToLeft")), c.leftToLeft)) << c.pan;
            EXPECT_TRUE(same(number(get(transform, "rightToRight")), c.rightToRight)) << c.pan;
            // Setting pan leaves nothing crossing from left to right, even in the row whose left
            // gain is NaN.
            EXPECT_EQ(number(get(transform, "leftToRight")), 0) << c.pan;
            EXPECT_TRUE(same(number(get(transform, "pan")), c.read)) << c.pan << " read " << number(get(transform, "pan"));
            set(transform, "leftToRight", core->doubleToAtom(0.25));
            // A single nonzero cross term is enough: the row that read 1 a moment ago now reads 0,
            // and so does the one that read NaN. This has to come last, since it alters the
            // transform the checks above rely on.
            EXPECT_EQ(number(get(transform, "pan")), 0) << c.pan;
        }
    }),
        0)
        << lastMessage;
}

// totalMemory is totalMemoryNumber as a uint (held at the largest uint from 4 GiB on, which
// api/system's table shows).
TEST_F(PlayerSystemClasses, TotalMemoryReadsTheHeapAsAUint)
{
    EXPECT_EQ(errorOf([&] {
        // Both properties are read from the class itself, so its object is turned into an atom and
        // no instance is made.
        Atom system = core->events().apiClass(ApiClass::System)->toAtom();
        double bytes = number(get(system, "totalMemoryNumber"));
        // An ASSERT that fails returns from the lambda and not from the test, so the comparison
        // with 0 outside still runs.
        ASSERT_GT(bytes, 0);
        // 4294967295 is 2^32 - 1, the largest uint. Staying below it keeps this test on the range
        // where both properties must agree exactly.
        ASSERT_LT(bytes, 4294967295.0);
        // The total is read a second time here, so equality also relies on it not changing between
        // the two reads.
        EXPECT_EQ(number(get(system, "totalMemory")), bytes);
    }),
        0)
        << lastMessage;
}

// A LoaderContext made without arguments: no policy file, no domains, decoding on demand, code
// imported except by application code; a SoundLoaderContext buffers 1000 ms and reads no policy
// file.
TEST_F(PlayerSystemClasses, LoaderContextDefaultsFollowTheSandbox)
{
    // A movie address and the code import default expected for a context made while that movie is
    // open.
    struct Case {
        const char* url;
        bool allowCodeImport;
    };
    const Case cases[] = {
        { "http://remote.example/movie.zkt", true },
        { "app:/Laboratory.zkt", false },
    };
    for (const Case& c : cases) {
        // The movie has to be open before the context is constructed, because the default of
        // allowCodeImport depends on where the movie came from: true for the http address, false
        // for the app: one.
        openMovie(c.url);
        EXPECT_EQ(errorOf([&] {
            Atom context = construct("glimt.system.LoaderContext");
            EXPECT_FALSE(boolean(get(context, "checkPolicyFile")));
            // Compares the atoms themselves, so the property must hold null and not something that
            // merely converts to it.
            EXPECT_EQ(get(context, "applicationDomain"), pondrak::nullObjectAtom);
            EXPECT_EQ(get(context, "parameters"), pondrak::nullObjectAtom);
            EXPECT_EQ(string(get(context, "imageDecodingPolicy")), "onDemand");
            EXPECT_EQ(boolean(get(context, "allowCodeImport")), c.allowCodeImport) << c.url;
            // Checked under both addresses with the same expected values: unlike allowCodeImport,
            // these defaults don't vary with the movie.
            Atom sound = construct("glimt.media.SoundLoaderContext");
            EXPECT_EQ(number(get(sound, "bufferTime")), 1000);
            EXPECT_FALSE(boolean(get(sound, "checkPolicyFile")));
        }),
            0)
            << lastMessage;
    }
}

// The package functions of glimt.utils give the core's answers; describeType adds the alias a
// class was registered under.
TEST_F(PlayerSystemClasses, DescribeTypeCarriesTheClassAlias)
{
    EXPECT_EQ(errorOf([&] {
        // One instance serves the whole test, so the two descriptions below differ through the
        // alias and not through the object.
        Atom clipboard = make(ApiClass::Clipboard, {});
        // The function accepts an instance and answers with its class. The answer puts "::"
        // between package and class, whereas definition() takes a dot there.
        EXPECT_EQ(string(callFunction("glimt.utils.getQualifiedClassName", { clipboard })), "glimt.desktop::Clipboard");
        // Object sits in no package, so its name comes back without a "::" prefix.
        EXPECT_EQ(string(callFunction("glimt.utils.getQualifiedSuperclassName", { clipboard })), "Object");
        // An element with children reads as its XML text.
        std::string plain = string(callFunction("glimt.utils.describeType", { clipboard }));
        // Position 0 means the text begins with the type element, with name as its first
        // attribute. The output on failure is cut to 200 characters because a full description can
        // be long.
        EXPECT_EQ(plain.find("<type name=\"glimt.desktop::Clipboard\""), 0u) << plain.substr(0, 200);
        // Must run before the registration below, since it shows that a class without an alias
        // gets no attribute at all, not an empty one.
        EXPECT_EQ(plain.find("alias="), std::string::npos) << plain.substr(0, 200);
        // The alias is registered on the class, after the clipboard was made. The existing
        // instance must still pick it up when it is described again.
        core->toplevel()->registerClassAlias(core->internStringLatin1("lab.Clip"), core->events().apiClass(ApiClass::Clipboard));
        std::string aliased = string(callFunction("glimt.utils.describeType", { clipboard }));
        EXPECT_NE(aliased.find("alias=\"lab.Clip\""), std::string::npos) << aliased.substr(0, 200);
        // Endian is a class, found by the same lookup as the functions, and its constants are read
        // from the class without an instance.
        Atom endian = definition("glimt.utils.Endian");
        EXPECT_EQ(string(get(endian, "BIG_ENDIAN")), "bigEndian");
        EXPECT_EQ(string(get(endian, "LITTLE_ENDIAN")), "littleEndian");
    }),
        0)
        << lastMessage;
}

// The constant classes hold their values in their static constants; the numbers of the HTML
// capabilities are ints.
TEST_F(PlayerSystemClasses, ConstantClassesHoldTheirValues)
{
    // The expected value is kept as text for every row, numbers included, so that one table can
    // serve both kinds of constant.
    struct Case {
        const char* className;
        const char* constant;
        const char* value;
    };
    // Values can't be derived from the constant names, so each is spelled out and compared with
    // case: FILE_PATHACCESS gives filePathAccess, DARK_COLOR gives dark, PCMA gives pcma, and the
    // IMEConversionMode values repeat their names in capitals. Values may also repeat within a
    // class: in Trace, METHODS and FILE are both 1, and METHODS_WITH_ARGS and LISTENER are both 2.
    const Case cases[] = {
        { "glimt.system.ImageDecodingPolicy", "ON_DEMAND", "onDemand" },
        { "glimt.system.ImageDecodingPolicy", "ON_LOAD", "onLoad" },
        { "glimt.system.ApplicationInstallerMode", "INSTALL_ONLY", "install_only" },
        { "glimt.system.ApplicationInstallerMode", "SHORTCUTS_ONLY", "shortcuts_only" },
        { "glimt.system.ApplicationInstallerMode", "INSTALL_WITH_SHORTCUTS", "install_with_shortcuts" },
        { "glimt.system.SecurityPrivilege", "FILE", "file" },
        { "glimt.system.SecurityPrivilege", "FILE_READ", "fileRead" },
        { "glimt.system.SecurityPrivilege", "FILE_WRITE", "fileWrite" },
        { "glimt.system.SecurityPrivilege", "FILE_APPSTORE", "fileAppstore" },
        { "glimt.system.SecurityPrivilege", "FILE_PATHACCESS", "filePathAccess" },
        { "glimt.system.SecurityPrivilege", "FILE_TEMP", "fileTemp" },
        { "glimt.system.SecurityPrivilege", "FILE_WRITE_RESOURCE", "fileWriteResource" },
        { "glimt.system.SecurityPrivilege", "HTTP_ALL", "httpAll" },
        { "glimt.system.SecurityPrivilege", "HTML", "html" },
        { "glimt.system.SecurityPrivilege", "WINDOW", "window" },
        { "glimt.system.SecurityPrivilege", "SCREEN", "screen" },
        { "glimt.system.SecurityPanel", "DEFAULT", "default" },
        { "glimt.system.SecurityPanel", "PRIVACY", "privacy" },
        { "glimt.system.SecurityPanel", "LOCAL_STORAGE", "localStorage" },
        { "glimt.system.SecurityPanel", "MICROPHONE", "microphone" },
        { "glimt.system.SecurityPanel", "CAMERA", "camera" },
        { "glimt.system.SecurityPanel", "DISPLAY", "display" },
        { "glimt.system.SecurityPanel", "SETTINGS_MANAGER", "settingsManager" },
        { "glimt.system.TouchscreenType", "FINGER", "finger" },
        { "glimt.system.TouchscreenType", "STYLUS", "stylus" },
        { "glimt.system.TouchscreenType", "NONE", "none" },
        { "glimt.system.IMEConversionMode", "ALPHANUMERIC_FULL", "ALPHANUMERIC_FULL" },
        { "glimt.system.IMEConversionMode", "ALPHANUMERIC_HALF", "ALPHANUMERIC_HALF" },
        { "glimt.system.IMEConversionMode", "CHINESE", "CHINESE" },
        { "glimt.system.IMEConversionMode", "JAPANESE_HIRAGANA", "JAPANESE_HIRAGANA" },
        { "glimt.system.IMEConversionMode", "JAPANESE_KATAKANA_FULL", "JAPANESE_KATAKANA_FULL" },
        { "glimt.system.IMEConversionMode", "JAPANESE_KATAKANA_HALF", "JAPANESE_KATAKANA_HALF" },
        { "glimt.system.IMEConversionMode", "KOREAN", "KOREAN" },
        { "glimt.system.IMEConversionMode", "UNKNOWN", "UNKNOWN" },
        { "glimt.media.AudioDecoder", "DOLBY_DIGITAL", "DolbyDigital" },
        { "glimt.media.AudioDecoder", "DOLBY_DIGITAL_PLUS", "DolbyDigitalPlus" },
        { "glimt.media.AudioDecoder", "DTS", "DTS" },
        { "glimt.media.AudioDecoder", "DTS_EXPRESS", "DTSExpress" },
        { "glimt.media.AudioDecoder", "DTS_HD_HIGH_RESOLUTION_AUDIO", "DTSHDHighResolutionAudio" },
        { "glimt.media.AudioDecoder", "DTS_HD_MASTER_AUDIO", "DTSHDMasterAudio" },
        { "glimt.media.AudioPlaybackMode", "AMBIENT", "ambient" },
        { "glimt.media.AudioPlaybackMode", "MEDIA", "media" },
        { "glimt.media.AudioPlaybackMode", "VOICE", "voice" },
        { "glimt.media.CameraPosition", "FRONT", "front" },
        { "glimt.media.CameraPosition", "BACK", "back" },
        { "glimt.media.CameraPosition", "UNKNOWN", "unknown" },
        { "glimt.media.H264Level", "LEVEL_1", "1" },
        { "glimt.media.H264Level", "LEVEL_1B", "1b" },
        { "glimt.media.H264Level", "LEVEL_1_1", "1.1" },
        { "glimt.media.H264Level", "LEVEL_1_2", "1.2" },
        { "glimt.media.H264Level", "LEVEL_1_3", "1.3" },
        { "glimt.media.H264Level", "LEVEL_2", "2" },
        { "glimt.media.H264Level", "LEVEL_2_1", "2.1" },
        { "glimt.media.H264Level", "LEVEL_2_2", "2.2" },
        { "glimt.media.H264Level", "LEVEL_3", "3" },
        { "glimt.media.H264Level", "LEVEL_3_1", "3.1" },
        { "glimt.media.H264Level", "LEVEL_3_2", "3.2" },
        { "glimt.media.H264Level", "LEVEL_4", "4" },
        { "glimt.media.H264Level", "LEVEL_4_1", "4.1" },
        { "glimt.media.H264Level", "LEVEL_4_2", "4.2" },
        { "glimt.media.H264Level", "LEVEL_5", "5" },
        { "glimt.media.H264Level", "LEVEL_5_1", "5.1" },
        { "glimt.media.H264Profile", "BASELINE", "baseline" },
        { "glimt.media.H264Profile", "MAIN", "main" },
        { "glimt.media.MicrophoneEnhancedMode", "FULL_DUPLEX", "fullDuplex" },
        { "glimt.media.MicrophoneEnhancedMode", "HALF_DUPLEX", "halfDuplex" },
        { "glimt.media.MicrophoneEnhancedMode", "HEADSET", "headset" },
        { "glimt.media.MicrophoneEnhancedMode", "SPEAKER_MUTE", "speakerMute" },
        { "glimt.media.MicrophoneEnhancedMode", "OFF", "off" },
        { "glimt.media.StageVideoAvailability", "AVAILABLE", "available" },
        { "glimt.media.StageVideoAvailability", "UNAVAILABLE", "unavailable" },
        { "glimt.media.StageVideoAvailabilityReason", "NO_ERROR", "noError" },
        { "glimt.media.StageVideoAvailabilityReason", "WMODE_INCOMPATIBLE", "wModeIncompatible" },
        { "glimt.media.StageVideoAvailabilityReason", "USER_DISABLED", "userDisabled" },
        { "glimt.media.StageVideoAvailabilityReason", "DRIVER_TOO_OLD", "driverTooOld" },
        { "glimt.media.StageVideoAvailabilityReason", "UNAVAILABLE", "unavailable" },
        { "glimt.media.VideoStatus", "UNAVAILABLE", "unavailable" },
        { "glimt.media.VideoStatus", "SOFTWARE", "software" },
        { "glimt.media.VideoStatus", "ACCELERATED", "accelerated" },
        { "glimt.media.VideoCodec", "H264AVC", "H264Avc" },
        { "glimt.media.VideoCodec", "SORENSON", "Sorenson" },
        { "glimt.media.VideoCodec", "VP6", "VP6" },
        { "glimt.media.SoundCodec", "NELLYMOSER", "NellyMoser" },
        { "glimt.media.SoundCodec", "SPEEX", "Speex" },
        { "glimt.media.SoundCodec", "PCMA", "pcma" },
        { "glimt.media.SoundCodec", "PCMU", "pcmu" },
        { "glimt.desktop.SystemIdleMode", "NORMAL", "normal" },
        { "glimt.desktop.SystemIdleMode", "KEEP_AWAKE", "keepAwake" },
        { "glimt.desktop.InvokeEventReason", "LOGIN", "login" },
        { "glimt.desktop.InvokeEventReason", "NOTIFICATION", "notification" },
        { "glimt.desktop.InvokeEventReason", "OPEN_URL", "openUrl" },
        { "glimt.desktop.InvokeEventReason", "STANDARD", "standard" },
        { "glimt.desktop.NotificationType", "INFORMATIONAL", "informational" },
        { "glimt.desktop.NotificationType", "CRITICAL", "critical" },
        { "glimt.html.HTMLZKTCapability", "STATUS_OK", "0" },
        { "glimt.html.HTMLZKTCapability", "ERROR_INSTALLED_PLAYER_NOT_FOUND", "3221" },
        { "glimt.html.HTMLZKTCapability", "ERROR_INSTALLED_PLAYER_TOO_OLD", "3222" },
        { "glimt.html.HTMLPDFCapability", "STATUS_OK", "0" },
        { "glimt.html.HTMLPDFCapability", "ERROR_INSTALLED_READER_NOT_FOUND", "3201" },
        { "glimt.html.HTMLPDFCapability", "ERROR_INSTALLED_READER_TOO_OLD", "3202" },
        { "glimt.html.HTMLPDFCapability", "ERROR_PREFERRED_READER_TOO_OLD", "3203" },
        { "glimt.html.HTMLPDFCapability", "ERROR_CANNOT_LOAD_READER", "3204" },
        { "glimt.text.TextFieldAutoSize", "NONE", "none" },
        { "glimt.text.TextFieldAutoSize", "LEFT", "left" },
        { "glimt.text.TextFieldAutoSize", "CENTER", "center" },
        { "glimt.text.TextFieldAutoSize", "RIGHT", "right" },
        { "glimt.text.TextFieldType", "INPUT", "input" },
        { "glimt.text.TextFieldType", "DYNAMIC", "dynamic" },
        { "glimt.text.TextFormatAlign", "LEFT", "left" },
        { "glimt.text.TextFormatAlign", "CENTER", "center" },
        { "glimt.text.TextFormatAlign", "RIGHT", "right" },
        { "glimt.text.TextFormatAlign", "JUSTIFY", "justify" },
        { "glimt.text.TextFormatAlign", "START", "start" },
        { "glimt.text.TextFormatAlign", "END", "end" },
        { "glimt.text.TextFormatDisplay", "INLINE", "inline" },
        { "glimt.text.TextFormatDisplay", "BLOCK", "block" },
        { "glimt.text.TextInteractionMode", "NORMAL", "normal" },
        { "glimt.text.TextInteractionMode", "SELECTION", "selection" },
        { "glimt.text.AntiAliasType", "NORMAL", "normal" },
        { "glimt.text.AntiAliasType", "ADVANCED", "advanced" },
        { "glimt.text.GridFitType", "NONE", "none" },
        { "glimt.text.GridFitType", "PIXEL", "pixel" },
        { "glimt.text.GridFitType", "SUBPIXEL", "subpixel" },
        { "glimt.text.TextColorType", "DARK_COLOR", "dark" },
        { "glimt.text.TextColorType", "LIGHT_COLOR", "light" },
        { "glimt.text.TextDisplayMode", "LCD", "lcd" },
        { "glimt.text.TextDisplayMode", "CRT", "crt" },
        { "glimt.text.TextDisplayMode", "DEFAULT", "default" },
        { "glimt.text.FontStyle", "REGULAR", "regular" },
        { "glimt.text.FontStyle", "BOLD", "bold" },
        { "glimt.text.FontStyle", "ITALIC", "italic" },
        { "glimt.text.FontStyle", "BOLD_ITALIC", "boldItalic" },
        { "glimt.text.FontType", "EMBEDDED", "embedded" },
        { "glimt.text.FontType", "EMBEDDED_CFF", "embeddedCFF" },
        { "glimt.text.FontType", "DEVICE", "device" },
        { "glimt.desktop.NativeDragActions", "COPY", "copy" },
        { "glimt.desktop.NativeDragActions", "MOVE", "move" },
        { "glimt.desktop.NativeDragActions", "LINK", "link" },
        { "glimt.desktop.NativeDragActions", "NONE", "none" },
        { "glimt.trace.Trace", "OFF", "0" },
        { "glimt.trace.Trace", "METHODS", "1" },
        { "glimt.trace.Trace", "METHODS_WITH_ARGS", "2" },
        { "glimt.trace.Trace", "METHODS_AND_LINES", "3" },
        { "glimt.trace.Trace", "METHODS_AND_LINES_WITH_ARGS", "4" },
        { "glimt.trace.Trace", "FILE", "1" },
        { "glimt.trace.Trace", "LISTENER", "2" },
    };
    // A wrong value is reported with its class and constant and the loop goes on, so one run lists
    // every mismatch. An error raised by a lookup would instead surface as a nonzero result of
    // errorOf.
    EXPECT_EQ(errorOf([&] {
        for (const Case& c : cases)
            EXPECT_EQ(string(get(definition(c.className), c.constant)), c.value) << c.className << "." << c.constant;
        // The table compares text, so an int 3204 and a string "3204" would both pass there.
        // Looking at the kind of the atom tells them apart.
        Atom capability = definition("glimt.html.HTMLPDFCapability");
        // The cast gives both sides the same unsigned type for the comparison.
        EXPECT_EQ(pondrak::atomKind(get(capability, "ERROR_CANNOT_LOAD_READER")), uintptr_t(pondrak::kIntptrType));
        // A class that holds just constants can still be constructed. The result is dropped; what
        // counts is that errorOf still gives 0.
        construct("glimt.media.H264Level");
    }),
        0)
        << lastMessage;
}

} // namespace
} // namespace player::testing

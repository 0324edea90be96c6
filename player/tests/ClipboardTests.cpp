#include "api/display/EventSystem.h"
#include "api/system/GeneralClipboardText.h"
#include "tests/support/PrivateDisplay.h"
#include "movie/ScriptPlayer.h"
#include "platform/window/FramePresenter.h"
#include "player/library/desktop/ClipboardObjects.h"
#include "player/script/PlayerToplevel.h"
#include "player/tests/RootMovieTest.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/Toplevel.h"
#include "vm/library/Array/ArrayNatives.h"
#include "vm/library/ByteArray/ByteArrayNatives.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// SDL's window system connection keeps a D-Bus connection for the rest of the process.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libdbus-1.so\n";
}

namespace player::testing {
namespace {

using api::display::ApiClass;
using pondrak::Atom;

class PlayerClipboards : public RootMovieTest {
protected:
    Atom newClipboard() { return make(ApiClass::Clipboard, {}); }
    Atom generalClipboard() { return get(core->events().apiClass(ApiClass::Clipboard)->toAtom(), "generalClipboard"); }
    ClipboardObject* native(Atom clipboard) { return static_cast<ClipboardObject*>(api::display::objectOfAtom(clipboard)); }
    Atom bytesOf(const char* text)
    {
        auto* bytes = static_cast<pondrak::ByteArrayObject*>(
            core->toplevel()->builtinClass(pondrak::BuiltinClassId::ByteArray)->constructObject());
        bytes->writeUTFBytes(core->internStringLatin1(text));
        return bytes->toAtom();
    }
    std::string bytesText(Atom value)
    {
        auto* bytes = dynamic_cast<pondrak::ByteArrayObject*>(api::display::objectOfAtom(value));
        if (!bytes)
            return "not bytes";
        bytes->set_position(0);
        return string(bytes->readUTFBytes(bytes->get_length())->toAtom());
    }
    Atom array(std::initializer_list<Atom> values)
    {
        auto* made = static_cast<pondrak::ArrayClass*>(core->toplevel()->builtinClass(pondrak::BuiltinClassId::Array))->newArray(0);
        for (Atom value : values)
            made->append(value);
        return made->toAtom();
    }
    Atom plainObject(const char* property, Atom value)
    {
        Atom object = core->toplevel()->builtinClass(pondrak::BuiltinClassId::Object)->constructObject()->toAtom();
        set(object, property, value);
        return object;
    }
};

// A clipboard a script made holds each standard format by its type, refuses system formats
// outside the table, and lists, tests and clears what it holds.
TEST_F(PlayerClipboards, APrivateClipboardHoldsTheStandardFormats)
{
    EXPECT_EQ(errorOf([&] {
        Atom clipboard = newClipboard();
        struct Case {
            const char* format;
            Atom data;
        };
        const Case cases[] = {
            { "qor:text", text("caf\xc3\xa9 text") },
            { "qor:html", text("<b>bold</b>") },
            { "qor:url", text("http://example.com/") },
        };
        for (const Case& c : cases) {
            EXPECT_TRUE(boolean(call(clipboard, "setData", { text(c.format), c.data }))) << c.format;
            EXPECT_EQ(string(call(clipboard, "getData", { text(c.format) })), string(c.data));
        }
        Atom rtf = bytesOf("{\\rtf1 x}");
        EXPECT_TRUE(boolean(call(clipboard, "setData", { text("qor:rtf"), rtf })));
        // The clipboard keeps its own copy: the script's array may change afterwards.
        static_cast<pondrak::ByteArrayObject*>(api::display::objectOfAtom(rtf))->writeUTFBytes(core->internStringLatin1("more"));
        EXPECT_EQ(bytesText(call(clipboard, "getData", { text("qor:rtf") })), "{\\rtf1 x}");
        for (const char* refused : { "qor:unknown", "glimt:text" }) {
            EXPECT_FALSE(boolean(call(clipboard, "setData", { text(refused), text("x") }))) << refused;
            EXPECT_FALSE(boolean(call(clipboard, "hasFormat", { text(refused) }))) << refused;
        }
        EXPECT_EQ(string(get(clipboard, "formats")), "qor:text,qor:html,qor:url,qor:rtf");
        call(clipboard, "clearData", { text("qor:html") });
        EXPECT_FALSE(boolean(call(clipboard, "hasFormat", { text("qor:html") })));
        EXPECT_TRUE(boolean(call(clipboard, "hasFormat", { text("qor:text") })));
        call(clipboard, "clear");
        EXPECT_EQ(string(get(clipboard, "formats")), "");
        // An empty text is no text: the lookup goes on to the (absent) stored objects.
        call(clipboard, "setData", { text("qor:text"), text("") });
        EXPECT_EQ(call(clipboard, "getData", { text("qor:text") }), pondrak::nullObjectAtom);
    }),
        0)
        << lastMessage;
}

// A script's own format holds the object itself and, when serializable, its serialised copy;
// the transfer mode chooses between them.
TEST_F(PlayerClipboards, AScriptsOwnFormatHoldsTheObjectAndItsCopy)
{
    EXPECT_EQ(errorOf([&] {
        Atom clipboard = newClipboard();
        Atom object = plainObject("name", text("beaker"));
        EXPECT_TRUE(boolean(call(clipboard, "setData", { text("lab:item"), object })));
        EXPECT_EQ(string(get(clipboard, "formats")), "qor:reference:lab:item,qor:serialization:lab:item");
        struct Case {
            const char* mode;
            bool original;
        };
        const Case cases[] = {
            { "originalPreferred", true },
            { "originalOnly", true },
            { "clonePreferred", false },
            { "cloneOnly", false },
        };
        for (const Case& c : cases) {
            Atom read = call(clipboard, "getData", { text("lab:item"), text(c.mode) });
            EXPECT_EQ(read == object, c.original) << c.mode;
            EXPECT_EQ(string(get(read, "name")), "beaker") << c.mode;
        }
        // Without a serialisation only the original is there.
        Atom other = newClipboard();
        call(other, "setData", { text("lab:item"), object, pondrak::falseAtom });
        EXPECT_EQ(string(get(other, "formats")), "qor:reference:lab:item");
        EXPECT_EQ(call(other, "getData", { text("lab:item"), text("cloneOnly") }), pondrak::nullObjectAtom);
        EXPECT_EQ(call(other, "getData", { text("lab:item"), text("clonePreferred") }), object);
    }),
        0)
        << lastMessage;
}

TEST_F(PlayerClipboards, BadArgumentsGetTheirErrors)
{
    Atom clipboard = pondrak::nullObjectAtom;
    ASSERT_EQ(errorOf([&] {
        clipboard = newClipboard();
        native(clipboard)->initialise(true, 10);
        call(clipboard, "setData", { text("qor:text"), text("kept") });
    }),
        0);
    struct Case {
        const char* name;
        std::function<void()> work;
        int32_t error;
        const char* message;
    };
    const Case cases[] = {
        { "null format", [&] { call(clipboard, "setData", { pondrak::nullObjectAtom, text("x") }); }, 2007, "format" },
        { "null data", [&] { call(clipboard, "setData", { text("qor:text"), pondrak::nullObjectAtom }); }, 2007, "data" },
        { "null handler", [&] { call(clipboard, "setDataHandler", { text("mine"), pondrak::nullObjectAtom }); }, 2007, "handler" },
        { "rich text of another type", [&] { call(clipboard, "setData", { text("qor:rtf"), text("x") }); }, 1034, nullptr },
        { "a file list of strings", [&] { call(clipboard, "setData", { text("qor:file list"), array({ text("/tmp/x") }) }); }, -1,
            "Data for file list format must be an array of Files" },
        { "a file promise that is none", [&] { call(clipboard, "setData", { text("qor:file promise list"), array({ text("x") }) }); },
            -1, "Data for file promise list format must be an array of IFilePromises" },
        { "an unknown transfer mode", [&] { call(clipboard, "getData", { text("mine"), text("copy") }); }, -1,
            "Illegal value for transferMode: copy" },
    };
    for (const Case& c : cases) {
        int32_t error = errorOf(c.work);
        EXPECT_EQ(error, c.error) << c.name << ": " << lastMessage;
        if (c.message)
            EXPECT_NE(lastMessage.find(c.message), std::string::npos) << c.name << ": " << lastMessage;
    }
    // A failed store left the clipboard as it was; a standard format with data answers without
    // looking at the transfer mode.
    EXPECT_EQ(errorOf([&] {
        EXPECT_EQ(string(get(clipboard, "formats")), "qor:text");
        EXPECT_EQ(string(call(clipboard, "getData", { text("qor:text"), text("copy") })), "kept");
    }),
        0)
        << lastMessage;
    // Content before version 10 gets false for a null format instead of an error.
    EXPECT_EQ(errorOf([&] {
        native(clipboard)->initialise(true, 9);
        EXPECT_FALSE(boolean(call(clipboard, "setData", { pondrak::nullObjectAtom, text("x") })));
    }),
        0)
        << lastMessage;
}

// A handler makes its data only when the data is asked for, once; for a script's own format it
// stands for both the object and its copy. (The handlers are methods bound to byte arrays:
// readByte answers the next byte, so its answer tells how often it ran; toString the text.)
TEST_F(PlayerClipboards, HandlersMakeTheirDataWhenAskedFor)
{
    EXPECT_EQ(errorOf([&] {
        Atom clipboard = newClipboard();
        Atom bytes = bytesOf("AB");
        auto handlerRuns = [&] { return number(get(bytes, "position")); };
        Atom readByte = get(bytes, "readByte");
        set(bytes, "position", core->intToAtom(0));
        EXPECT_TRUE(boolean(call(clipboard, "setDataHandler", { text("lab:count"), readByte })));
        EXPECT_EQ(handlerRuns(), 0);
        EXPECT_EQ(string(get(clipboard, "formats")), "qor:reference:lab:count,qor:serialization:lab:count");
        EXPECT_TRUE(boolean(call(clipboard, "hasFormat", { text("qor:reference:lab:count") })));
        EXPECT_EQ(number(call(clipboard, "getData", { text("lab:count") })), 'A');
        EXPECT_EQ(number(call(clipboard, "getData", { text("lab:count"), text("cloneOnly") })), 'A');
        EXPECT_EQ(handlerRuns(), 1);

        Atom once = newClipboard();
        EXPECT_TRUE(boolean(call(once, "setDataHandler", { text("lab:count"), readByte, pondrak::falseAtom })));
        EXPECT_EQ(string(get(once, "formats")), "qor:reference:lab:count");
        EXPECT_EQ(call(once, "getData", { text("lab:count"), text("cloneOnly") }), pondrak::nullObjectAtom);
        EXPECT_EQ(handlerRuns(), 1);
        EXPECT_EQ(number(call(once, "getData", { text("lab:count") })), 'B');

        Atom words = bytesOf("made late");
        EXPECT_TRUE(boolean(call(clipboard, "setDataHandler", { text("qor:text"), get(words, "toString") })));
        EXPECT_EQ(string(call(clipboard, "getData", { text("qor:text") })), "made late");
        EXPECT_FALSE(boolean(call(clipboard, "setDataHandler", { text("qor:unknown"), readByte })));
    }),
        0)
        << lastMessage;
}

// The general clipboard is one object. Code without a security context may neither read nor
// write it; remote content may do neither outside a paste or a user action; application
// content may do both at any time.
TEST_F(PlayerClipboards, TheGeneralClipboardAnswersToTheCallersSandbox)
{
    struct Case {
        const char* url;
        int32_t readError;
        int32_t writeError;
    };
    const Case cases[] = {
        { nullptr, 2000, 2000 },
        { "http://remote.example/movie.zkt", 2179, 2191 },
        { "app:/Laboratory.zkt", 0, 0 },
    };
    for (const Case& c : cases) {
        if (c.url)
            openMovie(c.url);
        Atom clipboard = pondrak::nullObjectAtom;
        ASSERT_EQ(errorOf([&] {
            clipboard = generalClipboard();
            EXPECT_EQ(clipboard, generalClipboard());
            EXPECT_FALSE(boolean(get(clipboard, "supportsFilePromise")));
            EXPECT_FALSE(boolean(call(clipboard, "setData", { text("qor:file promise list"), array({}) })));
        }),
            0)
            << lastMessage;
        EXPECT_EQ(errorOf([&] { call(clipboard, "setData", { text("qor:text"), text("from the script") }); }), c.writeError)
            << (c.url ? c.url : "no movie") << ": " << lastMessage;
        EXPECT_EQ(errorOf([&] { call(clipboard, "getData", { text("qor:text") }); }), c.readError)
            << (c.url ? c.url : "no movie") << ": " << lastMessage;
        // A clipboard of the script's own is open to any code.
        EXPECT_EQ(errorOf([&] {
            Atom mine = newClipboard();
            call(mine, "setData", { text("qor:text"), text("mine") });
            EXPECT_EQ(string(call(mine, "getData", { text("qor:text") })), "mine");
        }),
            0)
            << lastMessage;
    }
    ASSERT_EQ(errorOf([&] { EXPECT_EQ(string(call(generalClipboard(), "getData", { text("qor:text") })), "from the script"); }), 0)
        << lastMessage;
}

// What xclip reads of the desktop's clipboard. The window's events are pumped meanwhile: the
// window system asks this process for the text it holds.
std::string readWithXclip(platform::window::WindowPresenter& window)
{
    int fds[2];
    if (pipe(fds) != 0)
        return "no pipe";
    pid_t child = fork();
    if (child == 0) {
        dup2(fds[1], 1);
        close(fds[0]);
        close(fds[1]);
        execlp("xclip", "xclip", "-selection", "clipboard", "-o", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    fcntl(fds[0], F_SETFL, O_NONBLOCK);
    std::string read;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        window.pumpEvents();
        char buffer[256];
        ssize_t count = ::read(fds[0], buffer, sizeof buffer);
        if (count > 0) {
            read.append(buffer, size_t(count));
            continue;
        }
        if (count == 0)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    close(fds[0]);
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    return read;
}

// xclip takes the clipboard with the text and keeps serving it from the background.
bool writeWithXclip(const std::string& text)
{
    FILE* pipe = popen("xclip -selection clipboard -i >/dev/null 2>&1", "w");
    if (!pipe)
        return false;
    std::fwrite(text.data(), 1, text.size(), pipe);
    return pclose(pipe) == 0;
}

// The general clipboard is the desktop's while a display is open: text a script writes is
// what another application (xclip) reads, and what xclip writes is what the script reads.
TEST_F(PlayerClipboards, TheGeneralClipboardIsTheDesktops)
{
    GLIMT_REQUIRE_DISPLAY();
    if (std::system("command -v xclip >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "xclip is not installed (scripts/install-deps.sh installs it)";
    platform::window::WindowOptions options;
    std::string error;
    std::unique_ptr<platform::window::WindowPresenter> window
        = platform::window::createWindowPresenter("glimt clipboard", 64, 48, options, error);
    ASSERT_TRUE(window) << error;
    ASSERT_TRUE(api::system::generalClipboardIsDesktop());
    openMovie("app:/Laboratory.zkt");
    ASSERT_EQ(errorOf([&] { call(generalClipboard(), "setData", { text("qor:text"), text("from the script \xc3\xa9") }); }), 0)
        << lastMessage;
    EXPECT_EQ(readWithXclip(*window), "from the script \xc3\xa9");
    ASSERT_TRUE(writeWithXclip("from xclip \xc3\xbc"));
    // xclip takes the selection from its background process, which may come a moment after
    // its foreground one has ended: read until the text arrives, for a bounded time.
    std::string read;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    do {
        ASSERT_EQ(errorOf([&] { read = string(call(generalClipboard(), "getData", { text("qor:text") })); }), 0)
            << lastMessage;
        if (read == "from xclip \xc3\xbc")
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (std::chrono::steady_clock::now() < deadline);
    EXPECT_EQ(read, "from xclip \xc3\xbc");
    ASSERT_EQ(errorOf([&] { EXPECT_TRUE(boolean(call(generalClipboard(), "hasFormat", { text("qor:text") }))); }), 0);
}

// HTML content's clipboard: its type names over a Clipboard's formats, refusals of data of the
// wrong kind, a read-only clipboard, and a drag's effects. The URI-list rows are what Node.js
// gives for the same split (/\b\r?\n\b/, then a leading "#" line dropped).
TEST_F(PlayerClipboards, HtmlContentsClipboardMapsItsTypesAndADragsEffects)
{
    auto jsClipboard = [&](bool writable, bool forDragging, Atom clipboard = pondrak::nullObjectAtom) {
        Atom cls = PlayerToplevel(*core).getDefinition(
            core->systemDomainEnv(), core->internStringLatin1("glimt.desktop.JSClipboard"), 1065);
        Arguments argv = arguments(cls,
            { writable ? pondrak::trueAtom : pondrak::falseAtom, forDragging ? pondrak::trueAtom : pondrak::falseAtom, clipboard });
        return api::display::objectOfAtom(cls)->construct(argv.count, argv.values);
    };
    auto jsClass = [&] {
        return PlayerToplevel(*core).getDefinition(core->systemDomainEnv(), core->internStringLatin1("glimt.desktop.JSClipboard"), 1065);
    };
    EXPECT_EQ(errorOf([&] {
        struct UriCase {
            const char* text;
            std::vector<std::string> uris;
        };
        const UriCase uriCases[] = {
            { "#comment\nhttp://a.example/x\nhttp://b.example/y", { "http://a.example/x", "http://b.example/y" } },
            { "http://a.example/x", { "http://a.example/x" } },
            { "#only\nhttp://a.example/", { "http://a.example/" } },
            { "http://a.example/\nhttp://b.example/", { "http://a.example/\nhttp://b.example/" } },
            { "one\r\ntwo", { "one", "two" } },
            { "#c\n#d\ne", { "e" } },
        };
        for (const UriCase& c : uriCases) {
            Atom uris = call(jsClass(), "urisFromURIList", { text(c.text) });
            std::vector<std::string> read;
            for (uint32_t i = 0; i < uint32_t(number(get(uris, "length"))); ++i)
                read.push_back(string(get(uris, std::to_string(i).c_str())));
            EXPECT_EQ(read, c.uris) << c.text;
        }

        Atom clipboard = newClipboard();
        Atom page = jsClipboard(true, false, clipboard);
        EXPECT_EQ(get(page, "clipboard"), clipboard);
        EXPECT_TRUE(boolean(call(page, "setData", { text("text/plain"), text("words") })));
        EXPECT_TRUE(boolean(call(page, "setData", { text("text/html"), text("<b>words</b>") })));
        EXPECT_TRUE(boolean(call(page, "setData", { text("text/uri-list"), text("#c\nhttp://a.example/x") })));
        EXPECT_FALSE(boolean(call(page, "setData", { text("text/uri-list"), text("http://a.example/x\nhttp://b.example/y") })));
        EXPECT_EQ(string(get(page, "types")), "text/plain,text/html,text/uri-list");
        EXPECT_TRUE(boolean(call(page, "setData", { text("x-own"), text("mine") })));
        EXPECT_EQ(string(call(clipboard, "getData", { text("qor:text") })), "words");
        EXPECT_EQ(string(call(clipboard, "getData", { text("qor:url") })), "http://a.example/x");
        EXPECT_EQ(string(call(page, "getData", { text("text/html") })), "<b>words</b>");
        EXPECT_EQ(string(call(page, "getData", { text("x-own") })), "mine");
        call(page, "clearData", { text("text/plain") });
        EXPECT_FALSE(boolean(call(clipboard, "hasFormat", { text("qor:text") })));
        EXPECT_EQ(string(get(page, "effectAllowed")), "all");
        set(page, "dropEffect", text("copy"));
        EXPECT_EQ(string(get(page, "dropEffect")), "null");

        // Read-only: nothing is set or cleared but by clearAllData.
        Atom reader = jsClipboard(false, false, clipboard);
        EXPECT_FALSE(boolean(call(reader, "setData", { text("text/plain"), text("other") })));
        call(reader, "clearData", { text("text/html") });
        EXPECT_TRUE(boolean(call(clipboard, "hasFormat", { text("qor:html") })));
        call(reader, "clearAllData");
        EXPECT_EQ(number(get(get(clipboard, "formats"), "length")), 0);

        // A drag's clipboard: the drop effect takes the four action names only; the allowed
        // effects are the options' three choices as one name.
        Atom drag = jsClipboard(true, true);
        EXPECT_EQ(string(get(drag, "dropEffect")), "none");
        EXPECT_EQ(string(get(drag, "effectAllowed")), "all");
        set(drag, "dropEffect", text("link"));
        set(drag, "dropEffect", text("everything"));
        EXPECT_EQ(string(get(drag, "dropEffect")), "link");
        set(drag, "effectAllowed", text("copyLink"));
        Atom options = get(drag, "dragOptions");
        EXPECT_TRUE(boolean(get(options, "allowCopy")));
        EXPECT_FALSE(boolean(get(options, "allowMove")));
        EXPECT_TRUE(boolean(get(options, "allowLink")));
        EXPECT_EQ(string(get(drag, "effectAllowed")), "copyLink");
        set(drag, "effectAllowed", text("some"));
        EXPECT_EQ(string(get(drag, "effectAllowed")), "copyLink");
    }),
        0)
        << lastMessage;

    // Data of the wrong kind is a TypeError naming the type; a listed effect on a writable
    // clipboard without drag options is the null-reference error.
    struct Refusal {
        const char* type;
        std::function<Atom()> data;
        int32_t error;
    };
    const Refusal refusals[] = {
        { "text/plain", [&] { return core->intToAtom(5); }, -1 },
        { "text/uri-list", [&] { return pondrak::nullObjectAtom; }, -1 },
        { "image/x-vnd.korva.qor.bitmap", [&] { return text("picture"); }, -1 },
        { "application/x-vnd.korva.qor.file-list", [&] { return text("file"); }, -1 },
        { "application/x-vnd.korva.qor.file-list", [&] { return array({ text("not a file") }); }, -1 },
    };
    for (const Refusal& refusal : refusals) {
        EXPECT_EQ(errorOf([&] { call(jsClipboard(true, false), "setData", { text(refusal.type), refusal.data() }); }), refusal.error)
            << refusal.type;
        EXPECT_NE(lastMessage.find(std::string("TypeError: Data for ") + refusal.type + " must be"), std::string::npos)
            << lastMessage;
    }
    EXPECT_EQ(errorOf([&] { set(jsClipboard(true, false), "effectAllowed", text("move")); }), 1009);
}

} // namespace
} // namespace player::testing

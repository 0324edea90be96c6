// ExternalInterface: the answers of this desktop, which has no container (unavailable, no id,
// call and addCallback refused with 2067), the value conversions and quoting as tables, and the
// whole exchange with a container that is Node.js: the value-format functions the player
// installs, the script text call builds and the requests and answers of registered functions
// are run there and read back.

#include "player/core/CorePlayerServices.h"
#include "player/library/external/ExternalInterfaceState.h"
#include "player/script/PlayerToplevel.h"
#include "player/tests/RootMovieTest.h"
#include "player/tests/TestScripts.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/VTable.h"
#include "vm/library/Array/ArrayNatives.h"
#include "vm/library/Errors/ErrorNatives.h"

#include "abc/corelib.h"
#include "abc/playerlib.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace player::testing {
namespace {

using pondrak::Atom;

// The container as a page's script engine would be: Node.js evaluates each script text after the
// value-format functions the player installed and the page's own functions.
class NodeContainer final : public ExternalHost {
public:
    explicit NodeContainer(std::string pageFunctions)
        : m_pageFunctions(std::move(pageFunctions))
    {
    }

    std::optional<std::string> evaluate(const std::string& text) override
    {
        texts.push_back(text);
        if (text == externalBridgeScript()) {
            m_installed = text;
            return std::nullopt;
        }
        if (!answersScripts)
            return std::nullopt;
        return run(m_installed + "\n" + m_pageFunctions + "\nconst answer = eval(" + jsonQuoted(text)
            + ");\nprocess.stdout.write(answer === undefined ? \"\" : String(answer));\n");
    }
    std::optional<std::string> deliverCall(const std::string& request) override
    {
        requests.push_back(request);
        return callAnswer;
    }
    void callbackNamed(const std::string& name, bool removed) override { names.push_back((removed ? "-" : "+") + name); }

    // Runs a script under Node.js: what it prints, none when it fails.
    static std::optional<std::string> run(const std::string& script)
    {
        char path[] = "/tmp/glimt-container-XXXXXX";
        int fd = mkstemp(path);
        if (fd < 0)
            return std::nullopt;
        close(fd);
        std::ofstream(path) << script;
        FILE* pipe = popen((std::string("node ") + path + " 2>/dev/null").c_str(), "r");
        std::string output;
        char buffer[512];
        size_t n;
        while (pipe && (n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0)
            output.append(buffer, n);
        int status = pipe ? pclose(pipe) : -1;
        std::remove(path);
        if (status != 0)
            return std::nullopt;
        return output;
    }
    static std::string jsonQuoted(const std::string& text)
    {
        std::string quoted = "\"";
        for (unsigned char c : text) {
            if (c == '"' || c == '\\') {
                quoted += '\\';
                quoted += char(c);
            } else if (c < 32) {
                char escape[8];
                std::snprintf(escape, sizeof(escape), "\\u%04x", c);
                quoted += escape;
            } else {
                quoted += char(c);
            }
        }
        return quoted + "\"";
    }

    bool answersScripts { true };
    std::optional<std::string> callAnswer;
    std::vector<std::string> texts;
    std::vector<std::string> requests;
    std::vector<std::string> names;

private:
    std::string m_pageFunctions;
    std::string m_installed;
};

class ExternalInterfaceTest : public RootMovieTest {
protected:
    void SetUp() override
    {
        RootMovieTest::SetUp();
        openMovie("http://site.example/movie.zkt");
    }
    void TearDown() override
    {
        core->externalInterface().setHost(nullptr);
        RootMovieTest::TearDown();
    }
    Atom definition(const char* name)
    {
        return PlayerToplevel(*core).getDefinition(core->systemDomainEnv(), core->internStringLatin1(name), 1065);
    }
    Atom external() { return definition("glimt.external.ExternalInterface"); }
    pondrak::ClassClosure* externalClass() { return static_cast<pondrak::ClassClosure*>(api::display::objectOfAtom(external())); }
    pondrak::MethodEnv* externalEnv() { return externalClass()->vtable()->init(); }
    // The private conversions, called as the class's own methods would call them.
    std::string toXML(Atom value)
    {
        return string(pondrak::playerlib::glimt_external_ExternalInterface_static_private_toXML(externalClass(), value, externalEnv())->toAtom());
    }
    std::string toJS(Atom value)
    {
        return string(pondrak::playerlib::glimt_external_ExternalInterface_static_private_toJS(externalClass(), value, externalEnv())->toAtom());
    }
    Atom num(double value) { return core->doubleToAtom(value); }
    Atom newObject() { return core->toplevel()->builtinClass(pondrak::BuiltinClassId::Object)->constructObject()->toAtom(); }
    Atom newArray(std::initializer_list<Atom> items)
    {
        Atom array = pondrak::ArrayObject::create(core->toplevel()->builtinClass(pondrak::BuiltinClassId::Array), 0)->toAtom();
        uint32_t i = 0;
        for (Atom item : items)
            static_cast<pondrak::ScriptObject*>(api::display::objectOfAtom(array))->setUintProperty(i++, item);
        return array;
    }
    Atom newDate(double time)
    {
        Atom argv[] = { pondrak::nullObjectAtom, num(time) };
        return core->toplevel()->builtinClass(pondrak::BuiltinClassId::Date)->construct(1, argv);
    }
    Atom newError(const char* message)
    {
        Atom argv[] = { pondrak::nullObjectAtom, text(message) };
        return core->toplevel()->builtinClass(pondrak::BuiltinClassId::Error)->construct(1, argv);
    }
};

// The device's answers: no container, so nothing is available and both calls refuse.
TEST_F(ExternalInterfaceTest, WithoutAContainerNothingIsAvailable)
{
    EXPECT_EQ(errorOf([&] {
        EXPECT_FALSE(boolean(get(external(), "available")));
        EXPECT_TRUE(pondrak::isNullOrUndefined(get(external(), "objectID")));
        EXPECT_FALSE(boolean(get(external(), "marshallExceptions")));
    }),
        0)
        << lastMessage;
    EXPECT_EQ(errorOf([&] { call(external(), "call", { text("f"), num(1) }); }), 2067);
    EXPECT_NE(lastMessage.find("Error"), std::string::npos) << lastMessage;
    EXPECT_EQ(errorOf([&] { call(external(), "addCallback", { text("f"), pondrak::nullObjectAtom }); }), 2067);
    // Nothing reached a container or was registered.
    EXPECT_FALSE(core->externalInterface().bridgeInstalled());
    EXPECT_EQ(core->externalInterface().liveCount(), 0u);
}

// Values in the XML value format and as the container's script literals, one row each.
TEST_F(ExternalInterfaceTest, ValuesAsXMLAndAsScriptLiterals)
{
    EXPECT_EQ(errorOf([&] {
        Atom object = newObject();
        set(object, "a", num(1));
        struct Row {
            Atom value;
            const char* xml;
            const char* literal;
        };
        const Row rows[] = {
            { text("a<b&\"c'>"), "<string>a&lt;b&amp;&quot;c&apos;&gt;</string>", "\"a<b&\\\"c'>\"" },
            { pondrak::undefinedAtom, "<undefined/>", "undefined" },
            { num(1.5), "<number>1.5</number>", "1.5" },
            { core->intToAtom(-3), "<number>-3</number>", "-3" },
            { pondrak::nullObjectAtom, "<null/>", "null" },
            { pondrak::trueAtom, "<true/>", "true" },
            { pondrak::falseAtom, "<false/>", "false" },
            { newArray({ num(1), text("x") }),
                "<array><property id=\"0\"><number>1</number></property><property id=\"1\"><string>x</string></property></array>",
                "[1,\"x\"]" },
            { newArray({}), "<array></array>", "[]" },
            { newDate(0), "<date>0</date>", "new Date (0)" },
            { object, "<object><property id=\"a\"><number>1</number></property></object>", "({a:1})" },
            // Without marshalling an error is an object: no enumerable properties, but public
            // variables and accessors for a literal.
            { newError("boom"), "<object></object>", "({message:\"boom\",name:\"Error\",errorID:0})" },
        };
        for (const Row& row : rows) {
            EXPECT_EQ(toXML(row.value), row.xml) << row.xml;
            EXPECT_EQ(toJS(row.value), row.literal) << row.literal;
        }
        // Marshalled, an error crosses as an exception value.
        set(external(), "marshallExceptions", pondrak::trueAtom);
        EXPECT_EQ(toXML(newError("boom")), "<exception>Error: boom</exception>");
        EXPECT_EQ(toJS(newError("boom")), "throw \"Error: boom\"");
        set(external(), "marshallExceptions", pondrak::falseAtom);
    }),
        0)
        << lastMessage;
}

// Content of version 25 and later escapes controls, slashes and backslashes; older content only
// line ends and quotes, and an error's text not at all.
TEST_F(ExternalInterfaceTest, QuotingFollowsTheContentVersion)
{
    struct Row {
        int32_t version;
        const char* text;
        const char* quoted;
    };
    const Row rows[] = {
        { 25, "a\tb/c", "\"a\\tb\\/c\"" },
        { 24, "a\tb/c", "\"a\tb/c\"" },
        { 25, "\x1f", "\"\\u001F\"" },
        { 25, "\b\f\n\r\"\\", "\"\\b\\f\\n\\r\\\"\\\\\"" },
        { 24, "\n\r\"\\", "\"\\n\\r\\\"\\\"" },
        { 30, "plain é", "\"plain é\"" },
    };
    for (const Row& row : rows) {
        player->setContentVersion(row.version);
        EXPECT_EQ(errorOf([&] {
            EXPECT_EQ(string(pondrak::playerlib::glimt_external_ExternalInterface_static_private_quotedStringFromString(
                              externalClass(), core->atomToString(text(row.text)), externalEnv())
                                 ->toAtom()),
                row.quoted)
                << row.version << " " << row.text;
        }),
            0)
            << lastMessage;
    }
    EXPECT_EQ(errorOf([&] {
        player->setContentVersion(24);
        auto* error = static_cast<pondrak::ErrorObject*>(api::display::objectOfAtom(newError("say \"no\"")));
        EXPECT_EQ(string(pondrak::playerlib::glimt_external_ExternalInterface_static_private_quotedStringFromError(
                          externalClass(), error, externalEnv())
                             ->toAtom()),
            "\"Error: say \"no\"\"");
        player->setContentVersion(25);
        EXPECT_EQ(string(pondrak::playerlib::glimt_external_ExternalInterface_static_private_quotedStringFromError(
                          externalClass(), error, externalEnv())
                             ->toAtom()),
            "\"Error: say \\\"no\\\"\"");
    }),
        0)
        << lastMessage;
    EXPECT_EQ(errorOf([&] {
        pondrak::playerlib::glimt_external_ExternalInterface_static_private_quotedStringFromString(
            externalClass(), nullptr, externalEnv());
    }),
        2007);
}

// The names an object literal is written with: a sealed object's public variables and readable
// accessors, no constants; a dynamic object's own non-function properties; nothing of a number.
TEST_F(ExternalInterfaceTest, PropertyNamesOfObjects)
{
    auto names = [&](Atom value) {
        pondrak::ArrayObject* list = pondrak::playerlib::glimt_external_ExternalInterface_static_private_getPropNames(
            externalClass(), value, externalEnv());
        std::vector<std::string> found;
        for (uint32_t i = 0; i < list->get_length(); ++i)
            found.push_back(string(list->getUintProperty(i)));
        return found;
    };
    EXPECT_EQ(errorOf([&] {
        Atom options = definition("glimt.desktop.NativeDragOptions");
        Atom argv[] = { pondrak::nullObjectAtom };
        Atom made = static_cast<pondrak::ClassClosure*>(api::display::objectOfAtom(options))->construct(0, argv);
        EXPECT_EQ(names(made), (std::vector<std::string> { "allowCopy", "allowMove", "allowLink" }));
        Atom point = make(api::display::ApiClass::Point, { num(1), num(2) });
        std::vector<std::string> pointNames = names(point);
        EXPECT_NE(std::find(pointNames.begin(), pointNames.end(), "x"), pointNames.end());
        EXPECT_NE(std::find(pointNames.begin(), pointNames.end(), "y"), pointNames.end());
        // The class object's constants are left out.
        std::vector<std::string> actionNames = names(definition("glimt.desktop.NativeDragActions"));
        EXPECT_EQ(std::find(actionNames.begin(), actionNames.end(), "COPY"), actionNames.end());
        Atom object = newObject();
        set(object, "a", num(1));
        set(object, "f", get(external(), "call"));
        set(object, "b", text("s"));
        // Dynamic properties come in the order of their table.
        std::vector<std::string> dynamicNames = names(object);
        std::sort(dynamicNames.begin(), dynamicNames.end());
        EXPECT_EQ(dynamicNames, (std::vector<std::string> { "a", "b" }));
        EXPECT_TRUE(names(num(5)).empty());
        EXPECT_TRUE(names(text("s")).empty());
    }),
        0)
        << lastMessage;
}

// A container that runs script: the player installs its value-format functions once, call sends
// the exact script text, the container's answer comes back as script values, and an error in
// the container is undefined or, marshalled, an Error.
TEST_F(ExternalInterfaceTest, CallRunsItsScriptTextInTheContainer)
{
    if (!NodeContainer::run("process.stdout.write('ok')"))
        GTEST_SKIP() << "node is not installed";
    NodeContainer container("function f(x) { return x + 1; }\n"
                            "function echo() { return Array.prototype.slice.call(arguments); }\n"
                            "function fail() { throw new Error('container failed'); }\n"
                            "function when(d) { return d; }\n");
    core->externalInterface().setHost(&container);
    EXPECT_EQ(errorOf([&] {
        EXPECT_TRUE(boolean(get(external(), "available")));
        EXPECT_EQ(number(call(external(), "call", { text("f"), num(1) })), 2);
    }),
        0)
        << lastMessage;
    ASSERT_EQ(container.texts.size(), 2u);
    EXPECT_EQ(container.texts[0], externalBridgeScript());
    EXPECT_EQ(container.texts[1], "try { __glimt__toXML(f(1)) ; } catch (e) { \"<undefined/>\"; }");

    EXPECT_EQ(errorOf([&] {
        Atom object = newObject();
        set(object, "name", text("a<b \"q\" \t/"));
        set(object, "list", newArray({ num(1), text("x"), pondrak::nullObjectAtom }));
        Atom echoed = call(external(), "call",
            { text("echo"), text("a<b&c"), newArray({ num(1), text("x") }), object, pondrak::trueAtom, newDate(86400000) });
        EXPECT_EQ(number(get(echoed, "length")), 5);
        EXPECT_EQ(string(get(echoed, "0")), "a<b&c");
        EXPECT_EQ(number(get(get(echoed, "1"), "0")), 1);
        EXPECT_EQ(string(get(get(echoed, "1"), "1")), "x");
        EXPECT_EQ(string(get(get(echoed, "2"), "name")), "a<b \"q\" \t/");
        EXPECT_EQ(get(get(get(echoed, "2"), "list"), "2"), pondrak::nullObjectAtom);
        EXPECT_TRUE(boolean(get(echoed, "3")));
        EXPECT_EQ(number(get(get(echoed, "4"), "time")), 86400000);
        EXPECT_EQ(call(external(), "call", { text("fail") }), pondrak::undefinedAtom);
    }),
        0)
        << lastMessage;
    // Marshalled, the container's error comes back as an Error with the container's text.
    EXPECT_EQ(errorOf([&] {
        set(external(), "marshallExceptions", pondrak::trueAtom);
        call(external(), "call", { text("fail") });
    }),
        -1);
    EXPECT_NE(lastMessage.find("container failed"), std::string::npos) << lastMessage;
    EXPECT_EQ(container.texts.back(), "try { __glimt__toXML(fail()) ; } catch (e) { \"<exception>\" + e + \"</exception>\"; }");
    // The value-format functions went to the container once.
    EXPECT_EQ(std::count(container.texts.begin(), container.texts.end(), std::string(externalBridgeScript())), 1);
}

// A container that evaluates nothing gets the call as an XML request, whose answer is read back.
TEST_F(ExternalInterfaceTest, WithoutScriptTheCallGoesAsARequest)
{
    NodeContainer container("");
    container.answersScripts = false;
    container.callAnswer = "<object><property id=\"ok\"><true/></property><property id=\"n\"><number>7</number></property></object>";
    core->externalInterface().setHost(&container);
    EXPECT_EQ(errorOf([&] {
        Atom answer = call(external(), "call", { text("g"), text("a<b"), newArray({ num(1), text("x") }) });
        EXPECT_TRUE(boolean(get(answer, "ok")));
        EXPECT_EQ(number(get(answer, "n")), 7);
    }),
        0)
        << lastMessage;
    ASSERT_EQ(container.requests.size(), 1u);
    EXPECT_EQ(container.requests[0],
        "<invoke name=\"g\" returntype=\"xml\"><arguments><string>a&lt;b</string><array><property id=\"0\"><number>1</number>"
        "</property><property id=\"1\"><string>x</string></property></array></arguments></invoke>");
    // No answer at all is null.
    container.callAnswer.reset();
    EXPECT_EQ(errorOf([&] { EXPECT_EQ(call(external(), "call", { text("g") }), pondrak::nullObjectAtom); }), 0) << lastMessage;
    // An answer that is no XML is the parser's error, and XML.ignoreWhitespace is as it was.
    container.callAnswer = "<object><property";
    EXPECT_NE(errorOf([&] { call(external(), "call", { text("g") }); }), 0);
    EXPECT_EQ(errorOf([&] { EXPECT_TRUE(boolean(get(definition("XML"), "ignoreWhitespace"))); }), 0) << lastMessage;
}

// The container calls registered functions: the request's arguments reach the function, its
// answer is a script literal or XML as the request asks (read back by Node.js), a failure is
// none or, marshalled, an exception value; a name is replaced by content that may access the
// first registration's and refused (2059) to other content; a null closure removes the name.
TEST_F(ExternalInterfaceTest, TheContainerCallsRegisteredFunctions)
{
    NodeContainer container("");
    core->externalInterface().setHost(&container);
    PlayerTestScripts scripts;
    scripts.load(core);
    EXPECT_EQ(errorOf([&] {
        call(external(), "addCallback", { text("echo"), scripts.value(core, "externalEcho") });
        call(external(), "addCallback", { text("fails"), scripts.value(core, "externalFails") });
    }),
        0)
        << lastMessage;
    EXPECT_EQ(container.names, (std::vector<std::string> { "+echo", "+fails" }));

    std::optional<std::string> literal = invokeExternalCallback(*core, "echo",
        "<invoke name=\"echo\" returntype=\"javascript\"><arguments><true/><null/><string>a&lt;b</string></arguments></invoke>");
    ASSERT_TRUE(literal);
    EXPECT_EQ(*literal, "[true,null,\"a<b\"]");
    if (NodeContainer::run("process.stdout.write('ok')")) {
        EXPECT_EQ(NodeContainer::run("process.stdout.write(JSON.stringify(eval(" + NodeContainer::jsonQuoted(*literal) + ")))"),
            "[true,null,\"a<b\"]");
    }
    std::optional<std::string> xml = invokeExternalCallback(
        *core, "echo", "<invoke name=\"echo\" returntype=\"xml\"><arguments><number>2</number></arguments></invoke>");
    EXPECT_EQ(xml, "<array><property id=\"0\"><number>2</number></property></array>");
    EXPECT_EQ(invokeExternalCallback(*core, "missing", "<invoke name=\"missing\"/>"), std::nullopt);

    const char* failing = "<invoke name=\"fails\" returntype=\"xml\"><arguments/></invoke>";
    EXPECT_EQ(invokeExternalCallback(*core, "fails", failing), std::nullopt);
    EXPECT_EQ(errorOf([&] { set(external(), "marshallExceptions", pondrak::trueAtom); }), 0);
    EXPECT_EQ(invokeExternalCallback(*core, "fails", failing), "<exception>Error: callback failed</exception>");

    // The same content replaces its registration; other content may not.
    EXPECT_EQ(errorOf([&] { call(external(), "addCallback", { text("echo"), scripts.value(core, "externalFails") }); }), 0);
    EXPECT_EQ(core->externalInterface().liveCount(), 2u);
    EXPECT_EQ(core->externalInterface().replacedCount(), 1u);
    openMovie("http://other.example/movie.zkt");
    EXPECT_EQ(errorOf([&] { call(external(), "addCallback", { text("echo"), scripts.value(core, "externalEcho") }); }), 2059);
    EXPECT_NE(lastMessage.find("http://site.example/movie.zkt"), std::string::npos) << lastMessage;
    openMovie("http://site.example/movie.zkt");
    EXPECT_EQ(errorOf([&] { call(external(), "addCallback", { text("echo"), pondrak::nullObjectAtom }); }), 0) << lastMessage;
    EXPECT_EQ(invokeExternalCallback(*core, "echo", "<invoke name=\"echo\"/>"), std::nullopt);
    EXPECT_EQ(container.names.back(), "-echo");
    EXPECT_EQ(errorOf([&] { call(external(), "addCallback", { pondrak::nullObjectAtom, pondrak::nullObjectAtom }); }), 2007);
}

// Local content that may read files only may not script the container's page (2060); such a
// refused request yields null.
TEST_F(ExternalInterfaceTest, LocalFileContentMayNotScriptThePage)
{
    NodeContainer container("");
    core->externalInterface().setHost(&container);
    openMovie("file:///tmp/movie.zkt");
    EXPECT_EQ(errorOf([&] { call(external(), "call", { text("f") }); }), 2060);
    EXPECT_NE(lastMessage.find("<unknown>"), std::string::npos) << lastMessage;
    EXPECT_TRUE(container.texts.empty());
}

// Host commands go to the host as "VQCommand:" and the name, from application content or content
// that may script the page; local content that may read files only is refused (2149), and "exec"
// never goes.
TEST_F(ExternalInterfaceTest, HostCommandsComeOnlyFromContentThatMayScriptThePage)
{
    auto services = std::make_unique<CorePlayerServices>(*player);
    player->setServices(services.get());
    auto sent = [&] {
        std::vector<std::string> lines;
        for (const CorePlayerServices::HostCommand& command : services->hostCommands())
            lines.push_back(command.command + " " + command.argument);
        return lines;
    };
    struct Row {
        const char* url;
        const char* command;
        const char* args;
        int32_t error;
    };
    const Row rows[] = {
        { "app:/movie.zkt", "quit", nullptr, 0 },
        { "app:/movie.zkt", "exec", "rm -rf /", 0 },
        { "http://site.example/movie.zkt", "fullscreen", "true", 0 },
        { "file:///tmp/movie.zkt", "quit", "", 2149 },
        { "file:///tmp/movie.zkt", "exec", "ls", 0 },
        { "app:/movie.zkt", nullptr, "", 2007 },
    };
    for (const Row& row : rows) {
        openMovie(row.url);
        EXPECT_EQ(errorOf([&] {
            Atom vqcommand = definition("glimt.system.vqcommand");
            Atom argv[] = { pondrak::nullObjectAtom, text(row.command), text(row.args) };
            core->toplevel()->callFunction(vqcommand, row.args ? 2 : 1, argv);
        }),
            row.error)
            << row.url << " " << (row.command ? row.command : "null") << ": " << lastMessage;
    }
    EXPECT_EQ(sent(), (std::vector<std::string> { "VQCommand:quit ", "VQCommand:fullscreen true" }));
}

} // namespace
} // namespace player::testing

// The debugger's connection prompts as a player in a window shows them, on a private display: the
// host prompt, the countdown while listening, and the message of a port that cannot be taken.
// A helper inside GTK's own loop stands for the user: it reads every dialog that comes up and
// answers the ones its rule names.

#include "debug/debugger/ListeningCountdown.h"
#include "host_ios/app/launcher/DialogDebuggerPrompt.h"
#include "platform/dialogs/DesktopDialogs.h"
#include "tests/support/LoopbackPort.h"
#include "tests/support/PrivateDisplay.h"
#include "tests/support/WaitFor.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <arpa/inet.h>
#include <atomic>
#include <functional>
#include <netinet/in.h>
#include <optional>
#include <set>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace hostios {
namespace {

using namespace debugger::prompttext;

// What a dialog shows: its window title, its main text and its secondary text.
struct ShownDialog {
    std::string title;
    std::string text;
    std::string secondary;
};

// The user's answer to one dialog: the response (a GtkResponseType) and the text typed first.
struct DialogAnswer {
    int response;
    std::string typed;
};

std::string stringProperty(GObject* object, const char* name)
{
    if (!g_object_class_find_property(G_OBJECT_GET_CLASS(object), name))
        return {};
    gchar* value = nullptr;
    g_object_get(object, name, &value, nullptr);
    std::string text = value ? value : "";
    g_free(value);
    return text;
}

GtkEntry* entryOf(GtkDialog* dialog)
{
    GList* children = gtk_container_get_children(GTK_CONTAINER(gtk_dialog_get_content_area(dialog)));
    GtkEntry* entry = nullptr;
    for (GList* child = children; child && !entry; child = child->next) {
        if (GTK_IS_ENTRY(child->data))
            entry = GTK_ENTRY(child->data);
    }
    g_list_free(children);
    return entry;
}

// Polls the visible dialogs from GTK's loop while it lives; every new text of a dialog is recorded,
// and a dialog the rule answers is answered once.
class DialogUser {
public:
    using Rule = std::function<std::optional<DialogAnswer>(const ShownDialog&)>;
    explicit DialogUser(Rule rule)
        : m_rule(std::move(rule))
        , m_source(g_timeout_add(50, &DialogUser::poll, this))
    {
    }
    ~DialogUser() { g_source_remove(m_source); }
    DialogUser(const DialogUser&) = delete;
    DialogUser& operator=(const DialogUser&) = delete;

    const std::vector<ShownDialog>& seen() const { return m_seen; }

private:
    static gboolean poll(gpointer data)
    {
        static_cast<DialogUser*>(data)->look();
        return G_SOURCE_CONTINUE;
    }

    void look()
    {
        GList* windows = gtk_window_list_toplevels();
        for (GList* item = windows; item; item = item->next) {
            GtkWidget* widget = GTK_WIDGET(item->data);
            if (!GTK_IS_DIALOG(widget) || !gtk_widget_get_mapped(widget) || m_answered.count(widget))
                continue;
            const char* title = gtk_window_get_title(GTK_WINDOW(widget));
            ShownDialog shown { title ? title : "", stringProperty(G_OBJECT(widget), "text"),
                stringProperty(G_OBJECT(widget), "secondary-text") };
            if (m_seen.empty() || m_seen.back().title != shown.title || m_seen.back().secondary != shown.secondary)
                m_seen.push_back(shown);
            std::optional<DialogAnswer> answer = m_rule(shown);
            if (!answer)
                continue;
            m_answered.insert(widget);
            if (GtkEntry* entry = entryOf(GTK_DIALOG(widget)); entry && !answer->typed.empty())
                gtk_entry_set_text(entry, answer->typed.c_str());
            gtk_dialog_response(GTK_DIALOG(widget), answer->response);
        }
        g_list_free(windows);
    }

    Rule m_rule;
    guint m_source;
    std::vector<ShownDialog> m_seen;
    std::set<GtkWidget*> m_answered;
};

bool requireDialogs()
{
    return glimt::testing::PrivateDisplay::instance().started() && platform::DesktopDialogs::available();
}

TEST(DebuggerDialogsOnDisplay, TheHostPromptGivesWhatTheUserTyped)
{
    GLIMT_REQUIRE_DISPLAY();
    ASSERT_TRUE(requireDialogs());
    struct Case {
        int response;
        const char* typed;
        std::optional<std::string> host;
    };
    const Case cases[] = {
        { GTK_RESPONSE_OK, "127.0.0.1", std::string("127.0.0.1") },
        { GTK_RESPONSE_CANCEL, "debugger.local", std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        DialogUser user([&](const ShownDialog& shown) -> std::optional<DialogAnswer> {
            if (shown.title != kHostTitle)
                return std::nullopt;
            return DialogAnswer { c.response, c.typed };
        });
        DialogDebuggerPrompt prompt;
        EXPECT_EQ(prompt.promptForHost(), c.host);
        ASSERT_EQ(user.seen().size(), 1u);
        EXPECT_EQ(user.seen()[0].title, kHostTitle);
    }
}

// The countdown shows its 60 seconds and ends by itself when a debugger connects, handing over the
// connection; no message follows.
TEST(DebuggerDialogsOnDisplay, TheCountdownEndsWhenTheDebuggerConnects)
{
    GLIMT_REQUIRE_DISPLAY();
    ASSERT_TRUE(requireDialogs());
    uint16_t port = glimt::testing::unusedLoopbackPort();
    ASSERT_GT(port, 0);
    int client = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(client, 0);
    // The debugger comes once the countdown is up; the port listens from before it shows.
    std::atomic<bool> countdownShown { false };
    bool connected = false;
    std::thread debuggerSide([&] {
        if (!glimt::testing::waitFor([&] { return countdownShown.load(); }, 30))
            return;
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected = ::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        const char hello = 'D';
        (void)!::write(client, &hello, 1);
    });
    // A message after the countdown (none should come) is answered, so that a failure ends.
    DialogUser user([&](const ShownDialog& shown) -> std::optional<DialogAnswer> {
        if (shown.title == kWaitingTitle) {
            countdownShown = true;
            return std::nullopt;
        }
        return DialogAnswer { GTK_RESPONSE_OK, "" };
    });
    DialogDebuggerPrompt prompt;
    int connection = prompt.waitForDebugger("127.0.0.1", port);
    debuggerSide.join();
    EXPECT_TRUE(connected);
    ASSERT_GE(connection, 0);
    char received = 0;
    EXPECT_EQ(::read(connection, &received, 1), 1);
    EXPECT_EQ(received, 'D');
    ::close(connection);
    ::close(client);
    ASSERT_FALSE(user.seen().empty());
    EXPECT_EQ(user.seen().front().title, kWaitingTitle);
    EXPECT_EQ(user.seen().front().secondary, waiting(60));
    for (const ShownDialog& shown : user.seen())
        EXPECT_EQ(shown.title, kWaitingTitle) << shown.secondary;
}

// The user cancels the countdown: no connection, no message, and the port is let go.
TEST(DebuggerDialogsOnDisplay, CancellingTheCountdownEndsTheWait)
{
    GLIMT_REQUIRE_DISPLAY();
    ASSERT_TRUE(requireDialogs());
    uint16_t port = glimt::testing::unusedLoopbackPort();
    ASSERT_GT(port, 0);
    DialogUser user([](const ShownDialog& shown) -> std::optional<DialogAnswer> {
        if (shown.title != kWaitingTitle)
            return std::nullopt;
        return DialogAnswer { GTK_RESPONSE_CANCEL, {} };
    });
    DialogDebuggerPrompt prompt;
    EXPECT_EQ(prompt.waitForDebugger("127.0.0.1", port), -1);
    ASSERT_EQ(user.seen().size(), 1u);
    EXPECT_EQ(user.seen()[0].title, kWaitingTitle);
    int again = debugger::listenForDebuggerOn("127.0.0.1", port);
    EXPECT_GE(again, 0);
    if (again >= 0)
        ::close(again);
}

// A port another socket holds cannot be listened on: the message names the port, the user goes
// on, and there is no connection.
TEST(DebuggerDialogsOnDisplay, APortThatCannotBeTakenIsReported)
{
    GLIMT_REQUIRE_DISPLAY();
    ASSERT_TRUE(requireDialogs());
    uint16_t port = glimt::testing::unusedLoopbackPort();
    ASSERT_GT(port, 0);
    int holder = debugger::listenForDebuggerOn("127.0.0.1", port);
    ASSERT_GE(holder, 0);
    DialogUser user([](const ShownDialog& shown) -> std::optional<DialogAnswer> {
        if (shown.title != kListenErrorTitle)
            return std::nullopt;
        return DialogAnswer { GTK_RESPONSE_OK, {} };
    });
    DialogDebuggerPrompt prompt;
    EXPECT_EQ(prompt.waitForDebugger("127.0.0.1", port), -1);
    ::close(holder);
    ASSERT_EQ(user.seen().size(), 1u);
    EXPECT_EQ(user.seen()[0].title, kListenErrorTitle);
    EXPECT_EQ(user.seen()[0].secondary, listenError(port));
}

} // namespace
} // namespace hostios

/*
 * Asks for the debugger's host, or waits for a debugger to connect, through desktop dialogs. The
 * wait is driven by the dialog: its callback steps the countdown and supplies the next text, or
 * nothing once the countdown is over.
 */
#include "host_ios/app/launcher/DialogDebuggerPrompt.h"

#include "platform/dialogs/DesktopDialogs.h"

namespace hostios {

using namespace debugger::prompttext;

std::optional<std::string> DialogDebuggerPrompt::promptForHost()
{
    return platform::DesktopDialogs::askForText(kHostTitle, kHostPlaceholder);
}

int DialogDebuggerPrompt::waitForDebugger(const std::string& host, int32_t port)
{
    debugger::ListeningCountdown countdown(host, port);
    // Checked before the countdown dialog opens: without a listening port nothing could connect,
    // so the wait ends with -1.
    if (!countdown.isListening()) {
        platform::DesktopDialogs::showMessage(kListenErrorTitle, listenError(countdown.port()), "Continue");
        return -1;
    }
    // The dialog's timer turns the countdown once a second; a debugger that connects meanwhile
    // is taken at the next turn.
    bool ended = platform::DesktopDialogs::showCountdown(kWaitingTitle, waiting(countdown.secondsLeft()), [&]() -> std::optional<std::string> {
        if (!countdown.step(m_clock, 0))
            return std::nullopt;
        return waiting(countdown.secondsLeft());
    });
    if (!ended)
        countdown.cancel();
    if (countdown.timedOut())
        platform::DesktopDialogs::showMessage(kNotConnectedTitle, kNotConnected, "Continue");
    return countdown.takeConnection();
}

} // namespace hostios

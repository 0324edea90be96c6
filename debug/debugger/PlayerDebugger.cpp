#include "debug/debugger/PlayerDebugger.h"

#include "debug/debugger/DebuggerWire.h"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>

namespace debugger {

namespace {

constexpr int kHostAttempts = 4;
constexpr uint32_t kPointerSize = 8;

void pause(int milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// Whether the socket's peer is this machine.
bool isLoopbackPeer(int descriptor)
{
    sockaddr_storage address {};
    socklen_t size = sizeof address;
    if (::getpeername(descriptor, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        return false;
    if (address.ss_family == AF_INET) {
        auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
        return (ntohl(v4->sin_addr.s_addr) >> 24) == 127;
    }
    if (address.ss_family == AF_INET6) {
        auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
        if (IN6_IS_ADDR_LOOPBACK(&v6->sin6_addr))
            return true;
        return IN6_IS_ADDR_V4MAPPED(&v6->sin6_addr) && v6->sin6_addr.s6_addr[12] == 127;
    }
    return false;
}

} // namespace

PlayerDebugger::PlayerDebugger(std::shared_ptr<PlayerDebuggerAgent> agent, DebuggerPlayerHost& host, bool mainPlayer,
    DebuggerConnectionPrompt* prompt)
    : m_agent(std::move(agent))
    , m_host(host)
    , m_prompt(prompt)
    , m_mainPlayer(mainPlayer)
{
    m_playerId = m_agent->addPlayer(this, mainPlayer);
}

PlayerDebugger::~PlayerDebugger()
{
    m_agent->removePlayer(m_playerId);
}

void PlayerDebugger::setPassword(const std::string& password)
{
    if (m_password == password)
        return;
    m_password = password;
    if (m_vmBridge)
        m_vmBridge->enableDebugging(true);
    if (!m_host.inDebugMode() || m_active)
        return;
    connect(!m_host.readDebuggerSettings().dontShow);
}

bool PlayerDebugger::isConnected()
{
    return m_remoteMode ? m_agent->remote().getState() == 3 : m_active;
}

bool PlayerDebugger::connect(bool force)
{
    // Only a process launched for debugging looks for a debugger, whichever path asks.
    if (m_active || !m_remoteMode || (m_connectAttempted && !force) || !m_host.inDebugMode())
        return false;
    m_connectAttempted = true;
    m_active = m_agent->isConnected();
    if (!m_active) {
        if (!m_mainPlayer) {
            failConnect();
            return false;
        }
        if (!m_password)
            return false;
        DebuggerConnectionSettings settings = m_host.readDebuggerSettings();
        if (settings.listen) {
            m_autoConnect = false;
            listenForDebugger("127.0.0.1", settings.port);
        } else if (m_autoConnect) {
            m_autoConnect = false;
            if (settings.localhost) {
                connectToHost("localhost", m_connectPort);
            } else if (!settings.host.empty()) {
                for (int attempt = 0; attempt < kHostAttempts && !m_active; ++attempt) {
                    if (attempt)
                        pause(10);
                    connectToHost(settings.host, m_connectPort);
                }
            }
        }
        if (!m_active && !settings.listen) {
            if ((!force && settings.dontShow) || !m_prompt || m_agent->promptsRunning().exchange(1)) {
                failConnect();
                return false;
            }
            while (!m_active) {
                std::optional<std::string> host = m_prompt->promptForHost();
                if (!host)
                    break;
                connectToHost(*host, m_connectPort);
                if (!m_active && m_remoteMode)
                    m_prompted = true;
            }
            m_agent->promptsRunning() = 0;
        }
        if (!m_active) {
            failConnect();
            return false;
        }
    }
    m_focusObject = 0;
    m_statusFlags = m_statusMenu = 0;
    if (!m_mainPlayer && m_agent->isConcurrent()) {
        sendInitialState();
        m_agent->applyOptions(*this);
    }
    m_host.setStopRequest(true);
    return true;
}

void PlayerDebugger::failConnect()
{
    m_focusObject = 0;
    m_statusFlags = m_statusMenu = 0;
    m_suspended = false;
    m_active = false;
    m_host.resumePlayer();
    if (m_mainPlayer)
        m_agent->remote().close();
}

void PlayerDebugger::connectToHost(const std::string& host, int32_t port)
{
    RemoteDebugger& remote = m_agent->remote();
    if (!remote.open(&m_events, -1))
        return;
    m_active = true;
    // The user named this host (or it is this machine): the password may go there.
    m_peerTrusted = true;
    processEvents();
    if (!remote.connect(host.c_str(), port)) {
        endSession(false);
        return;
    }
    // The connection's own 15 s time-out bounds the wait.
    for (;;) {
        remote.poll();
        bool resulted = false;
        while (std::optional<DebuggerSocketEvent> event = m_events.pop()) {
            resulted = resulted || event->kind == DebuggerSocketEvent::ConnectResult;
            dispatchEvent(*event);
        }
        if (resulted)
            return;
        pause(2);
    }
}

void PlayerDebugger::listenForDebugger(const std::string& host, int32_t port)
{
    m_active = false;
    if (!m_prompt)
        return;
    int descriptor = m_prompt->waitForDebugger(host, port);
    if (descriptor < 0)
        return;
    m_peerTrusted = isLoopbackPeer(descriptor);
    if (!m_agent->remote().open(&m_events, descriptor))
        return;
    m_active = true;
    processEvents();
}

bool PlayerDebugger::processEvents()
{
    bool any = false;
    while (std::optional<DebuggerSocketEvent> event = m_events.pop()) {
        any = true;
        dispatchEvent(*event);
    }
    return any;
}

void PlayerDebugger::waitStep()
{
    pause(1);
    processEvents();
}

void PlayerDebugger::dispatchEvent(DebuggerSocketEvent& event)
{
    switch (event.kind) {
    case DebuggerSocketEvent::Frame:
        handleMessage(event.data.data(), event.data.size());
        return;
    case DebuggerSocketEvent::ConnectionClosed:
        m_agent->setConnected(false);
        endSession(false);
        return;
    case DebuggerSocketEvent::ConnectResult:
        if (event.value == DebuggerSocketEvent::kConnectFailed) {
            endSession(false);
            return;
        }
        m_agent->setConnected(true);
        sendInitialState();
        return;
    }
}

void PlayerDebugger::send(uint32_t type, const DataRecorder& body)
{
    m_messages.putHeader(uint32_t(body.length()), type);
    m_messages.putBytes(body.data(), size_t(body.length()));
    flush();
}

void PlayerDebugger::sendEmpty(uint32_t type)
{
    m_messages.putHeader(0, type);
    flush();
}

void PlayerDebugger::flush()
{
    if (m_active && m_remoteMode && (m_mainPlayer || m_agent->isConcurrent()) && m_messages.length()) {
        RemoteDebugger& remote = m_agent->remote();
        remote.send(m_playerId, m_messages.data(), size_t(m_messages.length()));
        remote.requestFlush();
        m_sentSinceSuspend = true;
    }
    // A worker's messages outside concurrent mode are dropped here.
    m_messages.reset();
}

void PlayerDebugger::sendParameter(const std::string& name, const std::string& value)
{
    DataRecorder body;
    body.putString(name);
    body.putString(value);
    send(outbound::Parameter, body);
}

void PlayerDebugger::sendInitialState()
{
    bool connected = isConnected();
    if (connected) {
        DataRecorder body;
        body.putU32(uint32_t(m_host.contentVersion()));
        body.putU8(kPointerSize);
        send(outbound::SessionStart, body);
    }
    if (m_agent->isConcurrent()) {
        DataRecorder body;
        body.putU32(m_playerId);
        send(outbound::PlayerAnnounce, body);
    }
    if (connected) {
        sendParameter("movie", m_host.rootMovieUrl());
        if (m_password && m_peerTrusted)
            sendParameter("password", *m_password);
    }
    if (m_active && !m_host.hasScriptVM())
        sendInitialObjects();
    auto described = [&](uint64_t key) {
        auto found = m_movies.find(key);
        return key && found != m_movies.end() && (found->second.hasDebugInfo || found->second.scriptVM);
    };
    for (uint64_t key : m_movieList) {
        if (described(key))
            sendScripts(m_movies[key]);
    }
    if (m_active) {
        for (uint64_t key : m_movieList) {
            if (described(key))
                sendBreakpoints(m_movies[key]);
        }
        sendEmpty(outbound::InitialStateEnd);
    }
    checkDebugInfo();
}

void PlayerDebugger::sendInitialObjects()
{
    // Objects announced before this session are announced again, with their variables.
    for (uint64_t id : std::set<uint64_t>(m_objects)) {
        if (!m_host.objectExists(id))
            continue;
        DataRecorder body;
        body.putU64(id);
        send(outbound::ObjectCreated, body);
        announceVariables(id);
    }
    DataRecorder global;
    global.putU64(uint64_t(-2));
    global.putString("_global");
    send(outbound::ClipRegistered, global);
}

bool PlayerDebugger::pollFrame()
{
    if (m_remoteMode) {
        processEvents();
        // A connection made through the prompt would hand the window back here; this player
        // has no window hook.
        m_prompted = false;
    }
    sendStatus();
    sendFocusProperties();
    return isConnected() && m_suspended;
}

void PlayerDebugger::sendStatus()
{
    if (!isConnected())
        return;
    PlayerStatusFacts facts = m_host.statusFacts();
    uint32_t menu = 0;
    uint32_t flags = 0;
    if (facts.ready) {
        menu = 0x107F;
        if (facts.wholeMovieShown)
            menu &= ~0x2u;
        if (facts.frameCount > 1)
            menu |= 0x180;
        if (!(facts.timelineFlags & 0x10))
            menu |= 0x400;
        if (facts.currentFrame > 0)
            menu |= 0xA00;
        flags = facts.actualSize ? 4 : (facts.wholeMovieShown ? 8 : 0);
        flags |= facts.quality == 0 ? 0x10 : (facts.quality == 1 ? 0x20 : 0x40);
        if (facts.timelineFlags & 0x2)
            flags |= 0x80;
        if (facts.timelineFlags & 0x1)
            flags |= 0x100;
    }
    if (flags == m_statusFlags && menu == m_statusMenu)
        return;
    m_statusFlags = flags;
    m_statusMenu = menu;
    if (!m_active)
        return;
    DataRecorder body;
    body.putU32(menu);
    body.putU32(flags);
    send(outbound::Status, body);
}

void PlayerDebugger::endFrame()
{
    if (!isConnected() || m_suspended || !m_sentSinceSuspend)
        return;
    m_suspended = true;
    sendEmpty(outbound::Suspended);
    m_sentSinceSuspend = false;
}

void PlayerDebugger::endSession(bool terminate)
{
    if (m_remoteMode && m_mainPlayer)
        m_agent->remote().close();
    m_active = false;
    m_suspended = false;
    m_holdingStop = false;
    m_host.resumePlayer();
    if (terminate && m_host.canTerminate())
        m_host.terminate();
}

void PlayerDebugger::playerEnding(bool closeConnection)
{
    if (isConnected()) {
        if (m_mainPlayer) {
            sendEmpty(outbound::PlayerEnding);
        } else {
            DataRecorder body;
            body.putU32(m_playerId);
            send(outbound::WorkerEnding, body);
        }
    }
    if (!m_mainPlayer) {
        if (m_agent->selectedPlayer() == this) {
            m_agent->selectPlayer(m_agent->mainPlayerId());
            if (isConnected()) {
                DataRecorder body;
                body.putU32(m_agent->mainPlayerId());
                body.putU8(1);
                send(outbound::PlayerSelected, body);
            }
        }
        m_agent->removePlayer(m_playerId);
    }
    flush();
    if (m_remoteMode && m_mainPlayer && closeConnection)
        m_agent->remote().close();
    m_suspended = false;
    m_holdingStop = false;
    m_host.resumePlayer();
    m_active = false;
}

void PlayerDebugger::clearState()
{
    m_watches.clear();
    m_objects.clear();
    m_movies.clear();
    m_stoppedMovie.reset();
}

void PlayerDebugger::togglePlay()
{
    PlayerStatusFacts facts = m_host.statusFacts();
    if (facts.timelineFlags & 0x2) {
        m_host.setPlaying(false);
        return;
    }
    // A timeline that does not loop and stands on its last frame starts again from the first.
    bool looping = facts.timelineFlags & 0x1;
    if (!looping && facts.frameCount && facts.currentFrame + 1 >= facts.frameCount)
        m_host.gotoFrame(0);
    m_host.setPlaying(true);
}

void PlayerDebugger::setOption(const std::string& name, const std::string& value)
{
    auto is = [&](const char* option) { return equalsIgnoringCase(name, option); };
    bool on = isTrueWord(value);
    if (is("script_timeout"))
        m_host.setScriptTimeout(int32_t(std::strtol(value.c_str(), nullptr, 10)));
    else if (is("disable_script_stuck_dialog"))
        m_host.setScriptStuckDialogDisabled(on);
    else if (is("break_on_fault"))
        m_options.breakOnFault = on;
    else if (is("enumerate_override"))
        m_options.enumerateOverride = on;
    else if (is("zkt_load_messages"))
        m_options.loadMessages = on;
    else if (is("notify_on_failure"))
        m_options.notifyOnFailure = on;
    else if (is("invoke_setters"))
        m_options.invokeSetters = on;
    else if (is("console_errors"))
        m_options.consoleErrors = on;
    else if (is("wide_line_debugger"))
        m_options.wideLine = on;
    else if (is("concurrent_debugger"))
        m_agent->setConcurrent(on);
    else if (usesVM())
        setVMOption(name, value);
}

void PlayerDebugger::setVMOption(const std::string& name, const std::string& value)
{
    auto is = [&](const char* option) { return equalsIgnoringCase(name, option); };
    auto number = [&] { return std::strtol(value.c_str(), nullptr, 10); };
    if (is("verbose"))
        m_vmBridge->setVerbose(isTrueWord(value));
    else if (is("astrace"))
        m_vmBridge->setTraceLevel(int32_t(std::clamp(number(), 0L, 4L)));
    else if (is("getter_timeout") || is("setter_timeout"))
        m_vmBridge->setEvaluationTimeout(is("setter_timeout"), uint32_t(std::clamp(number(), 0L, long(INT32_MAX))));
}

void PlayerDebugger::getOption(const std::string& name)
{
    auto is = [&](const char* option) { return equalsIgnoringCase(name, option); };
    auto flag = [](bool value) { return std::string(value ? "true" : "false"); };
    std::string value = "undefined";
    if (is("script_timeout"))
        value = std::to_string(m_host.scriptTimeout());
    else if (is("disable_script_stuck"))
        value = flag(m_host.scriptStuckDisabled());
    else if (is("disable_script_stuck_dialog"))
        value = flag(m_host.scriptStuckDialogDisabled());
    else if (is("break_on_fault"))
        value = flag(m_options.breakOnFault);
    else if (is("enumerate_override"))
        value = flag(m_options.enumerateOverride);
    else if (is("zkt_load_messages"))
        value = flag(m_options.loadMessages);
    else if (is("notify_on_failure"))
        value = flag(m_options.notifyOnFailure);
    else if (is("invoke_setters"))
        value = flag(m_options.invokeSetters);
    else if (is("console_errors"))
        value = flag(m_options.consoleErrors);
    else if (is("wide_line_debugger"))
        value = flag(m_options.wideLine);
    else if (is("can_call_functions") || is("can_set_watchpoints") || is("can_break_on_all_exceptions")
        || is("wide_line_player") || is("concurrent_player"))
        value = "true";
    else if (is("can_terminate"))
        value = flag(m_host.canTerminate());
    else if (is("concurrent_debugger"))
        value = flag(m_agent->isConcurrent());
    else if (is("getter_timeout") || is("setter_timeout"))
        value = usesVM() ? std::to_string(m_vmBridge->evaluationTimeout(is("setter_timeout"))) : "0";
    else if (is("verbose") && usesVM())
        value = flag(m_vmBridge->isVerbose());
    else if (is("trace") && usesVM())
        value = std::to_string(m_vmBridge->traceLevel());
    DataRecorder body;
    body.putString(name);
    body.putString(value);
    send(outbound::Option, body);
}

void PlayerDebugger::setOptionFromDebugger(const std::string& name, const std::string& value)
{
    m_agent->storeOption(name, value);
    setOption(name, value);
    getOption(name);
}

void PlayerDebugger::handleMessage(const uint8_t* frame, size_t length)
{
    MessageReader reader(frame, length);
    uint32_t type = reader.readU32();
    switch (type) {
    case inbound::ZoomIn:
        m_host.zoom(0x8000);
        return;
    case inbound::ZoomOut:
        m_host.zoom(0x20000);
        return;
    case inbound::ActualSize:
        m_host.showActualSize();
        return;
    case inbound::ShowAll:
        m_host.showAll();
        return;
    case inbound::SetQuality:
        m_host.setQualityByName(reader.readText());
        return;
    case inbound::TogglePlay:
        togglePlay();
        return;
    case inbound::ToggleLoop:
        m_host.setLooping(!(m_host.statusFacts().timelineFlags & 0x1));
        return;
    case inbound::Rewind:
        m_host.gotoFrame(0);
        return;
    case inbound::Forward:
        m_host.gotoFrame(int32_t(m_host.statusFacts().currentFrame) + 1);
        return;
    case inbound::Back:
        m_host.gotoFrame(int32_t(m_host.statusFacts().currentFrame) - 1);
        return;
    case inbound::SetVariable: {
        uint64_t id = reader.readU64();
        std::string name = reader.readText();
        std::string typeName = reader.readText();
        std::string text = reader.readText();
        setVariable(id, name, typeName, text);
        return;
    }
    case inbound::SetProperty: {
        reader.readU64();
        uint32_t index = reader.readU16();
        std::string typeName = reader.readText();
        std::string text = reader.readText();
        setFocusProperty(index, typeName, text);
        return;
    }
    case inbound::EndSession:
        endSession(reader.readU8() != 0);
        return;
    case inbound::Focus:
        setFocus(reader.readU64());
        return;
    case inbound::Stop:
        m_breakReason = BreakReason::StopRequested;
        m_breakRequested = true;
        if (usesVM())
            m_vmBridge->breakNow();
        return;
    case inbound::SetBreakpoint:
        setBreakpoint(readLocation(reader));
        return;
    case inbound::ClearBreakpoint:
        clearBreakpoint(readLocation(reader));
        return;
    case inbound::ClearAllBreakpoints:
        clearAllBreakpoints();
        return;
    case inbound::Continue:
    case inbound::StepOver:
    case inbound::StepInto:
    case inbound::StepOut:
    case inbound::ResumeStepping:
        stepCommand(type);
        return;
    case inbound::Resume:
        m_suspended = false;
        return;
    case inbound::SetSquelch: {
        m_squelch = reader.readU32() != 0;
        DataRecorder body;
        body.putU32(m_squelch ? 1 : 0);
        send(outbound::Squelch, body);
        return;
    }
    case inbound::GetVariable:
    case inbound::GetVariableWithGetters: {
        uint64_t id = reader.readU64();
        std::string name = reader.readText();
        uint32_t flags = reader.readU32();
        // A request without its flags asks for the members.
        if (reader.failed())
            flags = 2;
        if (type == inbound::GetVariableWithGetters)
            flags |= 1;
        getVariable(id, name, flags);
        return;
    }
    case inbound::GetFrame:
        getFrame(reader.readU32());
        return;
    case inbound::GetOption:
        getOption(reader.readText());
        return;
    case inbound::SetOption: {
        std::string name = reader.readText();
        std::string value = reader.readText();
        setOptionFromDebugger(name, value);
        return;
    }
    case inbound::AddWatch:
    case inbound::RemoveWatch: {
        uint64_t id = reader.readU16();
        std::string name = reader.readText();
        uint16_t first = type == inbound::AddWatch ? reader.readU16() : 0;
        uint16_t second = type == inbound::AddWatch ? reader.readU16() : 0;
        setWatch(id, name, first, second, true, type == inbound::RemoveWatch);
        return;
    }
    case inbound::AddWideWatch:
    case inbound::RemoveWideWatch: {
        uint64_t id = reader.readU64();
        std::string name = reader.readText();
        uint16_t first = type == inbound::AddWideWatch ? reader.readU16() : 0;
        uint16_t second = type == inbound::AddWideWatch ? reader.readU16() : 0;
        setWatch(id, name, first, second, false, type == inbound::RemoveWideWatch);
        return;
    }
    case inbound::GetMovieFile:
    case inbound::GetDebugInfo: {
        uint32_t index = reader.readU16();
        uint64_t key = index < m_movieList.size() ? m_movieList[index] : 0;
        DataRecorder body;
        if (key && type == inbound::GetMovieFile) {
            std::vector<uint8_t> file = m_host.movieFile(key);
            body.putBytes(file.data(), file.size());
        } else if (key && m_movies.count(key)) {
            const std::vector<uint8_t>& info = m_movies[key].debugInfo;
            body.putBytes(info.data(), info.size());
        }
        send(type == inbound::GetMovieFile ? outbound::MovieFile : outbound::DebugInfo, body);
        return;
    }
    case inbound::GetBreakReason:
        sendBreakReason();
        return;
    case inbound::IndexRequest:
    case inbound::IndexRequestWithData: {
        uint16_t index = reader.readU16();
        reader.readU16();
        reader.readU32();
        if (type == inbound::IndexRequestWithData)
            reader.skip(reader.readU32());
        else
            reader.readU32();
        DataRecorder body;
        body.putU16(index);
        body.putU16(0);
        body.putU32(0);
        body.putU32(0);
        send(outbound::IndexAnswer, body);
        return;
    }
    case inbound::GetMovieInfo: {
        uint16_t index = reader.readU16();
        reader.readU16();
        DataRecorder body;
        if (index == 0xFFFF) {
            body.putU16(uint16_t(m_movieList.size()));
            for (uint32_t i = 0; i < m_movieList.size(); ++i)
                appendMovieRecord(body, i);
        } else {
            body.putU16(1);
            appendMovieRecord(body, index);
        }
        send(outbound::MovieInfo, body);
        return;
    }
    case inbound::GetConstantPool: {
        // The legacy engine keeps no constant pool of a running action list: none to list.
        DataRecorder body;
        body.putU16(reader.readU16());
        body.putU32(0);
        send(outbound::ConstantPool, body);
        return;
    }
    case inbound::GetFunctionInfo: {
        // Compiled-function records exist only for script-VM movies.
        uint32_t module = reader.readU32();
        int32_t line = int32_t(reader.readU32());
        DataRecorder body;
        body.putU32(module);
        const DebuggedMovie* owner = nullptr;
        for (uint64_t key : m_movieList) {
            const DebuggedMovie* known = movie(key);
            if (key && known && known->scripts.count(module)) {
                owner = known;
                break;
            }
        }
        if (owner && owner->scriptVM && m_vmBridge)
            m_vmBridge->describeFunctions(body, module, line);
        else
            body.putU32(0);
        send(outbound::FunctionInfo, body);
        return;
    }
    case inbound::ListPlayers: {
        DataRecorder body;
        for (uint32_t id : m_agent->playerIds())
            body.putU32(id);
        send(outbound::PlayerList, body);
        return;
    }
    case inbound::SelectPlayer: {
        // The transport made the selection before this frame was queued.
        DataRecorder body;
        body.putU32(reader.readU32());
        body.putU8(m_agent->selectedPlayer() == this ? 1 : 0);
        send(outbound::PlayerSelected, body);
        return;
    }
    case inbound::CallFunction:
        if (usesVM())
            callVMFunction(reader);
        return;
    case inbound::SetCaughtExceptions: {
        if (!usesVM())
            return;
        m_vmBridge->setReportCaughtExceptions(reader.readU8() != 0);
        DataRecorder body;
        body.putU8(m_vmBridge->reportsCaughtExceptions() ? 1 : 0);
        send(outbound::CaughtExceptions, body);
        return;
    }
    case inbound::EvaluateOperator:
        if (usesVM())
            evaluateVMOperator(reader);
        return;
    default:
        // Messages 10, 41 to 47, 55 and above are read and ignored; so are the script-VM
        // requests (48, 51, 52) of a player without a script VM.
        return;
    }
}

namespace {

DebugValueText readValueText(MessageReader& reader)
{
    DebugValueText value;
    value.typeName = reader.readText();
    value.text = reader.readText();
    return value;
}

} // namespace

void PlayerDebugger::callVMFunction(MessageReader& reader)
{
    uint32_t flags = reader.readU32();
    // The receiver is named by the value that follows; the 32-bit identifier cannot hold one.
    reader.readU32();
    DebugValueText receiver = readValueText(reader);
    std::string name = reader.readText();
    uint32_t count = reader.readU32();
    std::vector<DebugValueText> arguments;
    // Each value takes at least its two 0 bytes: a count past what the message holds is cut.
    count = std::min<uint32_t>(count, uint32_t(reader.remaining() / 2));
    for (uint32_t i = 0; i < count; ++i) {
        DebugValueText argument = readValueText(reader);
        // A value the message ends inside is no value.
        if (reader.failed())
            break;
        arguments.push_back(std::move(argument));
    }
    bool wasEvaluating = m_evaluating;
    m_evaluating = true;
    DataRecorder body;
    m_vmBridge->callFunction(body, flags, receiver, name, arguments);
    m_evaluating = wasEvaluating;
    send(outbound::CallResult, body);
}

void PlayerDebugger::evaluateVMOperator(MessageReader& reader)
{
    uint32_t request = reader.readU32();
    uint32_t op = reader.readU8();
    DebugValueText left = readValueText(reader);
    DebugValueText right = readValueText(reader);
    bool wasEvaluating = m_evaluating;
    m_evaluating = true;
    DataRecorder body;
    body.putU32(request);
    m_vmBridge->evaluateOperator(body, op, left, right);
    m_evaluating = wasEvaluating;
    send(outbound::OperatorResult, body);
}

} // namespace debugger

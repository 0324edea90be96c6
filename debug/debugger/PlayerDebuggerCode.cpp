// Debug information, movies and script units, breakpoints, stops and stepping, and the notices
// the engines raise.
#include "debug/debugger/PlayerDebugger.h"

#include "debug/debugger/DebuggerWire.h"

#include <algorithm>

namespace debugger {

void PlayerDebugger::putLocation(DataRecorder& out, CodeLocation location)
{
    // The narrow form holds 16 bits of each; the wide form carries module and line in full.
    if (m_options.wideLine) {
        out.putU32(location.module);
        out.putU32(location.line);
    } else {
        out.putU32(location.key());
    }
}

// Reads what putLocation writes. Nothing in the message tells which form it has, so both ends must
// agree on wideLine before a location is exchanged.
CodeLocation PlayerDebugger::readLocation(MessageReader& reader)
{
    if (!m_options.wideLine)
        return CodeLocation::fromKey(reader.readU32());
    uint32_t module = reader.readU32();
    uint32_t line = reader.readU32();
    return { module, line };
}

// Creates the record when the key is new, unlike movie(), which answers null. Use it only where a
// movie should become known.
DebuggedMovie& PlayerDebugger::entry(uint64_t movie)
{
    DebuggedMovie& found = m_movies[movie];
    found.key = movie;
    return found;
}

const DebuggedMovie* PlayerDebugger::movie(uint64_t key) const
{
    auto found = m_movies.find(key);
    return found == m_movies.end() ? nullptr : &found->second;
}

// Key 0 marks an emptied slot and is never found: in a list of 7, 0, 9, key 9 gives 2 while key 0
// gives -1.
int32_t PlayerDebugger::movieIndex(uint64_t movie) const
{
    auto found = std::find(m_movieList.begin(), m_movieList.end(), movie);
    return movie && found != m_movieList.end() ? int32_t(found - m_movieList.begin()) : -1;
}

void PlayerDebugger::addToMovieList(uint64_t movie)
{
    if (movieIndex(movie) < 0)
        m_movieList.push_back(movie);
}

// Merges parsed information into the movie's tables. Scripts already known are kept, and since
// moduleMap stays with the movie, loading information again gives a local index the module number
// it had before.
void PlayerDebugger::applyDebugInfo(DebuggedMovie& movie, const DebugInfoFile& info)
{
    auto moduleOf = [&](uint32_t localIndex) {
        auto found = movie.moduleMap.find(localIndex);
        if (found != movie.moduleMap.end())
            return found->second;
        uint32_t module = nextModuleId();
        movie.moduleMap[localIndex] = module;
        return module;
    };
    for (const DebugInfoFile::Script& script : info.scripts) {
        uint32_t module = moduleOf(script.localIndex);
        if (!movie.scripts.count(module))
            movie.scripts[module] = { module, script.localIndex, script.flags, script.name, script.text };
    }
    for (const DebugInfoFile::Line& line : info.lines) {
        uint32_t key = locationKey(moduleOf(line.localIndex), line.line);
        // One source line may start at several offsets, hence a set here. The reverse map holds a
        // single line per offset, so a later entry for the same offset wins.
        movie.lineTable[key].insert(line.offset);
        movie.offsetMap[line.offset] = key;
    }
    for (uint32_t location : info.breakpoints) {
        CodeLocation place { moduleOf(keyModule(location)), keyLine(location) };
        auto line = movie.lineTable.find(place.key());
        if (line == movie.lineTable.end())
            continue;
        movie.breakpointOffsets.insert(line->second.begin(), line->second.end());
        if (std::find(movie.activeBreakpoints.begin(), movie.activeBreakpoints.end(), place) == movie.activeBreakpoints.end())
            movie.activeBreakpoints.push_back(place);
    }
    for (const RegisterNameTable& table : info.registerTables)
        movie.registerTables[table.functionStart] = table;
    if (info.identifier)
        movie.debugId = info.identifier;
}

// Zero length is accepted and marks the movie as having debug information, with no tables added.
// Bytes that can't be parsed return false before entry() is called, so a failed load neither
// creates nor alters a record.
bool PlayerDebugger::loadDebugInfo(const uint8_t* bytes, size_t length, uint64_t key)
{
    std::optional<DebugInfoFile> info;
    if (length) {
        info = parseDebugInfo(bytes, length);
        if (!info)
            return false;
    }
    DebuggedMovie& movie = entry(key);
    movie.hasDebugInfo = true;
    movie.debugInfo.assign(bytes, bytes + length);
    // New information may mismatch again, so checkDebugInfo gets to report it once more.
    m_mismatchReported = false;
    if (info)
        applyDebugInfo(movie, *info);
    addToMovieList(key);
    if (m_active) {
        if (m_options.loadMessages && !movie.described) {
            movie.described = true;
            sendMovieInfo(uint32_t(movieIndex(key)));
        }
        // The state is read again after the send above, so that scripts and breakpoints go only to
        // a session that is still active.
        if (m_active) {
            sendScripts(movie);
            sendBreakpoints(movie);
            sendEmpty(outbound::InitialStateEnd);
            checkDebugInfo();
        }
    }
    // The stop request is left out in one case: remote mode has already tried to connect and no
    // session is active.
    if (!m_connectAttempted || m_active || !m_remoteMode) {
        m_breakReason = BreakReason::DebugInfoLoaded;
        m_host.setStopRequest(true);
    }
    // Connecting waits until the host has finished loading each movie that has debug information.
    // The last piece may be the information or the movie itself, so movieLoaded makes the same
    // test.
    if (!m_active && (!m_connectAttempted || !m_remoteMode)) {
        bool allLoaded = true;
        for (const auto& known : m_movies) {
            if (known.second.hasDebugInfo && !m_host.movieFinishedLoading(known.first))
                allLoaded = false;
        }
        if (allLoaded && m_password)
            connect(false);
    }
    return true;
}

void PlayerDebugger::movieLoaded(uint64_t key)
{
    const DebuggedMovie* known = movie(key);
    if (known && known->hasDebugInfo && !m_active) {
        bool allLoaded = true;
        for (const auto& other : m_movies) {
            if (other.second.hasDebugInfo && !m_host.movieFinishedLoading(other.first))
                allLoaded = false;
        }
        if (allLoaded) {
            // With no password there is nothing to connect with, so the player runs on. With one,
            // a legacy movie starts the connection here, while a script-VM movie does nothing at
            // this point.
            if (!m_password)
                m_host.resumePlayer();
            else if (!m_host.movieFacts(key).scriptVM)
                connect(false);
        }
    }
    if (movieIndex(key) < 0) {
        m_movieList.push_back(key);
        if (m_options.loadMessages)
            sendMovieInfo(uint32_t(m_movieList.size() - 1));
    }
}

// Both notices are built from the record, so they must go out before it is erased. The movie's
// place in m_movieList is kept; movieDestroyed empties it.
void PlayerDebugger::movieUnloaded(uint64_t key)
{
    auto found = m_movies.find(key);
    if (found == m_movies.end() || !found->second.hasDebugInfo)
        return;
    DebuggedMovie& movie = found->second;
    if (isConnected()) {
        for (const auto& script : movie.scripts) {
            DataRecorder body;
            body.putU32(script.first);
            send(outbound::ScriptGone, body);
        }
    }
    if (!movie.activeBreakpoints.empty() && m_active) {
        DataRecorder body;
        body.putU32(uint32_t(movie.activeBreakpoints.size()));
        for (CodeLocation location : movie.activeBreakpoints)
            body.putU32(location.key());
        send(outbound::BreakpointsRemoved, body);
    }
    // A stop must not outlive its movie: stepCommand and sendBreakReason look the movie up through
    // this key.
    if (m_stoppedMovie == key)
        m_stoppedMovie.reset();
    m_movies.erase(found);
}

void PlayerDebugger::movieDestroyed(uint64_t key)
{
    int32_t index = movieIndex(key);
    if (index < 0)
        return;
    // The slot stays empty: indices are never reused.
    m_movieList[size_t(index)] = 0;
    if (m_options.loadMessages)
        sendMovieInfo(uint32_t(index));
}

// Compares the identifier from the debug information with the one the host finds in the movie. A
// movie lacking either is passed over, and the first difference ends the search. Without an active
// session the answer is true, as nothing is compared.
bool PlayerDebugger::checkDebugInfo()
{
    if (!m_active)
        return true;
    for (const auto& known : m_movies) {
        if (!known.second.hasDebugInfo || !known.second.debugId)
            continue;
        std::optional<std::vector<uint8_t>> tag = m_host.movieDebugId(known.first);
        if (!tag)
            continue;
        const std::array<uint8_t, 16>& id = *known.second.debugId;
        if (std::vector<uint8_t>(id.begin(), id.end()) == *tag)
            continue;
        // The answer stays false on later calls, but the notice is sent once until loadDebugInfo
        // succeeds again.
        if (!m_mismatchReported) {
            m_mismatchReported = true;
            sendEmpty(outbound::DebugInfoMismatch);
        }
        return false;
    }
    return true;
}

// Announces the count and the movie's index, then sends one message per script. It needs just the
// key and the scripts of the record, which lets addVMScripts pass a temporary one; the key must
// already be in the movie list for the index to be valid.
void PlayerDebugger::sendScripts(const DebuggedMovie& movie)
{
    if (!m_active || movie.scripts.empty())
        return;
    uint32_t index = uint32_t(movieIndex(movie.key));
    DataRecorder list;
    list.putU32(uint32_t(movie.scripts.size()));
    list.putU32(index);
    send(outbound::ScriptList, list);
    for (const auto& entry : movie.scripts) {
        const DebuggedMovie::Script& script = entry.second;
        DataRecorder body;
        body.putU32(script.module);
        body.putU32(script.flags);
        body.putString(script.name);
        body.putString(script.text);
        body.putU32(index);
        send(outbound::Script, body);
    }
}

void PlayerDebugger::sendBreakpoints(const DebuggedMovie& movie)
{
    if (!m_active)
        return;
    DataRecorder body;
    body.putU32(uint32_t(movie.activeBreakpoints.size()));
    for (CodeLocation location : movie.activeBreakpoints)
        putLocation(body, location);
    send(outbound::Breakpoints, body);
}

// Tries the movies in list order and stops at the first that takes the location. A script-VM movie
// must own the module and have the VM agree; a legacy movie needs the line in its table. Setting
// the same breakpoint twice leaves one entry in activeBreakpoints.
void PlayerDebugger::setBreakpoint(CodeLocation location)
{
    m_breakpointAccepted = false;
    for (uint64_t movieKey : m_movieList) {
        auto found = m_movies.find(movieKey);
        if (!movieKey || found == m_movies.end())
            continue;
        DebuggedMovie& movie = found->second;
        if (movie.scriptVM) {
            if (!m_vmBridge || !movie.scripts.count(location.module) || !m_vmBridge->setBreakpoint(location.module, location.line))
                continue;
            if (std::find(movie.activeBreakpoints.begin(), movie.activeBreakpoints.end(), location) == movie.activeBreakpoints.end())
                movie.activeBreakpoints.push_back(location);
            m_breakpointAccepted = true;
            break;
        }
        // Legacy line tables are keyed by packed locations: a wider one names no line of theirs.
        auto line = location.fitsKey() ? movie.lineTable.find(location.key()) : movie.lineTable.end();
        if (line == movie.lineTable.end())
            continue;
        // breakCheck compares bare offsets, so each offset where the line starts has to be
        // entered.
        movie.breakpointOffsets.insert(line->second.begin(), line->second.end());
        if (std::find(movie.activeBreakpoints.begin(), movie.activeBreakpoints.end(), location) == movie.activeBreakpoints.end())
            movie.activeBreakpoints.push_back(location);
        m_breakpointAccepted = true;
        break;
    }
    if (!m_breakpointAccepted && !m_options.notifyOnFailure)
        return;
    // The reply has the form of a breakpoint list: a count of 1 and the location, or a count of 0
    // for a refusal, which is sent only when notifyOnFailure is set.
    DataRecorder body;
    body.putU32(m_breakpointAccepted ? 1 : 0);
    if (m_breakpointAccepted)
        putLocation(body, location);
    send(outbound::Breakpoints, body);
}

// Goes through all the movies instead of stopping at the first match, and sends no reply. Clearing
// a location that isn't set changes no list.
void PlayerDebugger::clearBreakpoint(CodeLocation location)
{
    for (auto& known : m_movies) {
        DebuggedMovie& movie = known.second;
        if (movie.scriptVM && m_vmBridge && movie.scripts.count(location.module))
            m_vmBridge->clearBreakpoint(location.module, location.line);
        auto line = location.fitsKey() ? movie.lineTable.find(location.key()) : movie.lineTable.end();
        if (line != movie.lineTable.end()) {
            for (uint32_t offset : line->second)
                movie.breakpointOffsets.erase(offset);
        }
        movie.activeBreakpoints.erase(
            std::remove(movie.activeBreakpoints.begin(), movie.activeBreakpoints.end(), location), movie.activeBreakpoints.end());
    }
}

void PlayerDebugger::clearAllBreakpoints()
{
    for (auto& known : m_movies) {
        DebuggedMovie& movie = known.second;
        // The VM's debugger removes breakpoints one at a time.
        if (movie.scriptVM && m_vmBridge) {
            // The list is what names the locations to the VM, so this has to run before it is
            // cleared below.
            for (CodeLocation location : movie.activeBreakpoints)
                m_vmBridge->clearBreakpoint(location.module, location.line);
        }
        movie.breakpointOffsets.clear();
        movie.activeBreakpoints.clear();
    }
}

void PlayerDebugger::appendMovieRecord(DataRecorder& out, uint32_t index)
{
    out.putU32(index);
    uint64_t key = index < m_movieList.size() ? m_movieList[index] : 0;
    out.putU64(key);
    // An emptied or out-of-range slot ends the record after the index and a zero key, 12 bytes in
    // all. This is what the debugger gets when movieDestroyed reports a slot.
    if (!key)
        return;
    const DebuggedMovie* known = movie(key);
    bool hasInfo = known && known->hasDebugInfo;
    MovieFacts facts = m_host.movieFacts(key);
    // The flag is inverted: 1 says that the movie has no debug information.
    out.putU8(hasInfo ? 0 : 1);
    out.putU8(facts.scriptVM ? 1 : 0);
    out.putU16(0);
    out.putU32(facts.fileSize);
    out.putU32(hasInfo ? uint32_t(known->debugInfo.size()) : 0);
    out.putU32(known ? uint32_t(known->scripts.size()) : 0);
    out.putU32(known ? uint32_t(known->lineTable.size()) : 0);
    out.putU32(known ? uint32_t(known->breakpointOffsets.size()) : 0);
    out.putU32(facts.urlPort);
    for (const std::string& part : facts.urlParts)
        out.putString(part);
    out.putU32(known ? uint32_t(known->moduleMap.size()) : 0);
    if (known) {
        // These pairs let the receiver turn a movie's own script indices into module numbers. The
        // local index goes out in 64 bits, the module in 32.
        for (const auto& module : known->moduleMap) {
            out.putU64(module.first);
            out.putU32(module.second);
        }
    }
}

void PlayerDebugger::sendMovieInfo(uint32_t index)
{
    DataRecorder body;
    body.putU16(1);
    appendMovieRecord(body, index);
    send(outbound::MovieInfo, body);
}

// Turns a command into the state breakCheck reads. With a stepDepth above 0, execution stops at a
// line whose depth is no greater; with 0, it stops when m_breakRequested is set. The pending
// reason is cleared first so that the next stop can be labelled afresh.
void PlayerDebugger::stepCommand(uint32_t type)
{
    m_breakReason = BreakReason::None;
    DebuggedMovie* stopped = nullptr;
    if (m_stoppedMovie) {
        auto found = m_movies.find(*m_stoppedMovie);
        if (found != m_movies.end())
            stopped = &found->second;
    }
    // The VM's debugger takes the same step first.
    if (stopped && stopped->scriptVM && m_vmBridge) {
        switch (type) {
        case inbound::StepInto:
            m_vmBridge->step(VMStep::Into);
            break;
        case inbound::StepOver:
            m_vmBridge->step(VMStep::Over);
            break;
        case inbound::StepOut:
            m_vmBridge->step(VMStep::Out);
            break;
        case inbound::ResumeStepping:
            m_vmBridge->step(VMStep::ResumeStepping);
            break;
        case inbound::Continue:
            m_vmBridge->step(VMStep::Continue);
            break;
        }
    }
    switch (type) {
    case inbound::StepInto:
        // Depth 0 sets no limit, so the next line stops wherever it is, inside a called function
        // too.
        if (stopped)
            stopped->stepDepth = 0;
        m_breakRequested = true;
        break;
    case inbound::StepOver:
        // breakCheck left stepDepth at the depth of the stop, which is already the right limit:
        // stopped at 3, a call running at 4 is passed and the next line at 3 stops. Only a depth
        // of 0 must be raised, as it would mean no limit.
        if (stopped && stopped->stepDepth == 0)
            stopped->stepDepth = 1;
        m_breakRequested = true;
        break;
    case inbound::StepOut:
        // Stopped at depth 3, the limit becomes 2, so the rest of the function runs until its
        // caller reaches a line. Depth 1 is kept, since 0 would lift the limit.
        if (stopped && stopped->stepDepth > 1)
            stopped->stepDepth -= 1;
        m_breakRequested = true;
        break;
    case inbound::ResumeStepping:
        // Takes up a step that a breakpoint interrupted: stepping over at depth 2 and stopped at
        // depth 4, savedDepth is 2 and becomes the limit again.
        if (stopped)
            stopped->stepDepth = stopped->savedDepth;
        m_breakRequested = false;
        break;
    case inbound::Continue:
        for (auto& known : m_movies)
            known.second.stepDepth = 0;
        m_breakRequested = false;
        m_stoppedMovie.reset();
        break;
    }
    // Clearing the flag ends the loop in holdStop, so the step state above must be complete by
    // then.
    m_holdingStop = false;
    m_host.continueScripts();
}

// Forgets the stop and the step limits but leaves m_breakRequested and m_holdingStop alone, so it
// doesn't release a runner waiting in holdStop.
void PlayerDebugger::continueAll()
{
    for (auto& known : m_movies)
        known.second.stepDepth = 0;
    m_stoppedMovie.reset();
    m_breakReason = BreakReason::None;
}

void PlayerDebugger::sendBreakReason()
{
    DataRecorder body;
    body.putU16(uint16_t(m_breakReason));
    int32_t index = m_stoppedMovie ? movieIndex(*m_stoppedMovie) : -1;
    // 0xFFFF stands for no movie, and the offsets below use the largest 32-bit value for none.
    body.putU16(index < 0 ? 0xFFFF : uint16_t(index));
    const DebuggedMovie* stopped = m_stoppedMovie ? movie(*m_stoppedMovie) : nullptr;
    bool legacy = stopped && !m_host.movieFacts(stopped->key).scriptVM;
    uint32_t offset = m_stoppedOffset;
    uint32_t below = uint32_t(-1);
    uint32_t above = uint32_t(-1);
    if (legacy) {
        // Finds the line starts on either side of the stop, leaving out the stop itself. With
        // starts at 10, 20 and 30, a stop at 20 gives 10 and 30, a stop at 25 gives 20 and 30, and
        // a stop at 10 has none below.
        auto next = stopped->offsetMap.lower_bound(offset + 1);
        if (next != stopped->offsetMap.end())
            above = next->first;
        auto before = stopped->offsetMap.lower_bound(offset);
        if (before != stopped->offsetMap.begin())
            below = std::prev(before)->first;
    }
    body.putU32(legacy ? offset : uint32_t(-1));
    body.putU32(below);
    body.putU32(above);
    send(outbound::BreakReason, body);
}

// Called with the current offset and call depth. A breakpoint stops regardless of stepping;
// otherwise the step limit or a requested break decides. True means that the script was stopped
// and has since been let go, because the call returns only after holdStop.
bool PlayerDebugger::breakCheck(uint64_t key, uint32_t offset, int32_t depth, const std::vector<StackFrame>& frames)
{
    auto found = m_movies.find(key);
    if (!m_active || found == m_movies.end())
        return false;
    DebuggedMovie& movie = found->second;
    if (movie.breakpointOffsets.count(offset)) {
        m_breakReason = BreakReason::Breakpoint;
    } else {
        if (movie.stepDepth <= 0 ? !m_breakRequested : depth > movie.stepDepth)
            return false;
        // A fault stops where it happened; anything else stops only where a line starts.
        if (m_breakReason != BreakReason::Fault) {
            if (!movie.offsetMap.count(offset))
                return false;
            if (m_breakReason == BreakReason::None)
                m_breakReason = BreakReason::StepFinished;
        }
    }
    // The old limit is saved for ResumeStepping before the depth of this stop replaces it as the
    // base for the next step.
    movie.savedDepth = movie.stepDepth;
    movie.stepDepth = depth;
    m_stoppedOffset = offset;
    std::vector<StackFrame> chain = frames;
    if (chain.empty())
        chain.push_back(StackFrame());
    if (!chain.front().location.isSet()) {
        // Takes the last line start at or before the offset: with starts at 10 and 20, offset 25
        // belongs to the line at 20, and offset 5 to no line, so the location stays unset.
        auto at = movie.offsetMap.upper_bound(offset);
        if (at != movie.offsetMap.begin())
            chain.front().location = CodeLocation::fromKey(std::prev(at)->second);
    }
    // This must come before holdStop: it records m_stoppedMovie, which a step command arriving
    // during the wait needs.
    sendBreak(key, chain);
    holdStop();
    return true;
}

void PlayerDebugger::holdStop()
{
    // The script runner waits here, serving the debugger, until a command lets it go.
    m_holdingStop = true;
    // Testing m_active as well frees the script when the session ends without a command.
    while (m_holdingStop && m_active)
        waitStep();
    m_holdingStop = false;
}

std::vector<uint32_t> PlayerDebugger::addVMScripts(uint64_t key, const std::vector<std::string>& names)
{
    DebuggedMovie& movie = entry(key);
    movie.scriptVM = true;
    addToMovieList(key);
    std::vector<uint32_t> modules;
    // Holds just the scripts added by this call, so that those announced earlier aren't sent
    // again.
    DebuggedMovie added;
    added.key = key;
    for (const std::string& name : names) {
        // The movie's script-VM sources are numbered in the order they became known.
        uint32_t localIndex = uint32_t(movie.moduleMap.size());
        uint32_t module = nextModuleId();
        movie.moduleMap[localIndex] = module;
        movie.scripts[module] = { module, localIndex, 0, name, std::string() };
        added.scripts[module] = movie.scripts[module];
        modules.push_back(module);
    }
    sendScripts(added);
    return modules;
}

void PlayerDebugger::vmStopped(uint64_t key, const std::vector<StackFrame>& frames, BreakReason reason)
{
    if (!m_active)
        return;
    // A reason already pending, such as the fault set by reportException, says more than the VM's
    // own and is kept.
    if (m_breakReason == BreakReason::None)
        m_breakReason = reason;
    m_breakRequested = false;
    // Legacy offsets don't apply to a VM stop, so one left from an earlier stop is wiped.
    m_stoppedOffset = 0;
    sendBreak(key, frames.empty() ? std::vector<StackFrame> { StackFrame() } : frames);
    holdStop();
}

// Returns false when no active session could be told. While m_evaluating is set, the exception is
// reported but asks for no stop.
bool PlayerDebugger::reportException(const std::string& text, const DataRecorder* data)
{
    if (!m_active || !isConnected())
        return false;
    DataRecorder body;
    body.putU32(0);
    body.putString(text);
    body.putU8(data ? 1 : 0);
    if (data)
        body.putBytes(data->data(), size_t(data->length()));
    send(outbound::Exception, body);
    if (m_options.breakOnFault && !m_evaluating) {
        m_breakReason = BreakReason::Fault;
        // A legacy movie stops at its next breakCheck, if the step limit allows; the VM doesn't go
        // by this flag and is told directly.
        m_breakRequested = true;
        if (usesVM())
            m_vmBridge->breakNow();
    }
    return true;
}

// Sends the stop and then the call stack, both starting with the innermost location. Frames
// without text are left out of the joined text but still counted and sent in the stack, so its
// count matches the entries that follow.
void PlayerDebugger::sendBreak(uint64_t movie, const std::vector<StackFrame>& frames)
{
    if (!m_active)
        return;
    StackFrame innermost = frames.empty() ? StackFrame() : frames.front();
    std::string stackText;
    for (const StackFrame& frame : frames) {
        if (!frame.text.empty())
            stackText += frame.text + "\n";
    }
    DataRecorder stop;
    putLocation(stop, innermost.location);
    stop.putU64(innermost.thisId);
    stop.putString(stackText);
    send(outbound::Stopped, stop);

    DataRecorder stack;
    putLocation(stack, innermost.location);
    stack.putU32(uint32_t(frames.size()));
    for (const StackFrame& frame : frames) {
        putLocation(stack, frame.location);
        stack.putU64(frame.thisId);
        stack.putString(frame.text);
    }
    send(outbound::CallStack, stack);
    m_stoppedMovie = movie;
}

void PlayerDebugger::sendRunFinished()
{
    sendEmpty(outbound::RunFinished);
}

void PlayerDebugger::sendTrace(const std::string& text)
{
    // A connection is enough for a trace, whereas the events below need an active session.
    if (!isConnected())
        return;
    DataRecorder body;
    body.putString(text);
    send(outbound::Trace, body);
}

void PlayerDebugger::sendEvent(DebuggerEvent kind, const std::string& text)
{
    if (!m_active)
        return;
    switch (kind) {
    case DebuggerEvent::RecursionLimit:
        sendEmpty(outbound::RecursionLimit);
        break;
    case DebuggerEvent::LevelLimit:
        sendEmpty(outbound::LevelLimit);
        break;
    case DebuggerEvent::LoadFailed: {
        DataRecorder body;
        body.putString(text);
        send(outbound::LoadFailed, body);
        break;
    }
    case DebuggerEvent::Exception:
        reportException(text, nullptr);
        // reportException has already handled the fault, so the shared code below is skipped.
        return;
    }
    if (m_options.breakOnFault && !m_evaluating) {
        // The interpreter's next check stops where the fault happened.
        m_breakReason = BreakReason::Fault;
        m_breakRequested = true;
        // A failed load sets the reason and the request but doesn't break into the VM.
        if (kind != DebuggerEvent::LoadFailed && usesVM())
            m_vmBridge->breakNow();
    }
}

} // namespace debugger

#!/usr/bin/env python3
"""A stand-in remote debugger for the player's debugger tests.

Listens on a free loopback port (printed first on standard output), accepts one player and runs
a scenario (the small legacy movie; "player": a whole player; "tagged": the same showing the
password; "debuginfo": a whole player with debug information; "vm": script-VM code; "worker": a worker's
script-VM code in concurrent mode; "trace": a whole player whose scripts trace) over the
framed little-endian protocol, written from the message tables alone: every frame is a u32 body
length, a u32 type and the body. Each line it prints after the port states something it
received; the test compares the lines with what it expects. The scenario answers every
suspension (25) with a resume (23) and ends the session with message 13.
"""
import asyncio
import struct
import sys


def u32(value):
    return struct.pack("<I", value & 0xFFFFFFFF)


def u64(value):
    return struct.pack("<Q", value & 0xFFFFFFFFFFFFFFFF)


def text(value):
    return value.encode("utf-8") + b"\0"


class Body:
    """Reads the fields of one message body in order."""

    def __init__(self, data):
        self.data = data
        self.at = 0

    def take(self, fmt):
        size = struct.calcsize(fmt)
        value = struct.unpack_from(fmt, self.data, self.at)[0]
        self.at += size
        return value

    def u8(self):
        return self.take("<B")

    def u16(self):
        return self.take("<H")

    def u32(self):
        return self.take("<I")

    def u64(self):
        return self.take("<Q")

    def double(self):
        return self.take("<d")

    def text(self):
        end = self.data.index(b"\0", self.at)
        value = self.data[self.at:end].decode("utf-8")
        self.at = end + 1
        return value


class Debugger:
    def __init__(self, reader, writer):
        self.reader = reader
        self.writer = writer

    async def frame(self):
        header = await self.reader.readexactly(8)
        length, kind = struct.unpack("<II", header)
        body = await self.reader.readexactly(length)
        if kind == 25:
            # The player suspended itself after sending: let it go on.
            self.send(23)
        return kind, Body(body)

    async def until(self, wanted):
        """Frames up to and with the first of the type (suspensions and status left out)."""
        seen = []
        while True:
            kind, body = await self.frame()
            if kind not in (0, 25, 62):
                seen.append((kind, body))
            if kind == wanted:
                return seen

    def send(self, kind, body=b""):
        self.writer.write(u32(len(body)) + u32(kind) + body)

    async def ask(self, kind, body, answer):
        self.send(kind, body)
        await self.writer.drain()
        return (await self.until(answer))[-1][1]


def say(line):
    print(line, flush=True)


async def end_session(debugger, noticed=None):
    """Ends the session (13, no termination) and reads until the player closes the connection;
    a frame of a type in noticed prints its line on the way."""
    debugger.send(13, b"\0")
    await debugger.writer.drain()
    try:
        while True:
            kind, _ = await debugger.frame()
            if noticed and kind in noticed:
                say(noticed[kind])
    except (asyncio.IncompleteReadError, ConnectionError):
        say("closed")
    debugger.writer.close()


async def stop(debugger):
    frames = await debugger.until(27)
    stopped = [b for k, b in frames if k == 16][-1]
    location = stopped.u32()
    this = stopped.u64()
    stack = stopped.text()
    calls = frames[-1][1]
    calls.u32()
    count = calls.u32()
    say("stop %d:%d this %d frames %d%s" % (location & 0xFFFF, location >> 16, this - (1 << 64) if this >> 63 else this,
                                            count, " stack " + stack.replace("\n", "|") if stack else ""))


async def scenario(reader, writer):
    debugger = Debugger(reader, writer)
    opening = await debugger.until(15)
    say("open " + " ".join(str(kind) for kind, _ in opening))
    for kind, body in opening:
        if kind == 26:
            say("version %d pointer %d" % (body.u32(), body.u8()))
        elif kind == 12:
            say("parameter %s %s" % (body.text(), body.text()))
        elif kind == 13:
            say("clip %d %s" % (body.u64() - (1 << 64), body.text()))
        elif kind == 14:
            module, flags, name = body.u32(), body.u32(), body.text()
            say("script %d %s" % (module, name))
        elif kind == 19:
            count = body.u32()
            say("breakpoints " + " ".join("%d:%d" % (key & 0xFFFF, key >> 16) for key in (body.u32() for _ in range(count))))
    # Stopped at the breakpoint the debug information set: squelch, an option, the reason, the
    # frame, then step into.
    await stop(debugger)
    squelch = await debugger.ask(24, u32(0), 29)
    say("squelch %d" % squelch.u32())
    option = await debugger.ask(28, text("break_on_fault") + text("on"), 32)
    say("option %s %s" % (option.text(), option.text()))
    reason = await debugger.ask(35, b"", 40)
    say("reason %d movie %d offset %d below %d above %d" % (reason.u16(), reason.u16(), reason.u32(), reason.u32(), reason.u32()))
    frame = await debugger.ask(26, u32(0), 31)
    depth, _ = frame.u32(), frame.u32()
    names = []
    while frame.at < len(frame.data):
        frame.u64()
        name, kind, flags = frame.text(), frame.u16(), frame.u32()
        value = {0: lambda: frame.text(), 1: lambda: str(frame.u8()), 2: lambda: frame.text()}.get(kind, lambda: "")()
        if kind == 3:
            frame.u64(), frame.u32(), frame.u16(), frame.u16(), frame.text()
        names.append("%s=%s" % (name, value) if value else name)
    say("frame %d %s" % (depth, " ".join(names)))
    debugger.send(21)
    await stop(debugger)
    debugger.send(21)
    await stop(debugger)
    variable = await debugger.ask(25, u64(0) + text("x") + u32(0), 30)
    variable.u64()
    say("variable %s type %d value %s" % (variable.text(), variable.u16(), (variable.u32(), variable.text())[1]))
    debugger.send(22)
    await stop(debugger)
    accepted = await debugger.ask(17, u32((2 << 16) | 1), 19)
    count = accepted.u32()
    say("breakpoint set %d %s" % (count, " ".join("%d:%d" % (key & 0xFFFF, key >> 16) for key in (accepted.u32() for _ in range(count)))))
    debugger.send(15)
    await stop(debugger)
    debugger.send(19)
    debugger.send(15)
    # Player controls and the end of the session.
    debugger.send(5)
    players = await debugger.ask(53, b"", 60)
    say("players %d" % players.u32())
    await end_session(debugger)


async def player_scenario(reader, writer, password_shown=False):
    """A whole player started by the launcher: its opening, options, one suspension and resume,
    a player control, the player list and the end of the session. With password_shown the
    password parameter is printed with its value."""
    debugger = Debugger(reader, writer)
    opening = await debugger.until(15)
    say("open " + " ".join(str(kind) for kind, _ in opening))
    for kind, body in opening:
        if kind == 12:
            name = body.text()
            value = body.text()
            say("parameter %s %s" % (name, value) if password_shown and name == "password" else "parameter %s" % name)
    option = await debugger.ask(28, text("break_on_fault") + text("on"), 32)
    say("option %s %s" % (option.text(), option.text()))
    option = await debugger.ask(27, text("can_terminate"), 32)
    say("option %s %s" % (option.text(), option.text()))
    # The player reports its status, then suspends itself until resumed.
    reported = False
    while True:
        header = await reader.readexactly(8)
        length, kind = struct.unpack("<II", header)
        await reader.readexactly(length)
        if kind == 0 and not reported:
            reported = True
            say("status")
        if kind == 25:
            say("suspended")
            break
    debugger.send(23)
    debugger.send(6)
    players = await debugger.ask(53, b"", 60)
    say("players %d" % players.u32())
    await end_session(debugger)


def record(body):
    """One variable record as "name=value" (objects by class name)."""
    body.u64()
    name, kind, _flags = body.text(), body.u16(), body.u32()
    if kind in (0, 2):
        value = body.text()
    elif kind == 1:
        value = "true" if body.u8() else "false"
    elif kind == 3:
        body.u64(), body.u32(), body.u16(), body.u16()
        value = "<%s>" % body.text()
    else:
        value = {5: "null", 6: "undefined"}.get(kind, "?")
    return "%s=%s" % (name, value)


def module_named(opening, suffix, announce=False):
    """The number of the script unit whose announced name ends with suffix (0 if none)."""
    module = 0
    for kind, body in opening:
        if kind == 14:
            number, _flags, name = body.u32(), body.u32(), body.text()
            if name.endswith(suffix):
                module = number
                if announce:
                    say("script %s" % name)
    return module


async def vm_scenario(reader, writer):
    """Script-VM code: a breakpoint by source file and line in a method, the stop, a local read
    by name, the frame, a step over, another local, an exception offered to the debugger, and
    clear-all taking the breakpoint out of the VM."""
    debugger = Debugger(reader, writer)
    module = module_named(await debugger.until(15), "Inspect.gs", announce=True)
    caught = await debugger.ask(51, b"\1", 56)
    say("report caught %d" % caught.u8())
    functions = await debugger.ask(40, u32(module) + u32(0), 45)
    functions.u32()
    described = []
    for _ in range(functions.u32()):
        _offset, first, last, name = functions.u32(), functions.u32(), functions.u32(), functions.text()
        described.append("%s lines %d-%d" % (name, first, last))
    say("functions " + ", ".join(described))
    refused = await debugger.ask(28, text("notify_on_failure") + text("true"), 32)
    refused = await debugger.ask(17, u32((1 << 16) | module), 19)
    say("breakpoint on a line without code: %d" % refused.u32())
    accepted = await debugger.ask(17, u32((3 << 16) | module), 19)
    count = accepted.u32()
    say("breakpoint %d %s" % (count, " ".join("line %d" % (accepted.u32() >> 16) for _ in range(count))))
    frames = await debugger.until(27)
    stopped = [b for k, b in frames if k == 16][-1]
    location = stopped.u32()
    say("stop line %d module ok %s this %d" % (location >> 16, (location & 0xFFFF) == module, stopped.u64()))
    reason = await debugger.ask(35, b"", 40)
    say("reason %d" % reason.u16())
    count = await debugger.ask(25, u64(0) + text("count") + u32(0), 30)
    say("variable " + record(count))
    frame = await debugger.ask(26, u32(0), 31)
    depth, _ = frame.u32(), frame.u32()
    names = []
    while frame.at < len(frame.data):
        names.append(record(frame))
    say("frame %d %s" % (depth, " ".join(names)))
    past = await debugger.ask(26, u32(40), 31)
    say("frame past the stack %d bytes %d" % (past.u32() - (1 << 32), len(past.data)))
    debugger.send(20)
    frames = await debugger.until(27)
    stopped = [b for k, b in frames if k == 16][-1]
    say("stepped to line %d" % (stopped.u32() >> 16))
    total = await debugger.ask(25, u64(0) + text("total") + u32(0), 30)
    say("variable " + record(total))
    debugger.send(15)
    # The next run stops at the breakpoint again; clear-all takes it out of the VM.
    await debugger.until(27)
    say("stopped again")
    debugger.send(19)
    debugger.send(15)
    await debugger.writer.drain()
    thrown = await debugger.until(36)
    body = thrown[-1][1]
    body.u32()
    say("exception %s data %d" % (body.text().split("\n")[0], body.u8()))
    await end_session(debugger, {16: "stopped after clear-all", 27: "stopped after clear-all"})


async def vm_wide_scenario(reader, writer):
    """Script-VM code past line 65535 in wide locations: a breakpoint by module and full line,
    the stop there, a step over to the next line, then the breakpoint cleared."""
    debugger = Debugger(reader, writer)
    module = module_named(await debugger.until(15), "Far.gs")
    await debugger.ask(28, text("wide_line_debugger") + text("true"), 32)
    accepted = await debugger.ask(17, u32(module) + u32(70001), 19)
    count = accepted.u32()
    say("breakpoint %d %s" % (count, " ".join("%s:%d" % (accepted.u32() == module, accepted.u32()) for _ in range(count))))
    frames = await debugger.until(27)
    stopped = [b for k, b in frames if k == 16][-1]
    say("stop module ok %s line %d" % (stopped.u32() == module, stopped.u32()))
    step = await debugger.ask(25, u64(0) + text("step") + u32(0), 30)
    say("variable " + record(step))
    debugger.send(20)
    frames = await debugger.until(27)
    stack = [b for k, b in frames if k == 27][-1]
    stack.u32()
    say("stepped to line %d" % stack.u32())
    debugger.send(18, u32(module) + u32(70001))
    debugger.send(15)
    await end_session(debugger, {16: "stopped after clear", 27: "stopped after clear"})


async def worker_scenario(reader, writer):
    """A worker's script-VM code in concurrent mode: the worker joins, is selected, announces its
    source files as its code runs, stops at a breakpoint set by line, shows a local, continues,
    and the selection goes back to the main player before the session ends."""
    debugger = Debugger(reader, writer)
    await debugger.until(15)
    concurrent = await debugger.ask(28, text("concurrent_debugger") + text("on"), 32)
    say("option %s %s" % (concurrent.text(), concurrent.text()))
    joined = await debugger.until(58)
    worker = joined[-1][1].u32()
    debugger.send(54, u32(worker))
    await debugger.writer.drain()
    frames = await debugger.until(61)
    selected = frames[-1][1]
    say("selected worker %s answer %d" % (selected.u32() == worker, selected.u8()))
    # The worker's source files come with its opening or as its code first runs.
    module = module_named(frames, "Inspect.gs")
    while not module:
        module = module_named(await debugger.until(14), "Inspect.gs")
    accepted = await debugger.ask(17, u32((3 << 16) | module), 19)
    count = accepted.u32()
    say("breakpoint %d %s" % (count, " ".join("line %d" % (accepted.u32() >> 16) for _ in range(count))))
    frames = await debugger.until(27)
    stopped = [b for k, b in frames if k == 16][-1]
    location = stopped.u32()
    say("worker stopped at line %d module ok %s" % (location >> 16, (location & 0xFFFF) == module))
    count = await debugger.ask(25, u64(0) + text("count") + u32(0), 30)
    say("variable " + record(count))
    debugger.send(19)
    debugger.send(15)
    main = await debugger.ask(54, u32(1), 61)
    say("selected main %d answer %d" % (main.u32(), main.u8()))
    await end_session(debugger)


async def debug_info_scenario(reader, writer):
    """A whole player whose legacy root movie has its debug information beside it: the script
    units and breakpoints it describes arrive once it has been read (in the opening when the
    movie waited for it before it started), then the session ends."""
    debugger = Debugger(reader, writer)
    opening = await debugger.until(15)
    say("open " + " ".join(str(kind) for kind, _ in opening if kind not in (14, 19, 20)))
    # The movie waited for its debug information, so it may be described in the opening already.
    if any(kind == 20 for kind, _ in opening):
        say("described in the opening")
        described = opening
    else:
        described = await debugger.until(15)
    for kind, body in described:
        if kind == 20:
            say("scripts %d movie %d" % (body.u32(), body.u32()))
        elif kind == 14:
            module, _flags, name = body.u32(), body.u32(), body.text()
            say("script %d %s" % (module, name))
        elif kind == 19:
            count = body.u32()
            say("breakpoints " + " ".join("%d:%d" % (key & 0xFFFF, key >> 16) for key in (body.u32() for _ in range(count))))
    info = await debugger.ask(33, struct.pack("<H", 0), 35)
    say("debug information %d bytes" % len(info.data))
    await end_session(debugger)


async def trace_scenario(reader, writer):
    """A whole player whose scripts trace: the trace messages (5) with their texts up to the
    first that starts with "mouseUp", then the end of the session."""
    debugger = Debugger(reader, writer)
    await debugger.until(15)
    say("open")
    while True:
        line = (await debugger.until(5))[-1][1].text()
        say("trace " + line)
        if line.startswith("mouseUp"):
            break
    await end_session(debugger)


async def main():
    finished = asyncio.get_running_loop().create_future()
    scenarios = {"player": player_scenario, "vm": vm_scenario, "vmwide": vm_wide_scenario, "debuginfo": debug_info_scenario,
                 "worker": worker_scenario, "trace": trace_scenario,
                 "tagged": lambda reader, writer: player_scenario(reader, writer, password_shown=True)}
    run = scenarios.get(sys.argv[1] if sys.argv[1:] else "", scenario)

    async def serve(reader, writer):
        try:
            await run(reader, writer)
        except Exception as error:  # Reported to the test as a line it does not expect.
            say("error %r" % (error,))
        if not finished.done():
            finished.set_result(True)

    server = await asyncio.start_server(serve, "127.0.0.1", 0)
    say(server.sockets[0].getsockname()[1])
    try:
        await asyncio.wait_for(finished, 60)
    except asyncio.TimeoutError:
        say("timed out")
    server.close()


asyncio.run(main())

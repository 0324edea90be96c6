// The program of the telemetry test movie: its script initializer answers the profiler's "echo"
// command with the arguments it was sent, sends the metric "custom" with {a: 1} and traces
// whether the profiler is connected yet.
package glimt.telemetrytest {
    public function echo(args:*):* asm {
        getlocal1
        returnvalue
    }
}

script init asm {
    getlocal0
    pushscope
    getlex glimt.profiler.Telemetry
    pushstring "echo"
    getlex glimt.telemetrytest.echo
    callpropvoid registerCommandHandler, 2
    getlex glimt.profiler.Telemetry
    pushstring "custom"
    pushstring "a"
    pushbyte 1
    newobject 1
    callpropvoid sendMetric, 2
    findpropstrict trace
    pushstring "telemetry handler registered"
    callpropvoid trace, 1
    returnvoid
}

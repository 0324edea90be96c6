// The program of the saved-state movie: its script initializer finds the "state" store in the
// application's storage folder, traces the visits it holds (undefined on the first launch), adds
// one and flushes. A later launch finds the new count.
script init asm {
    .locals 2
    getlocal0
    pushscope
    getlex glimt.net.SharedObject
    pushstring "state"
    callproperty getLocal, 1
    setlocal1
    findpropstrict trace
    pushstring "visits"
    getlocal1
    getproperty data
    getproperty visits
    callpropvoid trace, 2
    getlocal1
    getproperty data
    getlocal1
    getproperty data
    getproperty visits
    convert_i
    increment_i
    setproperty visits
    findpropstrict trace
    pushstring "saved"
    getlocal1
    callproperty flush, 0
    callpropvoid trace, 2
    returnvoid
}

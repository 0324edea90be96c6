// The program of an application movie that calls the function of an extension's library.
script init asm {
    getlocal0
    pushscope
    findpropstrict trace
    findpropstrict glimt.librarytest.greet
    pushstring "application"
    callproperty glimt.librarytest.greet, 1
    callpropvoid trace, 1
    returnvoid
}

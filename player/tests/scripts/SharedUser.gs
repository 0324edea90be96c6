// The second block of a movie: its initializer makes the class of the movie's first block.
script init asm {
    getlocal0
    pushscope
    findpropstrict trace
    pushstring "user"
    callpropvoid trace, 1
    findpropstrict glimt.shared.Base
    constructprop glimt.shared.Base, 0
    pop
    findpropstrict trace
    pushstring "user made a base"
    callpropvoid trace, 1
    returnvoid
}

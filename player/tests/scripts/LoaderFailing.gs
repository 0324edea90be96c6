// The program of a loaded movie whose initializer throws.
script init asm {
    getlocal0
    pushscope
    findpropstrict Error
    pushstring "child init fails"
    constructprop Error, 1
    throw
}

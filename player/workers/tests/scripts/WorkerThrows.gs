// The program of a background worker whose first frame throws.
script init asm {
    getlocal0
    pushscope
    pushstring "worker failed"
    throw
}

// The script half of a native extension, carried by its library movie: a function of the
// extension's package, and a trace when the library's script starts.
package glimt.librarytest {
    public function greet(name:*):* asm {
        pushstring "hello from the library, "
        getlocal1
        add
        returnvalue
    }
}

script init asm {
    getlocal0
    pushscope
    findpropstrict trace
    pushstring "library ready"
    callpropvoid trace, 1
    returnvoid
}

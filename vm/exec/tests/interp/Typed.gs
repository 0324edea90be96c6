// Methods with declared builtin result types. The block names int and String without the core
// library that defines them, so its types do not resolve and the verifier cannot run on it.
package glimt.interptest {
    public function asInt(v:*):int asm {
        getlocal1
        returnvalue
    }

    public function asString(v:*):String asm {
        getlocal1
        returnvalue
    }
}

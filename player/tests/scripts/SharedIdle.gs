// A lazily initialised block nothing uses: its class is never initialised.
package glimt.idle {
    public class Idle {
        static init asm {
            findpropstrict trace
            pushstring "idle initialised"
            callpropvoid trace, 1
            returnvoid
        }
    }
}

// The first block of a movie: a class the movie's other block makes, initialised on first use.
package glimt.shared {
    public class Base {
        public function Base() asm {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            returnvoid
        }
        static init asm {
            findpropstrict trace
            pushstring "base initialised"
            callpropvoid trace, 1
            returnvoid
        }
    }
}

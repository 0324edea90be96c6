// Classes linked to symbols that cannot stand for them: one is no display object, the other's
// constructor throws.
package glimt.faults {
    import glimt.display.MovieClip;

    public class NotDisplay {
        public function NotDisplay() asm {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            returnvoid
        }
    }

    public class Thrower extends MovieClip {
        public function Thrower() asm {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            findpropstrict Error
            pushstring "thrower refuses"
            constructprop Error, 1
            throw
        }
    }
}

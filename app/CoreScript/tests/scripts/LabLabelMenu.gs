// Stand-ins for the lab menu's tests: a controller that keeps, in order, the closing and clearing
// the menu's reset asks of it.
package lab.test {
    public class ResetProbe {
        public var calls:Array;
        public function ResetProbe() asm {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            getlocal0
            newarray 0
            setproperty calls
            returnvoid
        }
        public function d_quit(n:*):void asm {
            getlocal0
            getproperty calls
            pushstring "d_quit"
            callpropvoid push, 1
            returnvoid
        }
        public function d_ac(n:*):void asm {
            getlocal0
            getproperty calls
            pushstring "d_ac"
            callpropvoid push, 1
            returnvoid
        }
    }
}

// Stand-ins for the settings store's tests: the lab menu's class (its pages are the laboratory's
// art) and a bench that counts what the menu asks of it.
package lab.test {
    import glimt.display.MovieClip;

    public dynamic class SettingsMenu extends MovieClip {
        public function SettingsMenu() asm {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            getlocal0
            callpropvoid stop, 0
            returnvoid
        }
    }

    // A bench that counts the saves and loads of the lab asked of it.
    public class BenchProbe {
        public var stores:int;
        public var loads:int;
        public function BenchProbe() asm {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            returnvoid
        }
        public function iStore():void asm {
            getlocal0
            getlocal0
            getproperty stores
            increment_i
            setproperty stores
            returnvoid
        }
        public function iLoad():void asm {
            getlocal0
            getlocal0
            getproperty loads
            increment_i
            setproperty loads
            returnvoid
        }
    }
}

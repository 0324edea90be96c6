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

    // The settings panel's document: the world and controller it finds on its root, and the
    // report and share screens it opens, counted.
    public dynamic class PanelMain extends MenuMain {
        public var reports:int;
        public var shares:int;
        public function PanelMain() asm {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            returnvoid
        }
        public function Report():void asm {
            getlocal0
            getlocal0
            getproperty reports
            increment_i
            setproperty reports
            returnvoid
        }
        public function PT():void asm {
            getlocal0
            getlocal0
            getproperty shares
            increment_i
            setproperty shares
            returnvoid
        }
    }

    // The lab menu's settings page as far as the panel uses it: the backdrop `Board` behind
    // the panel `movSet`.
    public dynamic class PanelPage extends MovieClip {
        public var Board:MovieClip;
        public var movSet:MovieClip;
        public function PanelPage() asm {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            getlocal0
            callpropvoid stop, 0
            returnvoid
        }
    }
}

// Words, formula text, screen metrics and the language of the laboratory's interface.
package {
    import glimt.display.Stage;

    // The words that name the actions of the lab report.
    public class ActionType {
        public static const ADDEQUIP:String = "Add equipment";
        public static const ADDSUB:String = "Add substances";
        public static const ADDLID:String = "Add lid";
        public static const LINKTUBE:String = "Link tube";
        public static const SETLAB:String = "Set lab";
        public static const PUT:String = "Put";
        public static const POUR:String = "Pour";
        public static const DELETE:String = "Delete";
        public static const CLEARSUB:String = "Clear sub";
        public static const IGNITE:String = "Ignite";
        public static const DISIGNITE:String = "Disignite";
        public static const REACTION:String = "Reaction Start";
        public static const STIR:String = "Stir";
        public static const TESTPH:String = "TestPh";
        public static const TESTDT:String = "TestDt";
        public static const BURN:String = "Burn";
        public static const FREEZE:String = "Freeze";
        public static const EXPLODE:String = "Explode";
        public static const CLEAN:String = "Clean";
        public static const SUCK:String = "Suck";
        public static const LEAK:String = "Leak";
        public static const TRACE:String = "Trace";
        public function ActionType();
    }

    // Formulas as rich text: large letters, smaller digit runs.
    public class CGN {
        private static const size:Number = 17;
        private static const subsize:Number = 13;
        public function CGN();
        public static function Ch(formula:String):String;
        public static function Ch2(formula:String, add:Number = 0):String;
        public static function Cn(n:Number):String;
    }

    // Formula digits as Unicode subscript digits for plain text.
    public class iSubscriptor {
        public function iSubscriptor();
        public static function iSub(text:String):String;
        private static function strReplace(text:String, from:String, to:String):String;
    }

    // Numbers kept per name by the number ruler.
    public class iKnowEle {
        private static var iKnow:Object;
        public function iKnowEle();
        public static function Set(name:String, value:Number, index:Number):void;
        public static function Get(name:String, index:Number):Number;
    }

    // The laboratory's two-letter language from the system's language.
    public class iLoc {
        public static var LG:String = "en";
        public static var LG2:String = "en";
        public function iLoc();
    }

    // The device class and scale factors from the full-screen size of the stage.
    public class Window {
        private static var _stage:Stage;
        public function Window();
        public static function init(stage:Stage):void;
        public static function getWidth(p:Number = 100):Number;
        public static function getHeight(p:Number = 100):Number;
        public static function getDev():Number;
        public static function getRes():Number;
        public static function getResBase():Number;
        public static function getRes2():Number;
        public static function getRes3():Number;
        public static function report():void;
    }
}

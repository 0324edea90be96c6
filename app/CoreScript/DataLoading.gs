// The data files' parser and the chain that reads the four files into the chemical database.
// The parser is a URL loader: until the script class URLLoader exists it cannot be made, and
// reading the files raises the not-built error naming that class. Installing records that
// arrived some other way works.
package {
    import glimt.utils.Dictionary;

    // Reads one comma-separated data file into records (an URL loader once that class exists).
    public class CSV {
        public function CSV(request:* = null);
    }

    // The database the loading chain fills, with the operations each finished file runs.
    public class Database {
        public static var cdb:cDb;
        public static var Installed:Boolean;
        public static var Total:Number;
        public static var ChemList:Array;
        public static var ChemPool:Dictionary;
        public static var ReactionPool:Dictionary;
        public static var myXML:XML;
        public var cdb:cDb;
        public function Database();
        public static function init(database:cDb):void;
        private static function LoadCSV():void;
        public static function Install(records:Array):void;
        public static function InstallReaction(records:Array):void;
        private static function AddChem(record:Array, position:Number):void;
        private static function AddReaction(record:Array):void;
        public static function finishUp():void;
        public static function iLoad():void;
        public static function TotalChemical():Number;
        public static function Print():void;
        private static function loadError(event:*):void;
    }

    // The four data files, read one after another.
    public class CSVLoader {
        public static var csv:CSV;
        public static var csvo:CSV;
        public static var csvr:CSV;
        public static var csvor:CSV;
        public function CSVLoader();
        public static function Load():void;
    }
}

// The data files' parser, a URL loader, and the chain that reads the four files into the
// chemical database.
package {
    import glimt.events.Event;
    import glimt.net.URLLoader;
    import glimt.net.URLRequest;
    import glimt.utils.Dictionary;

    // Reads one comma-separated data file: once its text has arrived, `data` holds its records,
    // each an Array of field texts, with the first record taken off as the header.
    public class CSV extends URLLoader {
        private var FieldSeperator:String;
        private var FieldEnclosureToken:String;
        private var RecordsetDelimiter:String;
        private var Header:Array;
        private var EmbededHeader:Boolean;
        private var HeaderOverwrite:Boolean;
        private var SortField:*;
        private var SortSequence:String;
        public function CSV(request:URLRequest = null);
        public function get fieldSeperator():String;
        public function set fieldSeperator(value:String):void;
        public function get fieldEnclosureToken():String;
        public function set fieldEnclosureToken(value:String):void;
        public function get recordsetDelimiter():String;
        public function set recordsetDelimiter(value:String):void;
        public function get embededHeader():Boolean;
        public function set embededHeader(value:Boolean):void;
        public function get headerOverwrite():Boolean;
        public function set headerOverwrite(value:Boolean):void;
        public function get header():Array;
        public function set header(value:Array):void;
        public function get headerHasValues():Boolean;
        public function get dataHasValues():Boolean;
        public function decode(event:Event = null):void;
        public function getRecordSet(index:int):Array;
        public function addRecordSet(record:Array, position:* = null):void;
        public function deleteRecordSet(position:int, count:int = 1):Boolean;
        public function search(needle:*, removeDuplicates:Boolean = true):Array;
        public function sort(column:* = 0, sequence:String = "ASC"):void;
        public function encode():void;
        public function dump():String;
    }

    // The database the loading chain fills, with the operations each finished file runs.
    public class Database {
        public static var cdb:cDb;
        public static var Installed:Boolean;
        public static var Total:Number;
        public static var ChemList:Array;
        public static var ChemPool:Dictionary;
        public static var ReactionPool:Dictionary;
        public static var ldr:URLLoader;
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
        // It walks nothing and prints nothing.
        [answer] public static function Print():void;
        private static function loadError(event:*):void;
    }

    // The four data files, read one after another; a file that cannot be read is reported
    // and the chain goes on with the next.
    public class CSVLoader {
        public static var csv:CSV;
        public static var csvo:CSV;
        public static var csvr:CSV;
        public static var csvor:CSV;
        public function CSVLoader();
        public static function Load():void;
        private static function loaded(event:Event):void;
        private static function loadedo(event:Event):void;
        private static function loadedr(event:Event):void;
        private static function loadedor(event:Event):void;
        private static function failed(event:Event):void;
    }
}

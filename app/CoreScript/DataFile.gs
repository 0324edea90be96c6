// The data files' text helpers (the parser of the files extends the URL loader and comes with
// it).
package {
    // Trimming and counting over the comma-joined text of a token list.
    public class StringUtils {
        public static var NEWLINE_TOKENS:Array;
        public static var WHITESPACE_TOKENS:Array;
        public function StringUtils();
        public static function trim(text:String, tokens:Array = null):String;
        public static function trimLeft(text:String, tokens:Array = null):String;
        public static function trimRight(text:String, tokens:Array = null):String;
        public static function count(text:String, token:String, start:Number = 0, end:Number = 0):Number;
    }
}

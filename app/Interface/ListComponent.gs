// The list component of the lab menu's atmosphere page: the rows it shows and the list itself.
package gt.data {
    // Rows of named fields, kept in order. Each row is the object given, not a copy.
    public class DataProvider {
        private var _items:Array;
        // An Array's elements become the first rows; anything else leaves the rows empty.
        public function DataProvider(value:Object = null);
        public function get length():uint;
        public function addItem(item:Object):void;
        public function getItemAt(index:uint):Object;
        public function removeAll():void;
        // The rows as a new Array.
        public function toArray():Array;
    }
}

package gt.controls {
    import glimt.display.Sprite;
    import gt.data.DataProvider;

    // A column of lines, one a row of its data provider, `rowHeight` pixels apart: each line
    // shows the row's fields named by `columns`, in their order, a Percentage followed by "%".
    public class List extends Sprite {
        private var _dataProvider:DataProvider;
        private var _columns:Array;
        private var _rowHeight:Number;
        public function List();
        public function get dataProvider():DataProvider;
        // A new provider replaces every line; null empties the list.
        public function set dataProvider(value:DataProvider):void;
        public function get columns():Array;
        public function set columns(value:Array):void;
        public function get rowHeight():Number;
        public function set rowHeight(value:Number):void;
        public function get length():uint;
        public function getItemAt(index:uint):Object;
        // The text of the line of a row ("" past the last row).
        public function lineText(index:uint):String;
        private function drawLines():void;
    }
}

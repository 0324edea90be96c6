// A block for the interpreter: no natives, and every method gets bytecode.
package glimt.interp {
    public interface IArea {
        function area():Number;
    }

    public class Shape implements IArea {
        public var name:String = "shape";
        public function Shape(name:String = "shape");
        public function area():Number;
    }

    public class Square extends Shape {
        public var side:Number = 1;
        public function Square(side:Number);
        override public function area():Number asm {
            getlocal0
            getproperty side
            getlocal0
            getproperty side
            multiply
            returnvalue
        }
    }

    public function unit():Square;
}

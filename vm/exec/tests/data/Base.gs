public dynamic class Object {
    public function Object();
}
public dynamic class Class {
}
public final class Number {
}
public interface IShape {
    function area():Number;
    function get label():Object;
}
public class Shape implements IShape {
    public var x:Number;
    public function Shape();
    public function area():Number;
    public function move(dx:Number, dy:Number):void;
    public final function locked():void;
    public function get label():Object;
}
public class Circle extends Shape {
    public var radius:Number;
    override public function area():Number;
    public function set label(v:Object):void;
}

package glimt.geom {
    import glimt.events.IEventDispatcher;
    import glimt.events.*;

    [Event(name="change", type="glimt.events.Event")]
    [ExcludeClass]
    public class Shape implements IEventDispatcher {
        public var x:Number = 0.5;
        public var y:int = -7;
        public var id:uint = 3000000000;
        public var name:String = "shape\n\"quoted\" \u00e9";
        public var visible:Boolean = true;
        public var hidden:Boolean = false;
        public var owner:Object = null;
        public var anything;
        public var vec:Vector.<int>;
        public var nested:Vector.<Vector.<String>>;
        protected var bounds:Rect;
        private var secret:Number = 1e300;
        internal var tag:* = 42;
        GS3 var extra:Namespace = GS3;
        public const KIND:String = "shape";

        public function Shape(x:Number = 0, y:int = 0, ...more);
        public function get area():Number;
        public function set area(value:Number):void;
        public function dispatchEvent(event:Event):Boolean;
        public function addEventListener(type:String, listener:Function, useCapture:Boolean = false,
                                         priority:int = 0, weak:Boolean = true):void;
        protected function layout(a:*, b:Object = undefined):void body(arguments, activation, maxstack = 4);
        private function check():Boolean body(catch(Error, e), catch(*), setsdxns, paramnames);
        final function locked():void;
        static protected function make():Shape;
        public static function create(kind:String = "circle", size:Number = NaN):Shape;
        public static var count:int = 0;
        static init body(locals = 2);
    }

    public final class Circle extends Shape {
        public var radius:Number = 1.0;
        public function Circle(r:Number = 1);
        override public function get area():Number;
        override public final function dispatchEvent(event:Event):Boolean;
    }

    internal class Helper {
        public function Helper(a:int, b:uint, c:Number, d:String, e:Boolean);
    }

    public sealed class Rect {
        public var w:Number, h:Number;
    }

    public function distance(a:Shape, b:Shape):Number;
    internal var helpers:Array = null;
    closure function compare(a:*, b:*):int;
    [API("5")] public function versioned():void;
    [ExecPolicy(OSR="100")] public function hot():void;

    pool {
        name LENGTH = length;
        name ANY_LENGTH = [public, internal]::length;
        string EMPTY = "";
        double THIRD = 0.3333333333333333;
        namespace GEOM = package("glimt.geom");
    }
}

// Private to this file.
private class Cache {
    public var size:int = -0;
}


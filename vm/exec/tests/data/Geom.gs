package glimt.geom {
    public class GeomBase {
        public function GeomBase();
        public function scale(a:Number):void;
    }
    public class GeomSub extends GeomBase {
        public function GeomSub();
        override public function scale(a:Number, b:Number = 1):void;
    }
}

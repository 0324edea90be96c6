public interface IWide {
    function a0():void;
    function a1():void;
    function a2():void;
    function a3():void;
    function a4():void;
    function a5():void;
    function a6():void;
    function a7():void;
    function a8():void;
    function a9():void;
    function get size():Number;
    function set size(v:Number):void;
}
public interface INarrow {
    function only():void;
}
public class Wide implements IWide {
    public function Wide();
    public function a0():void;
    public function a1():void;
    public function a2():void;
    public function a3():void;
    public function a4():void;
    public function a5():void;
    public function a6():void;
    public function a7():void;
    public function a8():void;
    public function a9():void;
    public function get size():Number;
    public function set size(v:Number):void;
}
public class WideChild extends Wide implements INarrow {
    public function WideChild();
    override public function a3():void;
    override public function a8():void;
    public function only():void;
}
public class Plain {
    public function Plain();
    public function a0():void;
}
public class Empty extends Wide {
}

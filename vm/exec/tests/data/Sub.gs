public class Sub extends Shape {
    public var y:Number;
    public var label2:Object;
}

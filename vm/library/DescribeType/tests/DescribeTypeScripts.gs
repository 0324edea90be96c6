// Classes of a script, described by describeType and describeTypeJSON: an interface, a base
// class, and a class that extends the base, implements the interface and declares variables,
// a constant, accessors, methods with optional parameters, members in a namespace with a URI
// and metadata on the class and its members.
package glimt.tests {
    import glimt.utils.*;

    public interface IShape {
        function area():Number;
    }

    public class BaseShape {
        public var id:int;
        public function describe(prefix:String, count:int = 2):String;
        public function get origin():String;
    }

    [Entity(table="shapes", cached="yes")]
    [Sealed]
    public dynamic class Circle extends BaseShape implements IShape {
        public var radius:Number = 1;
        public const kind:String = "circle";
        [Bindable(event="labelChanged")]
        public var label:String;
        glimt_proxy var hidden:*;
        public function Circle(r:Number = 1, ...rest);
        public function get diameter():Number;
        public function set diameter(v:Number):void;
        [Inspectable]
        public function set tint(v:uint):void;
        public function area():Number;
        override public function describe(prefix:String, count:int = 2):String;
        [Deprecated(replacement="area")]
        glimt_proxy function scaled(by:Number, around:BaseShape = null):Circle;
        public static var count:int;
        public static function make():Circle;
    }

    // describeType(value, GLIMT10_FLAGS) as the text of its document.
    public function describeCircle():String asm {
        findpropstrict pondrak.describeType
        findpropstrict glimt.tests.Circle
        constructprop glimt.tests.Circle, 0
        getlex pondrak.GLIMT10_FLAGS
        callproperty pondrak.describeType, 2
        returnvalue
    }

    public function describeCircleClass():String asm {
        findpropstrict pondrak.describeType
        getlex glimt.tests.Circle
        getlex pondrak.GLIMT10_FLAGS
        callproperty pondrak.describeType, 2
        returnvalue
    }

    public function describeInterface():String asm {
        findpropstrict pondrak.describeType
        getlex glimt.tests.IShape
        getlex pondrak.GLIMT10_FLAGS
        callproperty pondrak.describeType, 2
        returnvalue
    }

    // Fields of describeTypeJSON(new Circle, every flag): the name, isStatic, the count of
    // bases, the third method's name, uri and second parameter's optional flag, the third
    // variable's access, the third accessor's access and the constructor's first parameter
    // type, joined by " ".
    public function describeCircleJSON():String asm {
        findpropstrict internal("pondrak")::describeTypeJSON
        findpropstrict glimt.tests.Circle
        constructprop glimt.tests.Circle, 0
        pushint 1535
        callproperty internal("pondrak")::describeTypeJSON, 2
        dup
        setlocal1
        getproperty name
        pushstring " "
        add
        getlocal1
        getproperty isStatic
        add
        pushstring " "
        add
        getlocal1
        getproperty traits
        setlocal2
        getlocal2
        getproperty bases
        getproperty length
        add
        pushstring " "
        add
        getlocal2
        getproperty methods
        pushbyte 2
        getproperty [public]::[]
        setlocal3
        getlocal3
        getproperty name
        add
        pushstring " "
        add
        getlocal3
        getproperty uri
        add
        pushstring " "
        add
        getlocal3
        getproperty parameters
        pushbyte 1
        getproperty [public]::[]
        getproperty optional
        add
        pushstring " "
        add
        getlocal2
        getproperty variables
        pushbyte 2
        getproperty [public]::[]
        getproperty access
        add
        pushstring " "
        add
        getlocal2
        getproperty accessors
        pushbyte 2
        getproperty [public]::[]
        getproperty access
        add
        pushstring " "
        add
        getlocal2
        getproperty constructor
        pushbyte 0
        getproperty [public]::[]
        getproperty type
        add
        returnvalue
    }

    // getQualifiedClassName and getQualifiedSuperclassName of an instance and of the class.
    public function circleNames():String asm {
        findpropstrict pondrak.getQualifiedClassName
        findpropstrict glimt.tests.Circle
        constructprop glimt.tests.Circle, 0
        callproperty pondrak.getQualifiedClassName, 1
        pushstring " "
        add
        findpropstrict pondrak.getQualifiedSuperclassName
        getlex glimt.tests.Circle
        callproperty pondrak.getQualifiedSuperclassName, 1
        add
        pushstring " "
        add
        findpropstrict pondrak.getQualifiedSuperclassName
        getlex glimt.tests.BaseShape
        callproperty pondrak.getQualifiedSuperclassName, 1
        add
        returnvalue
    }
}

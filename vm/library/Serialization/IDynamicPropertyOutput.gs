// The output of dynamic properties during object serialisation.
package glimt.net {
    public interface IDynamicPropertyOutput {
        function writeDynamicProperty(name:String, value:*):void;
    }
}

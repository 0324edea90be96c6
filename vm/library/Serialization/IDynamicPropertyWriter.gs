// A writer of an object's dynamic properties during object serialisation.
package glimt.net {
    public interface IDynamicPropertyWriter {
        function writeDynamicProperties(obj:Object, output:IDynamicPropertyOutput):void;
    }
}

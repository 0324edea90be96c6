// The output handed to an IDynamicPropertyWriter.
package glimt.net {
    [native(cls="DynamicPropertyOutputClass", instance="DynamicPropertyOutputObject", methods="auto")]
    public class DynamicPropertyOutput implements IDynamicPropertyOutput {
        public function DynamicPropertyOutput();
        public native function writeDynamicProperty(name:String, value:*):void;
        static init;
    }
}

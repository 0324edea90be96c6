// The object encodings and the writer of dynamic properties.
package glimt.net {
    [native(cls="ObjectEncodingClass", methods="auto")]
    public final class ObjectEncoding {
        public static const AMF0:uint = 0;
        public static const AMF3:uint = 3;
        public static const DEFAULT:uint = 3;
        public function ObjectEncoding();
        public static native function get dynamicPropertyWriter():IDynamicPropertyWriter;
        public static native function set dynamicPropertyWriter(object:IDynamicPropertyWriter):void;
        static init;
    }
}

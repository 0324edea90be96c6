// Proxy: the object protocol routed to overridable methods in the proxy namespace.
package glimt.utils {
    public namespace glimt_proxy = "http://glimt.org/2006/glimtscript/glimt/proxy";

    [native(cls="ProxyClass", instance="ProxyObject", methods="auto")]
    public class Proxy {
        public function Proxy();
        glimt_proxy function getProperty(name:*):*;
        glimt_proxy function setProperty(name:*, value:*):void;
        glimt_proxy function callProperty(name:*, ...rest):*;
        glimt_proxy function hasProperty(name:*):Boolean;
        glimt_proxy function deleteProperty(name:*):Boolean;
        glimt_proxy function getDescendants(name:*):*;
        glimt_proxy function nextNameIndex(index:int):int;
        glimt_proxy function nextName(index:int):String;
        glimt_proxy function nextValue(index:int):*;
        glimt_proxy native function isAttribute(name:*):Boolean;
        static init;
    }
}

// The bottom of a chain of blocks that depend on each other at load time.
package glimt.tests.base {
    public class Base {
        public function answer():int;
    }
}

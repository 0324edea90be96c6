// The smallest program: its entry script defines one function that does nothing.
package glimt.bench {
    public function noop():void;
}

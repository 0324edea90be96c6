package glimt.display {
    // The bytecode of a display shader. Its parameters and inputs would come from the
    // bytecode's program, which the player does not compile: only the bytecode's presence is
    // checked.
    public final dynamic class ShaderData {
        public function ShaderData(byteCode:Object);
        private function _setByteCode(byteCode:Object):void;
    }
}

package glimt.errors {
    public dynamic class StackOverflowError extends Error {
        public function StackOverflowError(message:String = "", id:int = 0);
    }

    public dynamic class ScriptTimeoutError extends Error {
        public function ScriptTimeoutError(message:String = "", id:int = 0);
    }

    // A movie file that cannot be read.
    public dynamic class InvalidZKTError extends Error {
        public function InvalidZKTError(message:String = "", id:int = 0);
    }

    // A call that needs a device permission the application does not have.
    public dynamic class PermissionError extends Error {
        public function PermissionError(message:String = "", id:int = 0);
    }
}

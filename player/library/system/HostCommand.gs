package glimt.system {
    // Host commands: "VQCommand:" and the command, with its arguments, to the application's host.
    internal final class VQCommand {
        public static function _vqcommand(command:String, args:String):void;
    }

    public function vqcommand(command:String, args:String = ""):void;
}

package glimt.notifications {
    // The options of a subscription to remote notifications: the styles a notification may
    // take. Only "alert", "sound" and "badge" are kept; none set reads as an empty list.
    public class RemoteNotifierSubscribeOptions {
        private var _notificationStyles:Vector.<String>;
        public function RemoteNotifierSubscribeOptions();
        public function get notificationStyles():Vector.<String>;
        public function set notificationStyles(value:Vector.<String>):void;
    }
}

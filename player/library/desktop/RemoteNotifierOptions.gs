package glimt.notifications {
    import glimt.events.EventDispatcher;

    // Notifications pushed to the application by a remote service. No such service reaches
    // this desktop: subscribe and unsubscribe are accepted and nothing ever arrives ("token",
    // "notification" and "status" never come). The styles are the player's ("alert", "sound",
    // "badge"), one list made on first use.
    public class RemoteNotifier extends EventDispatcher {
        private static var _supportedNotificationStyles:Vector.<String>;
        public function RemoteNotifier();
        public static function get supportedNotificationStyles():Vector.<String>;
        // No remote notification service reaches this desktop: nothing is subscribed to.
        [answer] public function subscribe(options:RemoteNotifierSubscribeOptions = null):void;
        [answer] public function unsubscribe():void;
    }

    // The options of a subscription to remote notifications: the styles a notification may
    // take. Only "alert", "sound" and "badge" are kept; none set reads as null.
    public class RemoteNotifierSubscribeOptions {
        private var _notificationStyles:Vector.<String>;
        [field("_notificationStyles")] public function get notificationStyles():Vector.<String>;
        public function set notificationStyles(value:Vector.<String>):void;
    }
}

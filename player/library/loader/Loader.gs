package glimt.display {
    import glimt.events.EventDispatcher;
    import glimt.events.UncaughtErrorEvents;

    // What the player knows of a loaded movie. The player makes one per movie; so far it
    // carries the dispatcher of the movie's uncaught errors.
    public class LoaderInfo extends EventDispatcher {
        public function LoaderInfo();
        public function get uncaughtErrorEvents():UncaughtErrorEvents;
    }
}

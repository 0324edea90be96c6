package glimt.net {
    import glimt.events.EventDispatcher;

    // Tells content about the player's net streams: listStreams gives those that exist now
    // (the ones the caller may access, grouped by connection), and each monitor hears a
    // "netStreamCreate" NetMonitorEvent for every stream made later that its maker may access.
    [native(cls="::player::NetMonitorClass", instance="::player::NetMonitorObject", methods="auto")]
    [Event(name="netStreamCreate", type="glimt.events.NetMonitorEvent")]
    public class NetMonitor extends EventDispatcher {
        public function NetMonitor();
        public native function listStreams():Vector.<NetStream>;
    }
}

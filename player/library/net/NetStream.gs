package glimt.net {
    import glimt.events.EventDispatcher;

    // A connection for remote calls and streams. connect(null) makes a connection without a
    // server, which plays local files and appended bytes through NetStream; connect of an
    // "rtmp:" URL (or "rtmps:" over TLS) reaches an RTMP server, whose answers, statuses and
    // calls of the client arrive in later ticks; "rtmfp:" alone makes a peer-to-peer connection
    // without a server, whose NetStreams reach peers directly; an "http:" or "https:" URL names a
    // remoting gateway, to which each frame's calls and headers are posted as one envelope;
    // "rtmpt:" reaches the server through an RTMPT tunnel over HTTP; with the proxy type
    // "CONNECT", "best" or "CONNECTOnly" the server is also tried through the HTTP CONNECT proxy
    // of the environment's proxy settings; RTMFP to a server raises 1001. Status reaches
    // listeners as "netStatus" events.
    [native(cls="::player::NetConnectionClass", instance="::player::NetConnectionObject", methods="auto")]
    [Event(name="netStatus", type="glimt.events.NetStatusEvent")]
    public class NetConnection extends EventDispatcher {
        public function NetConnection();
        public static native function get defaultObjectEncoding():uint;
        public static native function set defaultObjectEncoding(version:uint):void;
        public function connect(command:String, ...rest):void;
        public native function close():void;
        public function call(command:String, responder:Responder, ...rest):void;
        // Only a connection to a remoting gateway sends headers; other kinds ignore them.
        [forward("addHeader")] public function addHeader(operation:String, mustUnderstand:Boolean = false, param:Object = null):void;
        public native function get connected():Boolean;
        public native function get uri():String;
        public native function get objectEncoding():uint;
        public native function set objectEncoding(version:uint):void;
        public native function get client():Object;
        public native function set client(object:Object):void;
        public native function get proxyType():String;
        public native function set proxyType(ptype:String):void;
        public native function get connectedProxyType():String;
        public native function get usingTLS():Boolean;
        public native function get protocol():String;
        public native function get nearID():String;
        public native function get farID():String;
        public native function get nearNonce():String;
        public native function get farNonce():String;
        public native function get unconnectedPeerStreams():Array;
        public native function get maxPeerConnections():uint;
        public native function set maxPeerConnections(channels:uint):void;
        public native function get httpIdleTimeout():Number;
        public function set httpIdleTimeout(timeout:Number):void;
        private native function _SetHTTPIdleTimeout(timeout:Number):void;
    }

    // One media stream of a NetConnection. On a connection without a server it plays a file by
    // URL (play), or the bytes a script appends (play(null), appendBytes), through the player's
    // stream engine: status as "netStatus" events, script data (onMetaData, onPlayStatus...) as
    // calls on the client. On a server connection it plays the server's streams (play, pause,
    // seek, bufferTime, close as commands to the server), and publishes to it: publish, the
    // attached camera's pictures as Spark video, send's data messages. On an "rtmfp:"
    // connection a stream made with DIRECT_CONNECTIONS publishes a name to peers, one made with
    // a peer's ID plays that peer's publication, and the connection makes a stream for each peer
    // that connects (onPeerConnect decides whether the publisher serves it); send carries script
    // data between them. Publishing sound and streams over groups are not built yet.
    [native(cls="::player::NetStreamClass", instance="::player::NetStreamObject", methods="auto")]
    [Event(name="netStatus", type="glimt.events.NetStatusEvent")]
    public class NetStream extends EventDispatcher {
        public static const DIRECT_CONNECTIONS:String = "directConnections";
        public static const CONNECT_TO_VDR:String = "connectToVDR";
        public function NetStream(connection:NetConnection, peerID:String = "connectToVDR");
        private native function ctor(connection:NetConnection, peerID:String):void;
        public function play(...args):void;
        // The transitions of a stream of a server (NetPlayOptions' members): plays for "reset",
        // "append" and "stop", "switch" and "resume" asked of the server; 1001 elsewhere.
        public native function play2(param:Object):void;
        // Reads the script data at the head of the file the options' streamName names (its
        // onMetaData and the others before the first sound or picture), as at the start of a play,
        // then calls the client's onPlayStatus with NetStream.Play.Complete. A stream of a
        // connection without a server only (2037 elsewhere).
        public native function preloadEmbeddedData(param:Object):void;
        // Moves the stream to another connected connection of a server, which gives it a new id
        // (a reconnection): the media buffered stays, and a later play2 "resume" asks the new
        // connection to go on from where it ends.
        [forward("attach")] public function attach(connection:NetConnection):void;
        public native function close():void;
        public native function dispose():void;
        public native function pause():void;
        public native function resume():void;
        public native function togglePause():void;
        public native function seek(offset:Number):void;
        public native function get time():Number;
        public native function get bufferTime():Number;
        public native function set bufferTime(bufferTime:Number):void;
        public native function get bufferLength():Number;
        // The other buffer settings, in seconds: how long a paused stream buffers, the most
        // played media kept for seeks inside the buffer, the length past which a stream without
        // sound catches up; the played media kept now.
        public native function get maxPauseBufferTime():Number;
        public native function set maxPauseBufferTime(pauseBufferTime:Number):void;
        public native function get bufferTimeMax():Number;
        public native function set bufferTimeMax(bufferTimeMax:Number):void;
        public native function get backBufferTime():Number;
        public native function set backBufferTime(backBufferTime:Number):void;
        public native function get backBufferLength():Number;
        // Whether seeks are served from the media kept in the buffer.
        public native function get inBufferSeek():Boolean;
        public native function set inBufferSeek(value:Boolean):void;
        // The codec of the video and the format of the sound played last.
        public native function get videoCodec():uint;
        public native function get audioCodec():uint;
        // Whether a progressive load asks for a policy file first.
        public native function get checkPolicyFile():Boolean;
        public native function set checkPolicyFile(state:Boolean):void;
        // Which kinds of media a peer-to-peer stream sends reliably.
        public native function get audioReliable():Boolean;
        public native function set audioReliable(reliable:Boolean):void;
        public native function get videoReliable():Boolean;
        public native function set videoReliable(reliable:Boolean):void;
        public native function get dataReliable():Boolean;
        public native function set dataReliable(reliable:Boolean):void;
        // The decoder choice, fixed once the stream's video decoder is chosen (2037 after).
        public native function get useHardwareDecoder():Boolean;
        public native function set useHardwareDecoder(value:Boolean):void;
        public native function get useJitterBuffer():Boolean;
        public native function set useJitterBuffer(value:Boolean):void;
        // No camera encoder settings are kept: null, and setting does nothing.
        public native function get videoStreamSettings():Object;
        public native function set videoStreamSettings(settings:Object):void;
        public native function get bytesLoaded():uint;
        public native function get bytesTotal():uint;
        public native function get client():Object;
        public native function set client(object:Object):void;
        public native function get objectEncoding():uint;
        public native function appendBytes(bytes:Object):void;
        public native function appendBytesAction(netStreamAppendBytesAction:String):void;
        [forward("publish")] public function publish(name:String = null, type:String = null):void;
        [forward("attachAudio")] public function attachAudio(microphone:Object):void;
        [forward("attachCamera")] public function attachCamera(theCamera:Object, snapshotMilliseconds:int = -1):void;
        public function send(handlerName:String, ...args):void;
        // Every peer that asks is served unless the stream's client (or a subclass) answers false.
        [answer(true)] public function onPeerConnect(subscriber:NetStream):Boolean;
        public native function get peerStreams():Array;
        public native function get farID():String;
        public native function get nearNonce():String;
        public native function get farNonce():String;
        [forward("step")] public function step(frames:int):void;
        public function receiveAudio(flag:Boolean):void;
        public function receiveVideo(flag:Boolean):void;
        // Asks the server or the publishing peer for pictures at this rate.
        [forward("receiveVideoFPS")] public function receiveVideoFPS(FPS:Number):void;
        // What a stream publishing to a peer lets the peer's scripts read of its media: the
        // sound (computeSpectrum and the like) and the pictures (BitmapData.draw of a Video). Only
        // for a stream of an RTMFP connection that publishes (a subscriber in onPeerConnect).
        public native function get audioSampleAccess():Boolean;
        public native function set audioSampleAccess(value:Boolean):void;
        public native function get videoSampleAccess():Boolean;
        public native function set videoSampleAccess(value:Boolean):void;
        // The settings of a stream over a peer group: raise 1001 (no stream runs over groups).
        public native function get multicastPushNeighborLimit():Number;
        public native function set multicastPushNeighborLimit(neighbors:Number):void;
        public native function get multicastWindowDuration():Number;
        public native function set multicastWindowDuration(seconds:Number):void;
        public native function get multicastRelayMarginDuration():Number;
        public native function set multicastRelayMarginDuration(seconds:Number):void;
        public native function get multicastAvailabilityUpdatePeriod():Number;
        public native function set multicastAvailabilityUpdatePeriod(seconds:Number):void;
        public native function get multicastFetchPeriod():Number;
        public native function set multicastFetchPeriod(seconds:Number):void;
        public native function get multicastAvailabilitySendToAll():Boolean;
        public native function set multicastAvailabilitySendToAll(value:Boolean):void;
        public native function get info():Object;
        public native function get multicastInfo():Object;
        [forward("get_soundTransform")] public function get soundTransform():Object;
        [forward("set_soundTransform")] public function set soundTransform(sndTransform:Object):void;
        public function get currentFPS():Number;
        [forward("get_liveDelay")] public function get liveDelay():Number;
        public function get decodedFrames():uint;
        public static function createOnPlayStatusCompleteObject():Object;
    }

    // The actions of NetStream.appendBytesAction.
    public final class NetStreamAppendBytesAction {
        public static const RESET_BEGIN:String = "resetBegin";
        public static const RESET_SEEK:String = "resetSeek";
        public static const END_SEQUENCE:String = "endSequence";
    }
}

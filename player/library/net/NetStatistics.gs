package glimt.net {
    // Statistics of a stream, of its multicast delivery and of a group's traffic, as NetStream.info,
    // NetStream.multicastInfo and NetGroup.info hand them out: every value is a constructor
    // argument, and the objects never change afterwards. toString lists them as name=value.

    // The quality of service of one stream: rates, counts, buffers, round trip, losses, its media's
    // metadata, URI and resource name, and whether it is live.
    public final class NetStreamInfo {
        private var m_currentBytesPerSecond:Number;
        private var m_byteCount:Number;
        private var m_maxBytesPerSecond:Number;
        private var m_audioBytesPerSecond:Number;
        private var m_audioByteCount:Number;
        private var m_videoBytesPerSecond:Number;
        private var m_videoByteCount:Number;
        private var m_dataBytesPerSecond:Number;
        private var m_dataByteCount:Number;
        private var m_playbackBytesPerSecond:Number;
        private var m_droppedFrames:Number;
        private var m_audioBufferByteLength:Number;
        private var m_videoBufferByteLength:Number;
        private var m_dataBufferByteLength:Number;
        private var m_audioBufferLength:Number;
        private var m_videoBufferLength:Number;
        private var m_dataBufferLength:Number;
        private var m_srtt:Number;
        private var m_audioLossRate:Number;
        private var m_videoLossRate:Number;
        private var m_metaData:Object;
        private var m_xmpData:Object;
        private var m_uri:String;
        private var m_resourceName:String;
        private var m_isLive:Boolean;
        public function NetStreamInfo(currentBytesPerSecond:Number, byteCount:Number,
            maxBytesPerSecond:Number, audioBytesPerSecond:Number, audioByteCount:Number,
            videoBytesPerSecond:Number, videoByteCount:Number, dataBytesPerSecond:Number,
            dataByteCount:Number, playbackBytesPerSecond:Number, droppedFrames:Number,
            audioBufferByteLength:Number, videoBufferByteLength:Number, dataBufferByteLength:Number,
            audioBufferLength:Number, videoBufferLength:Number, dataBufferLength:Number, srtt:Number,
            audioLossRate:Number, videoLossRate:Number, metaData:Object = null, xmpData:Object = null,
            uri:String = null, resourceName:String = null, isLive:Boolean = true);
        [field("m_currentBytesPerSecond")] public function get currentBytesPerSecond():Number;
        [field("m_byteCount")] public function get byteCount():Number;
        [field("m_maxBytesPerSecond")] public function get maxBytesPerSecond():Number;
        [field("m_audioBytesPerSecond")] public function get audioBytesPerSecond():Number;
        [field("m_audioByteCount")] public function get audioByteCount():Number;
        [field("m_videoBytesPerSecond")] public function get videoBytesPerSecond():Number;
        [field("m_videoByteCount")] public function get videoByteCount():Number;
        [field("m_dataBytesPerSecond")] public function get dataBytesPerSecond():Number;
        [field("m_dataByteCount")] public function get dataByteCount():Number;
        [field("m_playbackBytesPerSecond")] public function get playbackBytesPerSecond():Number;
        [field("m_droppedFrames")] public function get droppedFrames():Number;
        [field("m_audioBufferByteLength")] public function get audioBufferByteLength():Number;
        [field("m_videoBufferByteLength")] public function get videoBufferByteLength():Number;
        [field("m_dataBufferByteLength")] public function get dataBufferByteLength():Number;
        [field("m_audioBufferLength")] public function get audioBufferLength():Number;
        [field("m_videoBufferLength")] public function get videoBufferLength():Number;
        [field("m_dataBufferLength")] public function get dataBufferLength():Number;
        [field("m_srtt")] public function get SRTT():Number;
        [field("m_audioLossRate")] public function get audioLossRate():Number;
        [field("m_videoLossRate")] public function get videoLossRate():Number;
        [field("m_metaData")] public function get metaData():Object;
        [field("m_xmpData")] public function get xmpData():Object;
        [field("m_uri")] public function get uri():String;
        [field("m_resourceName")] public function get resourceName():String;
        [field("m_isLive")] public function get isLive():Boolean;
        public function toString():String;
    }

    // What a multicast stream sent and received: to and from peers, the server and IP multicast.
    public final class NetStreamMulticastInfo {
        private var m_sendDataBytesPerSecond:Number;
        private var m_sendControlBytesPerSecond:Number;
        private var m_receiveDataBytesPerSecond:Number;
        private var m_receiveControlBytesPerSecond:Number;
        private var m_bytesPushedToPeers:Number;
        private var m_fragmentsPushedToPeers:Number;
        private var m_bytesRequestedByPeers:Number;
        private var m_fragmentsRequestedByPeers:Number;
        private var m_bytesPushedFromPeers:Number;
        private var m_fragmentsPushedFromPeers:Number;
        private var m_bytesRequestedFromPeers:Number;
        private var m_fragmentsRequestedFromPeers:Number;
        private var m_sendControlBytesPerSecondToServer:Number;
        private var m_receiveDataBytesPerSecondFromServer:Number;
        private var m_bytesReceivedFromServer:Number;
        private var m_fragmentsReceivedFromServer:Number;
        private var m_receiveDataBytesPerSecondFromIPMulticast:Number;
        private var m_bytesReceivedFromIPMulticast:Number;
        private var m_fragmentsReceivedFromIPMulticast:Number;
        public function NetStreamMulticastInfo(sendDataBytesPerSecond:Number,
            sendControlBytesPerSecond:Number, receiveDataBytesPerSecond:Number,
            receiveControlBytesPerSecond:Number, bytesPushedToPeers:Number, fragmentsPushedToPeers:Number,
            bytesRequestedByPeers:Number, fragmentsRequestedByPeers:Number, bytesPushedFromPeers:Number,
            fragmentsPushedFromPeers:Number, bytesRequestedFromPeers:Number,
            fragmentsRequestedFromPeers:Number, sendControlBytesPerSecondToServer:Number,
            receiveDataBytesPerSecondFromServer:Number, bytesReceivedFromServer:Number,
            fragmentsReceivedFromServer:Number, receiveDataBytesPerSecondFromIPMulticast:Number,
            bytesReceivedFromIPMulticast:Number, fragmentsReceivedFromIPMulticast:Number);
        [field("m_sendDataBytesPerSecond")] public function get sendDataBytesPerSecond():Number;
        [field("m_sendControlBytesPerSecond")] public function get sendControlBytesPerSecond():Number;
        [field("m_receiveDataBytesPerSecond")] public function get receiveDataBytesPerSecond():Number;
        [field("m_receiveControlBytesPerSecond")] public function get receiveControlBytesPerSecond():Number;
        [field("m_bytesPushedToPeers")] public function get bytesPushedToPeers():Number;
        [field("m_fragmentsPushedToPeers")] public function get fragmentsPushedToPeers():Number;
        [field("m_bytesRequestedByPeers")] public function get bytesRequestedByPeers():Number;
        [field("m_fragmentsRequestedByPeers")] public function get fragmentsRequestedByPeers():Number;
        [field("m_bytesPushedFromPeers")] public function get bytesPushedFromPeers():Number;
        [field("m_fragmentsPushedFromPeers")] public function get fragmentsPushedFromPeers():Number;
        [field("m_bytesRequestedFromPeers")] public function get bytesRequestedFromPeers():Number;
        [field("m_fragmentsRequestedFromPeers")] public function get fragmentsRequestedFromPeers():Number;
        [field("m_sendControlBytesPerSecondToServer")] public function get sendControlBytesPerSecondToServer():Number;
        [field("m_receiveDataBytesPerSecondFromServer")] public function get receiveDataBytesPerSecondFromServer():Number;
        [field("m_bytesReceivedFromServer")] public function get bytesReceivedFromServer():Number;
        [field("m_fragmentsReceivedFromServer")] public function get fragmentsReceivedFromServer():Number;
        [field("m_receiveDataBytesPerSecondFromIPMulticast")] public function get receiveDataBytesPerSecondFromIPMulticast():Number;
        [field("m_bytesReceivedFromIPMulticast")] public function get bytesReceivedFromIPMulticast():Number;
        [field("m_fragmentsReceivedFromIPMulticast")] public function get fragmentsReceivedFromIPMulticast():Number;
        public function toString():String;
    }

    // The traffic of one group: posting, routing and object replication, in bytes per second.
    public final class NetGroupInfo {
        private var m_postingSendDataBytesPerSecond:Number;
        private var m_postingSendControlBytesPerSecond:Number;
        private var m_postingReceiveDataBytesPerSecond:Number;
        private var m_postingReceiveControlBytesPerSecond:Number;
        private var m_routingSendBytesPerSecond:Number;
        private var m_routingReceiveBytesPerSecond:Number;
        private var m_objectReplicationSendBytesPerSecond:Number;
        private var m_objectReplicationReceiveBytesPerSecond:Number;
        public function NetGroupInfo(postingSendDataBytesPerSecond:Number,
            postingSendControlBytesPerSecond:Number, postingReceiveDataBytesPerSecond:Number,
            postingReceiveControlBytesPerSecond:Number, routingSendBytesPerSecond:Number,
            routingReceiveBytesPerSecond:Number, objectReplicationSendBytesPerSecond:Number,
            objectReplicationReceiveBytesPerSecond:Number);
        [field("m_postingSendDataBytesPerSecond")] public function get postingSendDataBytesPerSecond():Number;
        [field("m_postingSendControlBytesPerSecond")] public function get postingSendControlBytesPerSecond():Number;
        [field("m_postingReceiveDataBytesPerSecond")] public function get postingReceiveDataBytesPerSecond():Number;
        [field("m_postingReceiveControlBytesPerSecond")] public function get postingReceiveControlBytesPerSecond():Number;
        [field("m_routingSendBytesPerSecond")] public function get routingSendBytesPerSecond():Number;
        [field("m_routingReceiveBytesPerSecond")] public function get routingReceiveBytesPerSecond():Number;
        [field("m_objectReplicationSendBytesPerSecond")] public function get objectReplicationSendBytesPerSecond():Number;
        [field("m_objectReplicationReceiveBytesPerSecond")] public function get objectReplicationReceiveBytesPerSecond():Number;
        public function toString():String;
    }

    // How play2 changes what a stream plays.
    public final class NetStreamPlayTransitions {
        public static const APPEND:String = "append";
        public static const APPEND_AND_WAIT:String = "appendAndWait";
        public static const RESET:String = "reset";
        public static const RESUME:String = "resume";
        public static const STOP:String = "stop";
        public static const SWAP:String = "swap";
        public static const SWITCH:String = "switch";
    }
}

package glimt.net {
    import glimt.events.EventDispatcher;

    // A peer-to-peer group of an "rtmfp:" NetConnection, joined by its group specifier text:
    // its neighbours ("NetGroup.Neighbor.Connect" and ".Disconnect"), posting to every member
    // once ("NetGroup.Posting.Notify"), messages routed to the member nearest to a group address
    // or to neighbours ("NetGroup.SendTo.Notify"), and numbered objects replicated between
    // members ("NetGroup.Replication.Request", ".Fetch.Result"...). The join's outcome comes to
    // the connection as "NetGroup.Connect.Success" or "NetGroup.Connect.Failed" with `group`.
    [native(cls="::player::NetGroupClass", instance="::player::NetGroupObject", methods="auto")]
    [Event(name="netStatus", type="glimt.events.NetStatusEvent")]
    public class NetGroup extends EventDispatcher {
        public function NetGroup(connection:NetConnection, groupspec:String);
        private native function ctor(connection:NetConnection, groupspec:String):void;
        public native function close():void;
        public native function post(message:Object):String;
        public native function sendToNearest(message:Object, groupAddress:String):String;
        public native function sendToNeighbor(message:Object, sendMode:String):String;
        public native function sendToAllNeighbors(message:Object):String;
        public native function get replicationStrategy():String;
        public native function set replicationStrategy(value:String):void;
        public native function addHaveObjects(startIndex:Number, endIndex:Number):void;
        public native function removeHaveObjects(startIndex:Number, endIndex:Number):void;
        public native function addWantObjects(startIndex:Number, endIndex:Number):void;
        public native function removeWantObjects(startIndex:Number, endIndex:Number):void;
        public native function writeRequestedObject(requestID:int, object:Object):void;
        public native function denyRequestedObject(requestID:int):void;
        public native function get estimatedMemberCount():Number;
        public native function get neighborCount():Number;
        public native function get receiveMode():String;
        public native function set receiveMode(mode:String):void;
        public native function addNeighbor(peerID:String):Boolean;
        public native function addMemberHint(peerID:String):Boolean;
        public native function convertPeerIDToGroupAddress(peerID:String):String;
        public native function get localCoverageFrom():String;
        public native function get localCoverageTo():String;
        [forward("get_info")] public function get info():Object;
    }

    public final class NetGroupSendMode {
        public static const NEXT_DECREASING:String = "nextDecreasing";
        public static const NEXT_INCREASING:String = "nextIncreasing";
    }

    public final class NetGroupReceiveMode {
        public static const EXACT:String = "exact";
        public static const NEAREST:String = "nearest";
    }

    public final class NetGroupReplicationStrategy {
        public static const LOWEST_FIRST:String = "lowestFirst";
        public static const RAREST_FIRST:String = "rarestFirst";
    }

    public final class NetGroupSendResult {
        public static const ERROR:String = "error";
        public static const NO_ROUTE:String = "no route";
        public static const SENT:String = "sent";
    }

    // The builder of group specifier texts: "G:" and the hex of the group's options (its
    // capabilities, password hashes and name, and after the "00" separator its IP multicast
    // addresses and bootstrap peers). The passwords themselves are the authorizations, which
    // only groupspecWithAuthorizations and authorizations add: toString leaves them out.
    [native(cls="::player::GroupspecClass", instance="::player::GroupspecObject", methods="auto")]
    public class GroupSpecifier {
        public function GroupSpecifier(name:String);
        private native function ctor(name:String):void;
        public static native function get maxSupportedGroupspecVersion():int;
        public static native function encodePostingAuthorization(password:String):String;
        public static native function encodePublishAuthorization(password:String):String;
        public static native function encodeIPMulticastAddressSpec(address:String, port:* = null, source:String = null):String;
        public static native function encodeBootstrapPeerIDSpec(peerID:String):String;
        public native function toString():String;
        public native function groupspecWithAuthorizations():String;
        public native function groupspecWithoutAuthorizations():String;
        public native function authorizations():String;
        public native function makeUnique():void;
        public native function setPostingPassword(password:String = null, salt:String = null):void;
        public native function setPublishPassword(password:String = null, salt:String = null):void;
        public native function addBootstrapPeer(peerID:String):void;
        public native function addIPMulticastAddress(address:String, port:* = null, source:String = null):void;
        public native function get minGroupspecVersion():int;
        public native function set minGroupspecVersion(version:int):void;
        public native function get routingEnabled():Boolean;
        public native function set routingEnabled(enabled:Boolean):void;
        public native function get postingEnabled():Boolean;
        public native function set postingEnabled(enabled:Boolean):void;
        public native function get objectReplicationEnabled():Boolean;
        public native function set objectReplicationEnabled(enabled:Boolean):void;
        public native function get multicastEnabled():Boolean;
        public native function set multicastEnabled(enabled:Boolean):void;
        public native function get serverChannelEnabled():Boolean;
        public native function set serverChannelEnabled(enabled:Boolean):void;
        public native function get peerToPeerDisabled():Boolean;
        public native function set peerToPeerDisabled(disabled:Boolean):void;
        public native function get ipMulticastMemberUpdatesEnabled():Boolean;
        public native function set ipMulticastMemberUpdatesEnabled(enabled:Boolean):void;
    }
}

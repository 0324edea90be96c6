package glimt.net.dns {
    import glimt.events.EventDispatcher;

    // Host-name lookups are not offered to scripts on this device: every lookup answers with
    // an "error" ErrorEvent (2014) dispatched before lookup returns, whatever the host and
    // record class. The record classes are plain values.
    [Event(name="error", type="glimt.events.ErrorEvent")]
    public class DNSResolver extends EventDispatcher {
        public function DNSResolver();
        [answer(false)] public static function get isSupported():Boolean;
        public function lookup(host:String, recordType:Class):void;
    }

    public class ResourceRecord {
        private var _name:String;
        private var _ttl:int;
        public function ResourceRecord();
        [field("_name")] public function get name():String;
        [field("_name")] public function set name(value:String):void;
        [field("_ttl")] public function get ttl():int;
        [field("_ttl")] public function set ttl(value:int):void;
    }

    public final class ARecord extends ResourceRecord {
        private var _address:String;
        public function ARecord();
        [field("_address")] public function get address():String;
        [field("_address")] public function set address(value:String):void;
    }

    public final class AAAARecord extends ResourceRecord {
        private var _address:String;
        public function AAAARecord();
        [field("_address")] public function get address():String;
        [field("_address")] public function set address(value:String):void;
    }

    public final class MXRecord extends ResourceRecord {
        private var _exchange:String;
        private var _preference:int;
        public function MXRecord();
        [field("_exchange")] public function get exchange():String;
        [field("_exchange")] public function set exchange(value:String):void;
        [field("_preference")] public function get preference():int;
        [field("_preference")] public function set preference(value:int):void;
    }

    public final class PTRRecord extends ResourceRecord {
        private var _ptrdName:String;
        public function PTRRecord();
        [field("_ptrdName")] public function get ptrdName():String;
        [field("_ptrdName")] public function set ptrdName(value:String):void;
    }

    public final class SRVRecord extends ResourceRecord {
        private var _priority:int;
        private var _weight:int;
        private var _port:int;
        private var _target:String;
        public function SRVRecord();
        [field("_priority")] public function get priority():int;
        [field("_priority")] public function set priority(value:int):void;
        [field("_weight")] public function get weight():int;
        [field("_weight")] public function set weight(value:int):void;
        [field("_port")] public function get port():int;
        [field("_port")] public function set port(value:int):void;
        [field("_target")] public function get target():String;
        [field("_target")] public function set target(value:String):void;
    }
}

package glimt.net {
    import glimt.events.EventDispatcher;

    // The machine's network interfaces are not listed to scripts on this device: NetworkInfo
    // cannot be made (ArgumentError 2012), networkInfo and findInterfaces answer null and the
    // permission reads "Denied". NetworkInterface and InterfaceAddress are plain values.
    public class NetworkInfo extends EventDispatcher {
        public function NetworkInfo();
        [answer(null)] public static function get networkInfo():NetworkInfo;
        [answer(false)] public static function get isSupported():Boolean;
        [answer("Denied")] public static function get permissionStatus():String;
        [answer(null)] public function findInterfaces():Vector.<NetworkInterface>;
    }

    public class NetworkInterface {
        private var _name:String;
        private var _displayName:String;
        private var _addresses:Vector.<InterfaceAddress>;
        private var _mtu:int;
        private var _hardwareAddress:String;
        private var _parent:NetworkInterface;
        private var _subInterfaces:Vector.<NetworkInterface>;
        private var _active:Boolean;
        public function NetworkInterface();
        [field("_name")] public function get name():String;
        [field("_name")] public function set name(value:String):void;
        [field("_displayName")] public function get displayName():String;
        [field("_displayName")] public function set displayName(value:String):void;
        [field("_addresses")] public function get addresses():Vector.<InterfaceAddress>;
        [field("_addresses")] public function set addresses(value:Vector.<InterfaceAddress>):void;
        [field("_mtu")] public function get mtu():int;
        [field("_mtu")] public function set mtu(value:int):void;
        [field("_hardwareAddress")] public function get hardwareAddress():String;
        [field("_hardwareAddress")] public function set hardwareAddress(value:String):void;
        [field("_parent")] public function get parent():NetworkInterface;
        [field("_parent")] public function set parent(value:NetworkInterface):void;
        [field("_subInterfaces")] public function get subInterfaces():Vector.<NetworkInterface>;
        [field("_subInterfaces")] public function set subInterfaces(value:Vector.<NetworkInterface>):void;
        [field("_active")] public function get active():Boolean;
        [field("_active")] public function set active(value:Boolean):void;
    }

    public class InterfaceAddress {
        private var _address:String;
        private var _broadcast:String;
        private var _prefixLength:int;
        private var _ipVersion:String;
        public function InterfaceAddress();
        [field("_address")] public function get address():String;
        [field("_address")] public function set address(value:String):void;
        [field("_broadcast")] public function get broadcast():String;
        [field("_broadcast")] public function set broadcast(value:String):void;
        [field("_prefixLength")] public function get prefixLength():int;
        [field("_prefixLength")] public function set prefixLength(value:int):void;
        [field("_ipVersion")] public function get ipVersion():String;
        [field("_ipVersion")] public function set ipVersion(value:String):void;
    }

    public final class IPVersion {
        public static const IPV4:String = "IPv4";
        public static const IPV6:String = "IPv6";
    }
}

"""Stand-in accelerometer and location services on a private bus, for the desktop sensor tests.

    sensor_services.py

Starts a dbus-daemon of its own (the session configuration: anyone may own any name) and prints
"READY <address>". Then it reads commands, one a line, from standard input, and answers each
with one line that starts with "done" once the command has taken effect on the bus:

    orientation own [HAS]   own net.hadess.SensorProxy; HAS (1 or 0) is HasAccelerometer
    orientation drop        give the name up, as a service that stops
    orientation set VALUE   the AccelerometerOrientation; announced while a client claims
    orientation claims      "done claims N": the clients that hold a claim
    location own            own org.freedesktop.GeoClue2 with its manager
    location drop           give the name up; every client is gone
    location deny           refuse every Start from now on, as an agent that says no
    location fix LAT LON ACCURACY ALTITUDE SPEED HEADING SECONDS MICROSECONDS
                            a new location object, announced to every started client
    location state          "done started N accuracy L desktop ID" of the last client made
    quit                    ends the services and the bus

The services behave as the real ones do where the tests look: claims are counted per client
connection and dropped when the connection leaves; location updates reach started clients only.
"""

import subprocess
import sys

import gi

gi.require_version('Gio', '2.0')
from gi.repository import Gio, GLib  # noqa: E402

PROXY_XML = """
<node>
  <interface name="net.hadess.SensorProxy">
    <method name="ClaimAccelerometer"/>
    <method name="ReleaseAccelerometer"/>
    <property name="HasAccelerometer" type="b" access="read"/>
    <property name="AccelerometerOrientation" type="s" access="read"/>
  </interface>
</node>
"""

GEOCLUE_XML = """
<node>
  <interface name="org.freedesktop.GeoClue2.Manager">
    <method name="GetClient"><arg name="client" type="o" direction="out"/></method>
  </interface>
  <interface name="org.freedesktop.GeoClue2.Client">
    <property name="Location" type="o" access="read"/>
    <property name="DesktopId" type="s" access="readwrite"/>
    <property name="RequestedAccuracyLevel" type="u" access="readwrite"/>
    <property name="Active" type="b" access="read"/>
    <method name="Start"/>
    <method name="Stop"/>
    <signal name="LocationUpdated"><arg name="old" type="o"/><arg name="new" type="o"/></signal>
  </interface>
  <interface name="org.freedesktop.GeoClue2.Location">
    <property name="Latitude" type="d" access="read"/>
    <property name="Longitude" type="d" access="read"/>
    <property name="Accuracy" type="d" access="read"/>
    <property name="Altitude" type="d" access="read"/>
    <property name="Speed" type="d" access="read"/>
    <property name="Heading" type="d" access="read"/>
    <property name="Description" type="s" access="read"/>
    <property name="Timestamp" type="(tt)" access="read"/>
  </interface>
</node>
"""

PROXY = Gio.DBusNodeInfo.new_for_xml(PROXY_XML)
GEOCLUE = Gio.DBusNodeInfo.new_for_xml(GEOCLUE_XML)


def interface(node, name):
    return next(i for i in node.interfaces if i.name == name)


class Services:
    def __init__(self, bus):
        self.bus = bus
        self.proxy_owner = 0
        self.proxy_objects = []
        self.has_accelerometer = True
        self.orientation = 'undefined'
        self.claims = set()
        self.geoclue_owner = 0
        self.geoclue_objects = []
        self.clients = {}
        self.client_count = 0
        self.last_client = None
        self.location_path = '/'
        self.location_count = 0
        self.deny = False
        bus.signal_subscribe('org.freedesktop.DBus', 'org.freedesktop.DBus', 'NameOwnerChanged',
                             '/org/freedesktop/DBus', None, Gio.DBusSignalFlags.NONE, self.owner_changed)

    def owner_changed(self, bus, sender, path, iface, member, parameters):
        name, old, new = parameters.unpack()
        if name.startswith(':') and old and not new:
            self.claims.discard(name)

    # The orientation service.

    def own_proxy(self, has):
        self.has_accelerometer = has
        self.proxy_objects.append(self.bus.register_object(
            '/net/hadess/SensorProxy', interface(PROXY, 'net.hadess.SensorProxy'), self.proxy_call, self.proxy_get, None))
        self.proxy_owner = self.own('net.hadess.SensorProxy')

    def drop_proxy(self):
        self.unown(self.proxy_owner)
        self.proxy_owner = 0
        for registration in self.proxy_objects:
            self.bus.unregister_object(registration)
        self.proxy_objects = []
        self.claims.clear()

    def proxy_call(self, bus, sender, path, iface, method, parameters, invocation):
        if method == 'ClaimAccelerometer':
            self.claims.add(sender)
        elif method == 'ReleaseAccelerometer':
            self.claims.discard(sender)
        invocation.return_value(None)

    def proxy_get(self, bus, sender, path, iface, prop):
        if prop == 'HasAccelerometer':
            return GLib.Variant('b', self.has_accelerometer)
        return GLib.Variant('s', self.orientation)

    def set_orientation(self, value):
        self.orientation = value
        if not self.claims:
            return
        changed = {'AccelerometerOrientation': GLib.Variant('s', value)}
        self.bus.emit_signal(None, '/net/hadess/SensorProxy', 'org.freedesktop.DBus.Properties', 'PropertiesChanged',
                             GLib.Variant('(sa{sv}as)', ('net.hadess.SensorProxy', changed, [])))

    # The location service.

    def own_geoclue(self):
        self.geoclue_objects.append(self.bus.register_object(
            '/org/freedesktop/GeoClue2/Manager', interface(GEOCLUE, 'org.freedesktop.GeoClue2.Manager'),
            self.manager_call, None, None))
        self.geoclue_owner = self.own('org.freedesktop.GeoClue2')

    def drop_geoclue(self):
        self.unown(self.geoclue_owner)
        self.geoclue_owner = 0
        for registration in self.geoclue_objects:
            self.bus.unregister_object(registration)
        self.geoclue_objects = []
        self.clients = {}

    def manager_call(self, bus, sender, path, iface, method, parameters, invocation):
        self.client_count += 1
        client = '/org/freedesktop/GeoClue2/Client/%d' % self.client_count
        self.clients[client] = {'sender': sender, 'started': False, 'accuracy': 0, 'desktop': ''}
        self.last_client = client
        self.geoclue_objects.append(self.bus.register_object(
            client, interface(GEOCLUE, 'org.freedesktop.GeoClue2.Client'), self.client_call, self.client_get,
            self.client_set))
        invocation.return_value(GLib.Variant('(o)', (client,)))

    def client_call(self, bus, sender, path, iface, method, parameters, invocation):
        client = self.clients[path]
        if method == 'Start':
            if self.deny:
                invocation.return_dbus_error('org.freedesktop.DBus.Error.AccessDenied', 'Location use is not allowed')
                return
            client['started'] = True
        else:
            client['started'] = False
        invocation.return_value(None)

    def client_get(self, bus, sender, path, iface, prop):
        client = self.clients[path]
        if prop == 'Location':
            return GLib.Variant('o', self.location_path)
        if prop == 'DesktopId':
            return GLib.Variant('s', client['desktop'])
        if prop == 'RequestedAccuracyLevel':
            return GLib.Variant('u', client['accuracy'])
        return GLib.Variant('b', client['started'])

    def client_set(self, bus, sender, path, iface, prop, value):
        client = self.clients[path]
        if prop == 'DesktopId':
            client['desktop'] = value.unpack()
        elif prop == 'RequestedAccuracyLevel':
            client['accuracy'] = value.unpack()
        return True

    def fix(self, values):
        latitude, longitude, accuracy, altitude, speed, heading = (float(v) for v in values[:6])
        seconds, micros = int(values[6]), int(values[7])
        properties = {
            'Latitude': GLib.Variant('d', latitude), 'Longitude': GLib.Variant('d', longitude),
            'Accuracy': GLib.Variant('d', accuracy), 'Altitude': GLib.Variant('d', altitude),
            'Speed': GLib.Variant('d', speed), 'Heading': GLib.Variant('d', heading),
            'Description': GLib.Variant('s', ''), 'Timestamp': GLib.Variant('(tt)', (seconds, micros)),
        }
        self.location_count += 1
        old, new = self.location_path, '/org/freedesktop/GeoClue2/Location/%d' % self.location_count
        self.geoclue_objects.append(self.bus.register_object(
            new, interface(GEOCLUE, 'org.freedesktop.GeoClue2.Location'), None,
            lambda bus, sender, path, iface, prop: properties[prop], None))
        self.location_path = new
        for path, client in self.clients.items():
            if client['started']:
                self.bus.emit_signal(client['sender'], path, 'org.freedesktop.GeoClue2.Client', 'LocationUpdated',
                                     GLib.Variant('(oo)', (old, new)))

    def state(self):
        client = self.clients.get(self.last_client, {'accuracy': 0, 'desktop': ''})
        started = sum(1 for c in self.clients.values() if c['started'])
        return 'started %d accuracy %d desktop %s' % (started, client['accuracy'], client['desktop'])

    # Names, owned and given up with the bus's answer awaited.

    def own(self, name):
        self.bus.call_sync('org.freedesktop.DBus', '/org/freedesktop/DBus', 'org.freedesktop.DBus', 'RequestName',
                           GLib.Variant('(su)', (name, 4)), None, Gio.DBusCallFlags.NONE, -1, None)
        return name

    def unown(self, name):
        if name:
            self.bus.call_sync('org.freedesktop.DBus', '/org/freedesktop/DBus', 'org.freedesktop.DBus', 'ReleaseName',
                               GLib.Variant('(s)', (name,)), None, Gio.DBusCallFlags.NONE, -1, None)

    def command(self, words):
        what, verb, rest = words[0], words[1] if len(words) > 1 else '', words[2:]
        if what == 'orientation':
            if verb == 'own':
                self.own_proxy(not rest or rest[0] == '1')
            elif verb == 'drop':
                self.drop_proxy()
            elif verb == 'set':
                self.set_orientation(rest[0])
            elif verb == 'claims':
                return 'claims %d' % len(self.claims)
        elif what == 'location':
            if verb == 'own':
                self.own_geoclue()
            elif verb == 'drop':
                self.drop_geoclue()
            elif verb == 'deny':
                self.deny = True
            elif verb == 'fix':
                self.fix(rest)
            elif verb == 'state':
                return self.state()
        return ''


def main():
    daemon = subprocess.Popen(['dbus-daemon', '--session', '--nofork', '--print-address=1'],
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    address = daemon.stdout.readline().strip()
    flags = Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION
    bus = Gio.DBusConnection.new_for_address_sync(address, flags, None, None)
    services = Services(bus)
    loop = GLib.MainLoop()

    def on_input(channel, condition):
        line = sys.stdin.readline()
        if not line or line.strip() == 'quit':
            loop.quit()
            return False
        answer = services.command(line.split())
        # The bus has everything the command sent once a round trip through it came back.
        bus.flush_sync(None)
        print(('done ' + answer).strip(), flush=True)
        return True

    GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.PRIORITY_DEFAULT, GLib.IOCondition.IN
                      | GLib.IOCondition.HUP, on_input)
    print('READY ' + address, flush=True)
    loop.run()
    bus.close_sync(None)
    daemon.terminate()
    daemon.wait()


if __name__ == '__main__':
    main()

"""A private input-method session for the field input test: a D-Bus session bus, an ibus
daemon on it and a composing engine of our own, made the daemon's engine.

    ibus_session.py FOLDER

FOLDER becomes the configuration folder, where the daemon writes its address for clients
(SDL finds it there through XDG_CONFIG_HOME). Prints "READY <pid> <session bus address>" once
the engine is set; SIGTERM to that pid ends the daemon and the bus. The engine composes as an
input method for Japanese does, with a fixed conversion: each letter typed joins the preedit
(underlined, the cursor at its end), Space converts the preedit to "日本", Return commits it.
Every key it is given is logged on standard error.
"""

import os
import signal
import subprocess
import sys
import time

import gi

gi.require_version('IBus', '1.0')
from gi.repository import GLib, IBus  # noqa: E402

CONVERTED = '\u65e5\u672c'


class StandInEngine(IBus.Engine):
    __gtype_name__ = 'GlimtStandInEngine'

    def __init__(self):
        super().__init__()
        self.preedit = ''

    def show(self, text):
        shown = IBus.Text.new_from_string(text)
        if text:
            shown.append_attribute(IBus.AttrType.UNDERLINE, IBus.AttrUnderline.SINGLE, 0, len(text))
        self.update_preedit_text(shown, len(text), bool(text))

    def do_process_key_event(self, keyval, keycode, state):
        if state & IBus.ModifierType.RELEASE_MASK:
            return False
        print('engine key', keyval, file=sys.stderr, flush=True)
        if self.preedit and keyval == IBus.KEY_space:
            self.preedit = CONVERTED
            self.show(self.preedit)
            return True
        if self.preedit and keyval == IBus.KEY_Return:
            text, self.preedit = self.preedit, ''
            self.commit_text(IBus.Text.new_from_string(text))
            self.show('')
            return True
        if ord('a') <= keyval <= ord('z'):
            self.preedit += chr(keyval)
            self.show(self.preedit)
            return True
        return False


def wait_for_address(folder):
    """The address the daemon writes under the configuration folder once it listens."""
    for _ in range(200):
        bus_folder = os.path.join(folder, 'ibus', 'bus')
        for name in os.listdir(bus_folder) if os.path.isdir(bus_folder) else []:
            with open(os.path.join(bus_folder, name)) as f:
                for line in f:
                    if line.startswith('IBUS_ADDRESS='):
                        return line.split('=', 1)[1].strip()
        time.sleep(0.05)
    return None


def main():
    folder = sys.argv[1]
    session = subprocess.Popen(['dbus-daemon', '--session', '--nofork', '--print-address=1'],
                               stdout=subprocess.PIPE, text=True)
    session_address = session.stdout.readline().strip()
    environment = dict(os.environ, XDG_CONFIG_HOME=folder, DBUS_SESSION_BUS_ADDRESS=session_address)
    environment.pop('IBUS_ADDRESS', None)
    daemon = subprocess.Popen(['ibus-daemon', '--panel=disable', '--replace'], env=environment,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    children = [daemon, session]

    def end(*_):
        for child in children:
            child.terminate()
        for child in children:
            child.wait()
        sys.exit(0)

    signal.signal(signal.SIGTERM, end)
    address = wait_for_address(folder)
    if not address:
        print('ibus-daemon wrote no address', file=sys.stderr, flush=True)
        end()
    os.environ['IBUS_ADDRESS'] = address
    bus = IBus.Bus()
    factory = IBus.Factory.new(bus.get_connection())
    factory.add_engine('glimt-stand-in', StandInEngine.__gtype__)
    component = IBus.Component.new('org.glimt.StandIn', 'stand-in input method', '1.0', 'MIT', 'glimt', '', '',
                                   'glimt')
    component.add_engine(IBus.EngineDesc.new('glimt-stand-in', 'stand-in', 'stand-in input method', 'ja', 'MIT',
                                             'glimt', '', 'us'))
    bus.register_component(component)
    loop = GLib.MainLoop()

    def engine_set(source, result):
        ready = source.set_global_engine_async_finish(result)
        print('READY' if ready else 'FAILED', os.getpid(), session_address, flush=True)

    # The daemon makes the engine through the factory above: asked without waiting, so that
    # the main loop runs to answer it.
    bus.set_global_engine_async('glimt-stand-in', -1, None, engine_set)
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, lambda: end() or False)
    loop.run()


if __name__ == '__main__':
    main()

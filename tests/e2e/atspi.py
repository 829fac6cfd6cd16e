"""What assistive technology sees of the program: a private D-Bus session bus
and accessibility bus for one run, and the program's accessible objects read
over AT-SPI (roles, names, descriptions, states, values, text selections), as
a screen reader reads them. Needs dbus-daemon, at-spi-bus-launcher (Debian
packages dbus-daemon and at-spi2-core) and python3-dbus."""

import os
import signal
import subprocess
import time

import dbus

ACCESSIBLE = "org.a11y.atspi.Accessible"
PROPERTIES = "org.freedesktop.DBus.Properties"
LAUNCHER = "/usr/libexec/at-spi-bus-launcher"
# AtspiRole numbers and their names (as libatspi names them), for the roles
# the session looks for; a toolkit's own role name may differ ("graphic").
ROLES = {2: "alert", 16: "dialog", 20: "filler", 23: "frame", 27: "image", 29: "label", 35: "menu item",
         37: "page tab", 38: "page tab list", 41: "popup menu", 43: "push button", 48: "scroll bar", 61: "text",
         69: "window", 75: "application"}
# AtspiStateType bits.
STATES = {"active": 1, "editable": 7, "enabled": 8, "focusable": 11, "focused": 12, "horizontal": 14,
          "multi-line": 17, "selectable": 22, "selected": 23, "sensitive": 24, "showing": 25, "vertical": 29,
          "visible": 30}


def missing_tools():
    """What this module needs and is not installed, in words."""
    missing = []
    if not os.path.exists(LAUNCHER):
        missing.append("at-spi2-core")
    if subprocess.run(["sh", "-c", "command -v dbus-daemon"], capture_output=True).returncode != 0:
        missing.append("dbus-daemon")
    return missing


class Buses:
    """A session bus and an accessibility bus of their own, in `folder`."""

    def __init__(self, folder):
        self.folder = folder
        self.runtime = os.path.join(folder, "a11y-runtime")
        os.makedirs(self.runtime, mode=0o700, exist_ok=True)
        self.session = subprocess.Popen(
            ["dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1",
             "--address=unix:dir=" + self.runtime],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, start_new_session=True)
        self.address = self.session.stdout.readline().decode().strip()
        if not self.address:
            self.stop()
            raise RuntimeError("dbus-daemon did not start")
        # The launcher starts the accessibility bus, whose daemon starts the
        # registry when it is first asked for it; all in the launcher's group.
        self.launcher = subprocess.Popen([LAUNCHER, "--launch-immediately"], env=self.env(),
                                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                         start_new_session=True)

    def env(self):
        """What the program needs to join them."""
        return {"DBUS_SESSION_BUS_ADDRESS": self.address, "XDG_RUNTIME_DIR": self.runtime,
                "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1"}

    def connect(self):
        """The accessibility bus, once the launcher tells its address."""
        session = dbus.bus.BusConnection(self.address)
        bus = session.get_object("org.a11y.Bus", "/org/a11y/bus")
        return Tree(dbus.bus.BusConnection(bus.GetAddress(dbus_interface="org.a11y.Bus")))

    def stop(self):
        for proc in (getattr(self, "launcher", None), self.session):
            if proc and proc.poll() is None:
                try:
                    os.killpg(proc.pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass
                try:
                    proc.wait(5)
                except subprocess.TimeoutExpired:
                    os.killpg(proc.pid, signal.SIGKILL)
                    proc.wait()
        if self.session.stdout:
            self.session.stdout.close()


class Tree:
    def __init__(self, bus):
        self.bus = bus

    def application(self, name):
        """The accessible application of that name, or None while it has not joined."""
        root = Node(self.bus, "org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root")
        try:
            for app in root.children():
                if app.name == name:
                    return app
        except dbus.DBusException:
            pass
        return None


class Node:
    def __init__(self, bus, owner, path):
        self.bus, self.owner, self.path = bus, str(owner), str(path)
        self.obj = bus.get_object(self.owner, self.path, introspect=False)

    def __repr__(self):
        return f"{self.role} {self.name!r}"

    def _get(self, interface, prop):
        return self.obj.Get(interface, prop, dbus_interface=PROPERTIES)

    @property
    def role(self):
        number = int(self.obj.GetRole(dbus_interface=ACCESSIBLE))
        return ROLES.get(number) or str(self.obj.GetRoleName(dbus_interface=ACCESSIBLE))

    @property
    def name(self):
        return str(self._get(ACCESSIBLE, "Name"))

    @property
    def description(self):
        return str(self._get(ACCESSIBLE, "Description"))

    @property
    def states(self):
        words = self.obj.GetState(dbus_interface=ACCESSIBLE)
        bits = {i for i in range(64) if (int(words[i // 32]) >> (i % 32)) & 1}
        return {name for name, bit in STATES.items() if bit in bits}

    def children(self):
        return [Node(self.bus, owner, path) for owner, path in self.obj.GetChildren(dbus_interface=ACCESSIBLE)]

    def find(self, role=None, name=None, where=None):
        """Every object below this one with the role (and name, and test), depth first."""
        found = []
        for child in self.children():
            if (role is None or child.role == role) and (name is None or child.name == name) \
                    and (where is None or where(child)):
                found.append(child)
            found.extend(child.find(role, name, where))
        return found

    @property
    def extents(self):
        """(x, y, width, height) on the screen."""
        return tuple(int(v) for v in self.obj.GetExtents(dbus.UInt32(0), dbus_interface="org.a11y.atspi.Component"))

    # The Value interface (scroll bars).
    @property
    def value(self):
        return float(self._get("org.a11y.atspi.Value", "CurrentValue"))

    @property
    def maximum(self):
        return float(self._get("org.a11y.atspi.Value", "MaximumValue"))

    # The Text interface.
    @property
    def character_count(self):
        return int(self._get("org.a11y.atspi.Text", "CharacterCount"))

    def selections(self):
        text = dbus.Interface(self.obj, "org.a11y.atspi.Text")
        return [tuple(int(v) for v in text.GetSelection(i)) for i in range(int(text.GetNSelections()))]


def wait(what, probe, timeout=30.0):
    end = time.monotonic() + timeout
    while True:
        try:
            got = probe()
        except dbus.DBusException:
            got = None
        if got:
            return got
        if time.monotonic() > end:
            raise TimeoutError(f"timed out waiting for {what}")
        time.sleep(0.05)

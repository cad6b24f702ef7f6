#!/usr/bin/python3
"""A stand-in for a desktop panel: the StatusNotifierWatcher and one host on the session bus.

Tray icons register with it the way they do with a real panel; a test reads what they
publish and clicks their menu entries through com.canonical.dbusmenu, as a panel would.

Commands arrive one per line on the descriptor given by --commands-fd (default: standard
input); each answer is one JSON object on a line of standard output:

  wait-item SECONDS       -> {"item": {...}} for the first registered item, or {"error": ...}
                             item: id, title, status, icon_name, icon_theme_path, menu (a list
                             of {"id": int, "label": str} in menu order)
  click LABEL             -> {"clicked": LABEL} after sending the "clicked" event
  items                   -> {"items": ["<bus name><object path>", ...]} (items still on the bus)
  wait-gone SECONDS       -> {"gone": true|false}: every registered item has left the bus
  quit                    -> ends the host

On start it prints {"ready": true} once it owns the watcher's name.
"""

import argparse
import json
import os
import sys
import time

from gi.repository import Gio, GLib

WATCHER_XML = """
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>
"""

WATCHER_NAME = "org.kde.StatusNotifierWatcher"
WATCHER_PATH = "/StatusNotifierWatcher"
ITEM_IFACE = "org.kde.StatusNotifierItem"
MENU_IFACE = "com.canonical.dbusmenu"


def say(obj):
    sys.stdout.write(json.dumps(obj, ensure_ascii=False) + "\n")
    sys.stdout.flush()


class Host:
    def __init__(self, bus):
        self.bus = bus
        self.items = []  # (bus name, object path), in registration order
        self.ready = False
        node = Gio.DBusNodeInfo.new_for_xml(WATCHER_XML)
        bus.register_object(WATCHER_PATH, node.interfaces[0], self.on_call, self.on_get, None)
        bus.signal_subscribe("org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged",
                             "/org/freedesktop/DBus", None, Gio.DBusSignalFlags.NONE,
                             self.on_owner_changed)
        Gio.bus_own_name_on_connection(bus, WATCHER_NAME, Gio.BusNameOwnerFlags.NONE,
                                       self.on_name_acquired, self.on_name_lost)

    def on_name_acquired(self, *_):
        self.ready = True
        self.bus.emit_signal(None, WATCHER_PATH, WATCHER_NAME, "StatusNotifierHostRegistered", None)
        say({"ready": True})

    def on_name_lost(self, *_):
        say({"error": "cannot own " + WATCHER_NAME})
        sys.exit(2)

    def on_call(self, conn, sender, path, iface, method, params, invocation):
        if method == "RegisterStatusNotifierItem":
            service = params.unpack()[0]
            # An item names itself by object path (then the sender is its bus name) or by bus name.
            if service.startswith("/"):
                item = (sender, service)
            else:
                item = (service, "/StatusNotifierItem")
            if item not in self.items:
                self.items.append(item)
                conn.emit_signal(None, WATCHER_PATH, WATCHER_NAME, "StatusNotifierItemRegistered",
                                 GLib.Variant("(s)", (item[0] + item[1],)))
            invocation.return_value(None)
        elif method == "RegisterStatusNotifierHost":
            invocation.return_value(None)
        else:
            invocation.return_dbus_error("org.freedesktop.DBus.Error.UnknownMethod", method)

    def on_get(self, conn, sender, path, iface, prop):
        if prop == "RegisteredStatusNotifierItems":
            return GLib.Variant("as", [name + p for name, p in self.items])
        if prop == "IsStatusNotifierHostRegistered":
            return GLib.Variant("b", True)
        if prop == "ProtocolVersion":
            return GLib.Variant("i", 0)
        return None

    def on_owner_changed(self, conn, sender, path, iface, signal, params):
        name, _old, new = params.unpack()
        if new:
            return
        gone = [item for item in self.items if item[0] == name]
        for item in gone:
            self.items.remove(item)
            conn.emit_signal(None, WATCHER_PATH, WATCHER_NAME, "StatusNotifierItemUnregistered",
                             GLib.Variant("(s)", (item[0] + item[1],)))

    # Synchronous bus calls below: the main loop is iterated by pump() between commands.
    def call(self, name, path, iface, method, args, reply_type):
        return self.bus.call_sync(name, path, iface, method, args,
                                  GLib.VariantType.new(reply_type) if reply_type else None,
                                  Gio.DBusCallFlags.NONE, 5000, None)

    def prop(self, name, path, prop):
        value = self.call(name, path, "org.freedesktop.DBus.Properties", "Get",
                          GLib.Variant("(ss)", (ITEM_IFACE, prop)), "(v)")
        return value.unpack()[0]

    def menu_entries(self, name, menu_path):
        layout = self.call(name, menu_path, MENU_IFACE, "GetLayout",
                           GLib.Variant("(iias)", (0, -1, [])), "(u(ia{sv}av))")
        _revision, (_root, _props, children) = layout.unpack()
        entries = []
        for child in children:
            child_id, props, _sub = child
            if props.get("visible", True) and props.get("type", "standard") == "standard":
                entries.append({"id": child_id, "label": props.get("label", "")})
        return entries

    def describe(self, item):
        name, path = item
        menu_path = self.prop(name, path, "Menu")
        return {
            "id": self.prop(name, path, "Id"),
            "title": self.prop(name, path, "Title"),
            "status": self.prop(name, path, "Status"),
            "icon_name": self.prop(name, path, "IconName"),
            "icon_theme_path": self.prop(name, path, "IconThemePath"),
            "menu": self.menu_entries(name, menu_path),
        }

    def click(self, label):
        if not self.items:
            return {"error": "no item"}
        name, path = self.items[0]
        menu_path = self.prop(name, path, "Menu")
        for entry in self.menu_entries(name, menu_path):
            if entry["label"] == label:
                self.call(name, menu_path, MENU_IFACE, "Event",
                          GLib.Variant("(isvu)", (entry["id"], "clicked", GLib.Variant("i", 0),
                                                  int(time.time()) & 0xFFFFFFFF)), None)
                return {"clicked": label}
        return {"error": "no menu entry " + label}


def pump(context, until, seconds):
    deadline = time.monotonic() + seconds
    while not until() and time.monotonic() < deadline:
        context.iteration(False) or time.sleep(0.01)
    return until()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--commands-fd", type=int, default=0)
    options = parser.parse_args()

    address = os.environ.get("DBUS_SESSION_BUS_ADDRESS")
    if not address:
        say({"error": "no session bus"})
        return 2
    bus = Gio.DBusConnection.new_for_address_sync(
        address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
        | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
    context = GLib.MainContext.default()
    host = Host(bus)
    pump(context, lambda: host.ready, 10)

    commands = os.fdopen(options.commands_fd, "r", encoding="utf-8")
    os.set_blocking(commands.fileno(), False)
    pending = ""
    while True:
        context.iteration(False)
        try:
            chunk = commands.read()
        except (BlockingIOError, TypeError):
            chunk = None
        if chunk == "":
            return 0  # the test closed its end
        if not chunk:
            time.sleep(0.01)
            continue
        pending += chunk
        while "\n" in pending:
            line, pending = pending.split("\n", 1)
            word, _, rest = line.strip().partition(" ")
            try:
                if word == "wait-item":
                    if pump(context, lambda: bool(host.items), float(rest or 10)):
                        say({"item": host.describe(host.items[0])})
                    else:
                        say({"error": "no item registered"})
                elif word == "click":
                    say(host.click(rest))
                elif word == "items":
                    say({"items": [n + p for n, p in host.items]})
                elif word == "wait-gone":
                    say({"gone": pump(context, lambda: not host.items, float(rest or 10))})
                elif word == "quit":
                    return 0
                else:
                    say({"error": "unknown command " + word})
            except GLib.Error as error:
                say({"error": error.message})


if __name__ == "__main__":
    sys.exit(main())

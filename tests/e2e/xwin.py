"""What the session test sees of an X server: the top-level windows, their
names, map states and places, the input focus, screen pixels, the pointer's
image, the clipboard's text, and the close request that a window manager
sends when the user clicks a window's close button. Plain libX11 and
libXfixes through ctypes, so nothing but the X client libraries is needed;
the keyboard and the mouse are driven with xdotool, as a user would."""

import ctypes
import ctypes.util
import struct
import time
import zlib

import numpy as np

IS_VIEWABLE = 2
Z_PIXMAP = 2
CLIENT_MESSAGE = 33
PROPERTY_NOTIFY = 28
SELECTION_NOTIFY = 31
PROPERTY_CHANGE_MASK = 1 << 22
PROPERTY_NEW_VALUE = 0
ANY_PROPERTY_TYPE = 0


class _WindowAttributes(ctypes.Structure):
    _fields_ = [
        ("x", ctypes.c_int), ("y", ctypes.c_int),
        ("width", ctypes.c_int), ("height", ctypes.c_int),
        ("border_width", ctypes.c_int), ("depth", ctypes.c_int),
        ("visual", ctypes.c_void_p), ("root", ctypes.c_ulong),
        ("c_class", ctypes.c_int), ("bit_gravity", ctypes.c_int), ("win_gravity", ctypes.c_int),
        ("backing_store", ctypes.c_int),
        ("backing_planes", ctypes.c_ulong), ("backing_pixel", ctypes.c_ulong),
        ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong),
        ("map_installed", ctypes.c_int), ("map_state", ctypes.c_int),
        ("all_event_masks", ctypes.c_long), ("your_event_mask", ctypes.c_long),
        ("do_not_propagate_mask", ctypes.c_long),
        ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p),
    ]


class _Image(ctypes.Structure):
    _fields_ = [
        ("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
        ("format", ctypes.c_int), ("data", ctypes.c_void_p),
        ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
        ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
        ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int),
        ("red_mask", ctypes.c_ulong), ("green_mask", ctypes.c_ulong), ("blue_mask", ctypes.c_ulong),
    ]


class _ClientMessage(ctypes.Structure):
    _fields_ = [
        ("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
        ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
        ("format", ctypes.c_int), ("data", ctypes.c_long * 5),
        ("pad", ctypes.c_long * 24),  # an XEvent is 24 longs; keep the server's copy in bounds
    ]


class _SelectionEvent(ctypes.Structure):
    _fields_ = [
        ("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
        ("display", ctypes.c_void_p), ("requestor", ctypes.c_ulong), ("selection", ctypes.c_ulong),
        ("target", ctypes.c_ulong), ("property", ctypes.c_ulong), ("time", ctypes.c_ulong),
    ]


class _PropertyEvent(ctypes.Structure):
    _fields_ = [
        ("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
        ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("atom", ctypes.c_ulong),
        ("time", ctypes.c_ulong), ("state", ctypes.c_int),
    ]


class _Event(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("selection", _SelectionEvent), ("property", _PropertyEvent),
                ("pad", ctypes.c_long * 24)]


class _CursorImage(ctypes.Structure):
    _fields_ = [
        ("x", ctypes.c_short), ("y", ctypes.c_short),
        ("width", ctypes.c_ushort), ("height", ctypes.c_ushort),
        ("xhot", ctypes.c_ushort), ("yhot", ctypes.c_ushort),
        ("cursor_serial", ctypes.c_ulong), ("pixels", ctypes.POINTER(ctypes.c_ulong)),
        ("atom", ctypes.c_ulong), ("name", ctypes.c_char_p),
    ]


_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)


class Window:
    def __init__(self, wid, name, x, y, width, height, mapped):
        self.id, self.name = wid, name
        self.x, self.y, self.width, self.height, self.mapped = x, y, width, height, mapped

    def __repr__(self):
        return f"0x{self.id:x} {self.name!r} {self.width}x{self.height}+{self.x}+{self.y}" + (
            "" if self.mapped else " (unmapped)")


class Display:
    def __init__(self, name):
        self.lib = x = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                 ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_void_p),
                                 ctypes.POINTER(ctypes.c_uint)]
        x.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(_WindowAttributes)]
        x.XInternAtom.restype = ctypes.c_ulong
        x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x.XGetWindowProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long,
                                         ctypes.c_long, ctypes.c_int, ctypes.c_ulong,
                                         ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_int),
                                         ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_ulong),
                                         ctypes.POINTER(ctypes.c_void_p)]
        x.XGetInputFocus.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_int)]
        x.XGetImage.restype = ctypes.POINTER(_Image)
        x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        x.XDestroyImage.argtypes = [ctypes.POINTER(_Image)]
        x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                 ctypes.POINTER(_ClientMessage)]
        x.XFree.argtypes = [ctypes.c_void_p]
        x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x.XDisplayWidth.argtypes = x.XDisplayHeight.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        x.XCreateSimpleWindow.restype = ctypes.c_ulong
        x.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                          ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong]
        x.XDestroyWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        x.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
        x.XConvertSelection.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong,
                                        ctypes.c_ulong, ctypes.c_ulong]
        x.XCheckTypedWindowEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.POINTER(_Event)]
        x.XFlush.argtypes = [ctypes.c_void_p]
        x.XDeleteProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong]
        self.xfixes = ctypes.CDLL(ctypes.util.find_library("Xfixes") or "libXfixes.so.3")
        self.xfixes.XFixesGetCursorImage.restype = ctypes.POINTER(_CursorImage)
        self.xfixes.XFixesGetCursorImage.argtypes = [ctypes.c_void_p]
        # A window can vanish between two requests; the default handler would
        # end this process, so errors are only counted.
        self.errors = 0

        def on_error(_display, _event):
            self.errors += 1
            return 0

        self._handler = _ERROR_HANDLER(on_error)
        x.XSetErrorHandler(self._handler)
        self.d = x.XOpenDisplay(name.encode())
        if not self.d:
            raise RuntimeError(f"cannot open display {name}")
        self.root = x.XDefaultRootWindow(self.d)
        self.screen_width = x.XDisplayWidth(self.d, 0)
        self.screen_height = x.XDisplayHeight(self.d, 0)
        self.utf8 = x.XInternAtom(self.d, b"UTF8_STRING", 0)
        self.net_wm_name = x.XInternAtom(self.d, b"_NET_WM_NAME", 0)
        self.wm_protocols = x.XInternAtom(self.d, b"WM_PROTOCOLS", 0)
        self.wm_delete = x.XInternAtom(self.d, b"WM_DELETE_WINDOW", 0)

    def close(self):
        if self.d:
            self.lib.XCloseDisplay(self.d)
            self.d = None

    def _name(self, wid):
        actual, fmt = ctypes.c_ulong(), ctypes.c_int()
        count, after, data = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p()
        if self.lib.XGetWindowProperty(self.d, wid, self.net_wm_name, 0, 256, 0, self.utf8, ctypes.byref(actual),
                                       ctypes.byref(fmt), ctypes.byref(count), ctypes.byref(after),
                                       ctypes.byref(data)) != 0 or not data.value:
            return None
        try:
            return ctypes.string_at(data.value, count.value).decode("utf-8", "replace")
        finally:
            self.lib.XFree(data.value)

    def windows(self):
        """Top-level windows, bottom of the stack first."""
        self.lib.XSync(self.d, 0)
        root, parent = ctypes.c_ulong(), ctypes.c_ulong()
        children, count = ctypes.c_void_p(), ctypes.c_uint()
        if not self.lib.XQueryTree(self.d, self.root, ctypes.byref(root), ctypes.byref(parent),
                                   ctypes.byref(children), ctypes.byref(count)):
            return []
        ids = list((ctypes.c_ulong * count.value).from_address(children.value)) if count.value else []
        if children.value:
            self.lib.XFree(children.value)
        found = []
        for wid in ids:
            attrs = _WindowAttributes()
            if not self.lib.XGetWindowAttributes(self.d, wid, ctypes.byref(attrs)):
                continue
            found.append(Window(wid, self._name(wid), attrs.x, attrs.y, attrs.width, attrs.height,
                                attrs.map_state == IS_VIEWABLE))
        return found

    def mapped(self, name):
        """The mapped top-level windows with this name."""
        return [w for w in self.windows() if w.mapped and w.name == name]

    def focus(self):
        wid, revert = ctypes.c_ulong(), ctypes.c_int()
        self.lib.XGetInputFocus(self.d, ctypes.byref(wid), ctypes.byref(revert))
        return wid.value

    def grab(self, x, y, width, height):
        """Screen pixels of a rectangle cut to the screen, as rows x columns x RGB,
        and the part of the rectangle they cover (x, y, width, height)."""
        x0, y0 = max(x, 0), max(y, 0)
        x1, y1 = min(x + width, self.screen_width), min(y + height, self.screen_height)
        img = self.lib.XGetImage(self.d, self.root, x0, y0, x1 - x0, y1 - y0, ~0 & 0xFFFFFFFFFFFFFFFF, Z_PIXMAP)
        if not img:
            raise RuntimeError("XGetImage failed")
        try:
            im = img.contents
            if im.bits_per_pixel != 32 or im.byte_order != 0 or im.red_mask != 0xFF0000 or im.blue_mask != 0xFF:
                raise RuntimeError("unexpected screen format: %d bits per pixel" % im.bits_per_pixel)
            raw = ctypes.string_at(im.data, im.bytes_per_line * im.height)
            px = np.frombuffer(raw, np.uint8).reshape(im.height, im.bytes_per_line)[:, :im.width * 4]
            rgb = px.reshape(im.height, im.width, 4)[:, :, [2, 1, 0]].copy()
        finally:
            self.lib.XDestroyImage(img)
        return rgb, (x0, y0, x1 - x0, y1 - y0)

    def grab_window(self, window):
        return self.grab(window.x, window.y, window.width, window.height)

    def cursor(self):
        """The pointer's image as the server shows it now: (name, width,
        height, hot spot, ARGB pixels as bytes)."""
        img = self.xfixes.XFixesGetCursorImage(self.d)
        if not img:
            raise RuntimeError("XFixesGetCursorImage failed")
        try:
            c = img.contents
            # The pixels are longs holding 32-bit ARGB values.
            argb = bytes(struct.pack("<%dI" % (c.width * c.height),
                                     *[c.pixels[i] & 0xFFFFFFFF for i in range(c.width * c.height)]))
            return (c.name or b"").decode("latin-1"), c.width, c.height, (c.xhot, c.yhot), argb
        finally:
            self.lib.XFree(img)

    def _property(self, window, prop):
        actual, fmt = ctypes.c_ulong(), ctypes.c_int()
        count, after, data = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p()
        if self.lib.XGetWindowProperty(self.d, window, prop, 0, 1 << 28, 1, ANY_PROPERTY_TYPE, ctypes.byref(actual),
                                       ctypes.byref(fmt), ctypes.byref(count), ctypes.byref(after),
                                       ctypes.byref(data)) != 0:
            raise RuntimeError("XGetWindowProperty failed")
        try:
            size = count.value * (fmt.value // 8 if fmt.value != 32 else ctypes.sizeof(ctypes.c_long))
            return actual.value, ctypes.string_at(data.value, size) if data.value else b""
        finally:
            if data.value:
                self.lib.XFree(data.value)

    def _next_event(self, window, kind, deadline):
        ev = _Event()
        while not self.lib.XCheckTypedWindowEvent(self.d, window, kind, ctypes.byref(ev)):
            if time.monotonic() > deadline:
                raise RuntimeError("the clipboard's owner did not answer")
            time.sleep(0.005)
        return ev

    def clipboard(self, target=b"UTF8_STRING", timeout=60.0):
        """The CLIPBOARD selection converted to `target`, as a program pasting
        it gets it; large texts come in increments (INCR). None when nobody
        owns the clipboard or the owner refuses the target."""
        x = self.lib
        atom = lambda name: x.XInternAtom(self.d, name, 0)  # noqa: E731
        window = x.XCreateSimpleWindow(self.d, self.root, 0, 0, 1, 1, 0, 0, 0)
        try:
            x.XSelectInput(self.d, window, PROPERTY_CHANGE_MASK)
            prop, incr = atom(b"VANTOREL_TEST_CLIPBOARD"), atom(b"INCR")
            x.XConvertSelection(self.d, atom(b"CLIPBOARD"), atom(target), prop, window, 0)
            x.XFlush(self.d)
            deadline = time.monotonic() + timeout
            notify = self._next_event(window, SELECTION_NOTIFY, deadline).selection
            if notify.property == 0:
                return None
            kind, data = self._property(window, prop)  # deleting it asks for the first increment
            x.XFlush(self.d)
            if kind != incr:
                return data
            chunks = []
            while True:
                ev = self._next_event(window, PROPERTY_NOTIFY, deadline).property
                if ev.atom != prop or ev.state != PROPERTY_NEW_VALUE:
                    continue
                kind, chunk = self._property(window, prop)
                x.XFlush(self.d)
                if kind == 0:
                    continue  # the notice of the INCR property itself, already read
                if not chunk:
                    return b"".join(chunks)  # an empty increment ends the text
                chunks.append(chunk)
        finally:
            x.XDestroyWindow(self.d, window)
            x.XFlush(self.d)

    def request_close(self, window):
        """What a window manager sends when the user clicks the close button."""
        ev = _ClientMessage()
        ev.type = CLIENT_MESSAGE
        ev.window = window.id
        ev.message_type = self.wm_protocols
        ev.format = 32
        ev.data[0] = self.wm_delete
        ev.data[1] = 0  # CurrentTime
        self.lib.XSendEvent(self.d, window.id, 0, 0, ctypes.byref(ev))
        self.lib.XSync(self.d, 0)


def png_bytes(rgb):
    """An RGB array as PNG file bytes (8 bits per channel, no filtering)."""
    height, width, _ = rgb.shape
    rows = np.zeros((height, 1 + width * 3), np.uint8)
    rows[:, 1:] = rgb.reshape(height, width * 3)

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows.tobytes(), 9)) + chunk(b"IEND", b""))

"""When a region of the X screen first shows given pixels.

The X server reports every drawing on the screen (the DAMAGE extension, on
the root window) to a thread of its own, which reads the region back
(XGetImage) only when a drawing touched it. A frame's time is the server's
time of the last drawing in the region before the read that matched, so the
thread's own delays do not count. Reading a small region is all this asks of
the server, the same for any program watched. Through libX11 and libXdamage,
which GTK brings.
"""

import ctypes
import ctypes.util
import select
import threading
import time

_x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
_damage = ctypes.CDLL(ctypes.util.find_library("Xdamage") or "libXdamage.so.1")

_Display = ctypes.c_void_p
_XID = ctypes.c_ulong


class _Rectangle(ctypes.Structure):
    _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short), ("width", ctypes.c_ushort),
                ("height", ctypes.c_ushort)]


class _DamageNotify(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", _Display), ("drawable", _XID), ("damage", _XID), ("level", ctypes.c_int),
                ("more", ctypes.c_int), ("timestamp", ctypes.c_ulong), ("area", _Rectangle),
                ("geometry", _Rectangle)]


class _Event(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("damage", _DamageNotify), ("pad", ctypes.c_long * 24)]


class _Image(ctypes.Structure):  # the leading fields of XImage
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_char)), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


_x11.XOpenDisplay.restype = _Display
_x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
_x11.XCloseDisplay.argtypes = [_Display]
_x11.XDefaultRootWindow.restype = _XID
_x11.XDefaultRootWindow.argtypes = [_Display]
_x11.XConnectionNumber.argtypes = [_Display]
_x11.XPending.argtypes = [_Display]
_x11.XEventsQueued.argtypes = [_Display, ctypes.c_int]
_x11.XNextEvent.argtypes = [_Display, ctypes.POINTER(_Event)]
_x11.XFlush.argtypes = [_Display]
_x11.XGetImage.restype = ctypes.POINTER(_Image)
_x11.XGetImage.argtypes = [_Display, _XID, ctypes.c_int, ctypes.c_int, ctypes.c_uint, ctypes.c_uint,
                           ctypes.c_ulong, ctypes.c_int]
_x11.XDestroyImage.argtypes = [ctypes.POINTER(_Image)]
_damage.XDamageQueryExtension.argtypes = [_Display, ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int)]
_damage.XDamageCreate.restype = _XID
_damage.XDamageCreate.argtypes = [_Display, _XID, ctypes.c_int]

_REPORT_RAW_RECTANGLES = 0
_ALL_PLANES = ctypes.c_ulong(-1).value
_Z_PIXMAP = 2
_QUEUED_ALREADY = 0
_SERVER_CLOCK = 1 << 32  # the server's time: milliseconds of the monotonic clock, in 32 bits


class Region:
    def __init__(self, x, y, width, height):
        self.x, self.y, self.width, self.height = x, y, width, height

    def __eq__(self, other):
        return (self.x, self.y, self.width, self.height) == (other.x, other.y, other.width, other.height)

    def __repr__(self):
        return "%dx%d at %d,%d" % (self.width, self.height, self.x, self.y)

    def touched_by(self, area):
        return (area.x < self.x + self.width and self.x < area.x + area.width
                and area.y < self.y + self.height and self.y < area.y + area.height)


class Screen:
    def __init__(self):
        self._display = _x11.XOpenDisplay(None)
        if not self._display:
            raise RuntimeError("no X display")
        event_base, error_base = ctypes.c_int(), ctypes.c_int()
        if not _damage.XDamageQueryExtension(self._display, ctypes.byref(event_base), ctypes.byref(error_base)):
            raise RuntimeError("the X server has no DAMAGE extension")
        self._damage_notify = event_base.value  # XDamageNotify is the extension's first event
        self._root = _x11.XDefaultRootWindow(self._display)
        _damage.XDamageCreate(self._display, self._root, _REPORT_RAW_RECTANGLES)
        _x11.XFlush(self._display)
        self._lock = threading.Lock()
        self._region = None
        self._wanted = None
        self.shown_at = None  # monotonic seconds of the first frame showing the wanted pixels
        self.shown = threading.Event()  # set then
        self.drawn = threading.Event()  # set on every drawing in the region
        self._stopping = False
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._thread.start()

    def watch(self, region, wanted=None):
        """Watches the region from now on, for the wanted pixels (bytes as
        `grab` gives them) or, without them, for its drawings only."""
        with self._lock:
            self._region, self._wanted = region, wanted
            self.shown_at = None
            self.shown.clear()
            self.drawn.clear()

    def grab(self, region):
        with self._lock:
            return self._grab(region)

    def close(self):
        self._stopping = True
        self._thread.join()
        _x11.XCloseDisplay(self._display)

    def _grab(self, region):
        image = _x11.XGetImage(self._display, self._root, region.x, region.y, region.width, region.height,
                               _ALL_PLANES, _Z_PIXMAP)
        if not image:
            raise RuntimeError("the X server gave no image of the region")
        row = region.width * image.contents.bits_per_pixel // 8
        stride = image.contents.bytes_per_line
        data = ctypes.string_at(image.contents.data, stride * region.height)
        _x11.XDestroyImage(image)
        return b"".join(data[line * stride:line * stride + row] for line in range(region.height))

    def _run(self):
        descriptor = _x11.XConnectionNumber(self._display)
        while not self._stopping:
            select.select([descriptor], [], [], 0.1)
            with self._lock:
                drawn = self._last_drawing(_x11.XPending)
                if drawn is None or self._wanted is None or self.shown_at is not None:
                    continue
                matches = self._grab(self._region) == self._wanted
                # The server sends its events in order: those that came in with
                # the image were drawn before it, and the last drawing in the
                # region made what it shows.
                drawn = self._last_drawing(lambda display: _x11.XEventsQueued(display, _QUEUED_ALREADY)) or drawn
                if matches:
                    self.shown_at = drawn
                    self.shown.set()

    def _last_drawing(self, pending):
        """Takes the events at hand: the monotonic time of the last drawing in
        the region among them, or None."""
        event = _Event()
        drawn = None
        while pending(self._display):
            _x11.XNextEvent(self._display, ctypes.byref(event))
            if event.type == self._damage_notify and self._region is not None \
                    and self._region.touched_by(event.damage.area):
                drawn = event.damage.timestamp
        if drawn is None:
            return None
        now = time.monotonic()
        drawn_at = now - ((int(now * 1000) - drawn) % _SERVER_CLOCK) / 1000
        if now - drawn_at > 5:
            raise RuntimeError("the X server's time is not the monotonic clock")
        self.drawn.set()
        return drawn_at

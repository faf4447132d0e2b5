"""Drives a program's windows on an X server the way a user would: finds a top-level window by
its title, gives it the keyboard, types text and keys and moves and presses the pointer through
the XTEST extension, and asks a window to close the way a window manager's close button does
(WM_DELETE_WINDOW). It also tells whether a window manager runs on the display.

Only libX11 and libXtst are used, through ctypes; nothing else needs installing.

As a command, for programs in other languages (DISPLAY or --display NAME names the X server),
one or more steps in a row:

    xdrive.py move X Y            # the pointer to (X, Y) of the screen
    xdrive.py press [BUTTON]      # presses the button (1, the left one, by default)
    xdrive.py release [BUTTON]
    xdrive.py click X Y           # moves there, presses and releases the left button
    xdrive.py dclick X Y          # the same twice in quick succession
    xdrive.py key NAME            # a key by its keysym name (Escape, Return, ...)
    xdrive.py type TEXT           # types the rest of the line on the keyboard
    xdrive.py focus TITLE         # the shown top-level window with that title gets the keyboard
    xdrive.py focus-id ID         # the window with that X id does
    xdrive.py wait-wm [SECONDS]   # waits until a window manager runs (status 1 when none)"""

import ctypes
import ctypes.util
import time

_x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
_xtst = ctypes.CDLL(ctypes.util.find_library("Xtst") or "libXtst.so.6")

Window = ctypes.c_ulong
Atom = ctypes.c_ulong

_x11.XOpenDisplay.restype = ctypes.c_void_p
_x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
_x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
_x11.XDefaultRootWindow.restype = Window
_x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
_x11.XInternAtom.restype = Atom
_x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
_x11.XQueryTree.argtypes = [
    ctypes.c_void_p,
    Window,
    ctypes.POINTER(Window),
    ctypes.POINTER(Window),
    ctypes.POINTER(ctypes.POINTER(Window)),
    ctypes.POINTER(ctypes.c_uint),
]
_x11.XFree.argtypes = [ctypes.c_void_p]
_x11.XGetWindowProperty.argtypes = [
    ctypes.c_void_p,
    Window,
    Atom,
    ctypes.c_long,
    ctypes.c_long,
    ctypes.c_int,
    Atom,
    ctypes.POINTER(Atom),
    ctypes.POINTER(ctypes.c_int),
    ctypes.POINTER(ctypes.c_ulong),
    ctypes.POINTER(ctypes.c_ulong),
    ctypes.POINTER(ctypes.c_void_p),
]


class _WindowAttributes(ctypes.Structure):
    _fields_ = [
        ("x", ctypes.c_int),
        ("y", ctypes.c_int),
        ("width", ctypes.c_int),
        ("height", ctypes.c_int),
        ("border_width", ctypes.c_int),
        ("depth", ctypes.c_int),
        ("visual", ctypes.c_void_p),
        ("root", Window),
        ("c_class", ctypes.c_int),
        ("bit_gravity", ctypes.c_int),
        ("win_gravity", ctypes.c_int),
        ("backing_store", ctypes.c_int),
        ("backing_planes", ctypes.c_ulong),
        ("backing_pixel", ctypes.c_ulong),
        ("save_under", ctypes.c_int),
        ("colormap", ctypes.c_ulong),
        ("map_installed", ctypes.c_int),
        ("map_state", ctypes.c_int),
        ("all_event_masks", ctypes.c_long),
        ("your_event_mask", ctypes.c_long),
        ("do_not_propagate_mask", ctypes.c_long),
        ("override_redirect", ctypes.c_int),
        ("screen", ctypes.c_void_p),
    ]


_x11.XGetWindowAttributes.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(_WindowAttributes)]


class _ClientMessage(ctypes.Structure):
    _fields_ = [
        ("type", ctypes.c_int),
        ("serial", ctypes.c_ulong),
        ("send_event", ctypes.c_int),
        ("display", ctypes.c_void_p),
        ("window", Window),
        ("message_type", Atom),
        ("format", ctypes.c_int),
        ("data", ctypes.c_long * 5),
    ]


class _Event(ctypes.Union):
    _fields_ = [("xclient", _ClientMessage), ("pad", ctypes.c_long * 24)]


_x11.XSendEvent.argtypes = [
    ctypes.c_void_p,
    Window,
    ctypes.c_int,
    ctypes.c_long,
    ctypes.POINTER(_Event),
]
_x11.XSetInputFocus.argtypes = [ctypes.c_void_p, Window, ctypes.c_int, ctypes.c_ulong]
_x11.XRaiseWindow.argtypes = [ctypes.c_void_p, Window]
_x11.XFlush.argtypes = [ctypes.c_void_p]
_x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
# A window listed a moment ago may be gone when it is asked about (a program closing one of
# its windows): Xlib's default handler would end this process on the BadWindow error. The
# calls report failure instead, which the callers handle.
_ErrorHandler = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
_ignore_errors = _ErrorHandler(lambda display, event: 0)
_x11.XSetErrorHandler.argtypes = [_ErrorHandler]
_x11.XSetErrorHandler.restype = ctypes.c_void_p
_x11.XSetErrorHandler(_ignore_errors)
_x11.XStringToKeysym.restype = ctypes.c_ulong
_x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
_x11.XKeysymToKeycode.restype = ctypes.c_ubyte
_x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
_x11.XKeycodeToKeysym.restype = ctypes.c_ulong
_x11.XKeycodeToKeysym.argtypes = [ctypes.c_void_p, ctypes.c_ubyte, ctypes.c_int]
_xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
_xtst.XTestFakeMotionEvent.argtypes = [
    ctypes.c_void_p,
    ctypes.c_int,
    ctypes.c_int,
    ctypes.c_int,
    ctypes.c_ulong,
]
_xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]

_IS_VIEWABLE = 2
_CLIENT_MESSAGE = 33
_REVERT_TO_PARENT = 2

# Characters whose keysym name is not the character itself.
_KEYSYM_NAMES = {
    "@": "at",
    ".": "period",
    "-": "minus",
    "_": "underscore",
    " ": "space",
    "+": "plus",
    "!": "exclam",
    ",": "comma",
    "/": "slash",
    ":": "colon",
}


class Display:
    def __init__(self, name):
        self._d = _x11.XOpenDisplay(name.encode())
        if not self._d:
            raise RuntimeError("cannot open X display %s" % name)
        self._root = _x11.XDefaultRootWindow(self._d)

    def close(self):
        _x11.XCloseDisplay(self._d)

    def _atom(self, name):
        return _x11.XInternAtom(self._d, name.encode(), 0)

    def _tree(self, window):
        """(parent, children) of `window`; (None, []) when it is gone."""
        root, parent = Window(), Window()
        children = ctypes.POINTER(Window)()
        count = ctypes.c_uint()
        if not _x11.XQueryTree(
            self._d,
            window,
            ctypes.byref(root),
            ctypes.byref(parent),
            ctypes.byref(children),
            ctypes.byref(count),
        ):
            return None, []
        found = [children[i] for i in range(count.value)]
        if children:
            _x11.XFree(children)
        return parent.value, found

    def _children(self, window):
        return self._tree(window)[1]

    def framed(self, window):
        """True when a window manager holds `window` in a frame of its own and both are shown."""
        parent = self._tree(window)[0]
        return (
            parent is not None
            and parent != self._root
            and self.viewable(parent)
            and self.viewable(window)
        )

    def title(self, window):
        for name, kind in (("_NET_WM_NAME", "UTF8_STRING"), ("WM_NAME", "STRING")):
            actual, fmt = Atom(), ctypes.c_int()
            items, after = ctypes.c_ulong(), ctypes.c_ulong()
            data = ctypes.c_void_p()
            status = _x11.XGetWindowProperty(
                self._d,
                window,
                self._atom(name),
                0,
                1024,
                0,
                self._atom(kind),
                ctypes.byref(actual),
                ctypes.byref(fmt),
                ctypes.byref(items),
                ctypes.byref(after),
                ctypes.byref(data),
            )
            if status == 0 and data.value:
                text = ctypes.string_at(data.value, items.value).decode("utf-8", "replace")
                _x11.XFree(data)
                if text:
                    return text
        return ""

    def viewable(self, window):
        attributes = _WindowAttributes()
        if not _x11.XGetWindowAttributes(self._d, window, ctypes.byref(attributes)):
            return False
        return attributes.map_state == _IS_VIEWABLE

    def windows(self):
        """(window, title) of every shown top-level window."""
        return [(w, self.title(w)) for w in self._children(self._root) if self.viewable(w)]

    def wait_window(self, match, timeout=60.0):
        """The first shown top-level window whose title satisfies `match`."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            for window, title in self.windows():
                if title and match(title):
                    return window
            time.sleep(0.1)
        raise TimeoutError("no window matched; shown: %r" % [t for _, t in self.windows()])

    def wait_gone(self, window, timeout=60.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if window not in [w for w, _ in self.windows()]:
                return
            time.sleep(0.1)
        raise TimeoutError("window %#x is still shown" % window)

    def focus(self, window):
        _x11.XRaiseWindow(self._d, window)
        _x11.XSetInputFocus(self._d, window, _REVERT_TO_PARENT, 0)
        _x11.XSync(self._d, 0)
        time.sleep(0.3)

    def _press(self, keycode, down):
        _xtst.XTestFakeKeyEvent(self._d, keycode, 1 if down else 0, 0)

    def key(self, name, *modifiers):
        """Presses and releases the key `name` (a keysym name: "Return", "Tab", "a") while
        holding `modifiers` ("Control_L", "Shift_L")."""
        held = [_x11.XKeysymToKeycode(self._d, _x11.XStringToKeysym(m.encode())) for m in modifiers]
        code = _x11.XKeysymToKeycode(self._d, _x11.XStringToKeysym(name.encode()))
        if not code:
            raise ValueError("no key for %r" % name)
        for m in held:
            self._press(m, True)
        self._press(code, True)
        self._press(code, False)
        for m in reversed(held):
            self._press(m, False)
        _x11.XSync(self._d, 0)
        time.sleep(0.03)

    def type(self, text):
        for ch in text:
            keysym = _x11.XStringToKeysym(_KEYSYM_NAMES.get(ch, ch).encode())
            code = _x11.XKeysymToKeycode(self._d, keysym)
            if not code:
                raise ValueError("no key types %r" % ch)
            shifted = _x11.XKeycodeToKeysym(self._d, code, 0) != keysym
            self.key(_KEYSYM_NAMES.get(ch, ch), *(["Shift_L"] if shifted else []))

    def request_close(self, window):
        """Asks the window to close, as a window manager's close button does."""
        event = _Event()
        event.xclient.type = _CLIENT_MESSAGE
        event.xclient.window = window
        event.xclient.message_type = self._atom("WM_PROTOCOLS")
        event.xclient.format = 32
        event.xclient.data[0] = self._atom("WM_DELETE_WINDOW")
        event.xclient.data[1] = 0
        _x11.XSendEvent(self._d, window, 0, 0, ctypes.byref(event))
        _x11.XSync(self._d, 0)

    def move(self, x, y):
        """Moves the pointer to (x, y) of the screen, as the mouse does."""
        _xtst.XTestFakeMotionEvent(self._d, -1, int(x), int(y), 0)
        _x11.XSync(self._d, 0)

    def button(self, down, number=1):
        _xtst.XTestFakeButtonEvent(self._d, int(number), 1 if down else 0, 0)
        _x11.XSync(self._d, 0)

    def click(self, x, y, button=1, count=1):
        """Moves the pointer to (x, y) and clicks `button` `count` times in quick succession (2: a
        double-click)."""
        self.move(x, y)
        time.sleep(0.05)
        for _ in range(count):
            self.button(True, button)
            self.button(False, button)
            time.sleep(0.04)

    def window_manager_runs(self):
        """True when a window manager (EWMH) announces itself on the root window."""
        actual, fmt = Atom(), ctypes.c_int()
        items, after = ctypes.c_ulong(), ctypes.c_ulong()
        data = ctypes.c_void_p()
        status = _x11.XGetWindowProperty(
            self._d,
            self._root,
            self._atom("_NET_SUPPORTING_WM_CHECK"),
            0,
            1,
            0,
            0,
            ctypes.byref(actual),
            ctypes.byref(fmt),
            ctypes.byref(items),
            ctypes.byref(after),
            ctypes.byref(data),
        )
        found = status == 0 and items.value > 0
        if data.value:
            _x11.XFree(data)
        return found


# ---- the same steps from a shell ----


def main(argv):
    """xdrive.py [--display NAME] STEP...; a step is "move X Y", "press [BUTTON]",
    "release [BUTTON]", "click X Y", "dclick X Y", "key NAME", "type TEXT" (the rest of the
    line), "focus TITLE" (the shown top-level window with that title gets the keyboard),
    "focus-id ID" (the window with that X id does; under a window manager, whose frames hold the
    titled windows, this one finds them), "wait-wm [SECONDS]" (status 1 when no window manager
    runs by then) or "wait-framed ID [SECONDS]" (status 1 when the window with that X id is not
    shown in a window manager's frame by then)."""
    import os

    name = os.environ.get("DISPLAY", ":0")
    if argv[:1] == ["--display"]:
        name, argv = argv[1], argv[2:]
    display = Display(name)

    def number_follows():
        return bool(argv) and argv[0].replace(".", "", 1).isdigit()

    try:
        while argv:
            step = argv.pop(0)
            if step in ("click", "dclick"):
                display.click(
                    int(float(argv.pop(0))),
                    int(float(argv.pop(0))),
                    count=2 if step == "dclick" else 1,
                )
            elif step == "move":
                display.move(int(float(argv.pop(0))), int(float(argv.pop(0))))
            elif step in ("press", "release"):
                button = int(argv.pop(0)) if number_follows() else 1
                display.button(step == "press", button)
            elif step == "type":
                display.type(" ".join(argv))
                argv = []
            elif step == "key":
                display.key(argv.pop(0))
            elif step == "focus":
                title = argv.pop(0)
                display.focus(display.wait_window(lambda t: t == title, timeout=10.0))
            elif step == "focus-id":
                display.focus(Window(int(argv.pop(0), 0)))
            elif step == "wait-wm":
                deadline = time.monotonic() + (float(argv.pop(0)) if number_follows() else 60)
                while not display.window_manager_runs():
                    if time.monotonic() > deadline:
                        return 1
                    time.sleep(0.1)
            elif step == "wait-framed":
                window = Window(int(argv.pop(0), 0))
                deadline = time.monotonic() + (float(argv.pop(0)) if number_follows() else 60)
                while not display.framed(window):
                    if time.monotonic() > deadline:
                        return 1
                    time.sleep(0.1)
            else:
                raise SystemExit("xdrive.py: unknown step %r" % step)
    finally:
        display.close()
    return 0


if __name__ == "__main__":
    import sys

    sys.exit(main(sys.argv[1:]))

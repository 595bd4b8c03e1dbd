"""Answers a native GTK dialog of the app as a person would, with key presses sent through the
X server's XTEST extension (libXtst through ctypes, no extra Python module). The tests run under
Xvfb without a window manager, so the dialog is found by its title among the root's children and
given the keyboard focus here."""

import ctypes
import os

from harness import poll_until

_x11 = ctypes.CDLL("libX11.so.6")
_xtst = ctypes.CDLL("libXtst.so.6")

_x11.XOpenDisplay.restype = ctypes.c_void_p
_x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
_x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
_x11.XDefaultRootWindow.restype = ctypes.c_ulong
_x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
_x11.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_ulong),
                            ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)), ctypes.POINTER(ctypes.c_uint)]
_x11.XFetchName.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_char_p)]
_x11.XFree.argtypes = [ctypes.c_void_p]
_x11.XSetInputFocus.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_ulong]
_x11.XStringToKeysym.restype = ctypes.c_ulong
_x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
_x11.XKeysymToKeycode.restype = ctypes.c_ubyte
_x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
_x11.XKeycodeToKeysym.restype = ctypes.c_ulong
_x11.XKeycodeToKeysym.argtypes = [ctypes.c_void_p, ctypes.c_ubyte, ctypes.c_int]
_x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
_xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]

_x11.XGetInputFocus.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_int)]

# Xlib's default handler ends the process on any error; focusing a window before it is viewable
# fails with BadMatch, which here only means "try again".
_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda display, event: 0)
_x11.XSetErrorHandler.argtypes = [ctypes.c_void_p]
_x11.XSetErrorHandler(ctypes.cast(_ERROR_HANDLER, ctypes.c_void_p))

_REVERT_TO_PARENT = 2
_NAMES = {"/": "slash", ".": "period", "-": "minus", "_": "underscore", " ": "space", ":": "colon"}


class Keyboard:
    def __init__(self):
        self.display = _x11.XOpenDisplay(os.environ.get("DISPLAY", "").encode() or None)
        if not self.display:
            raise RuntimeError("cannot open the X display")

    def close(self):
        _x11.XCloseDisplay(self.display)

    def _windows(self, parent):
        root, up = ctypes.c_ulong(), ctypes.c_ulong()
        children, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
        if not _x11.XQueryTree(self.display, parent, ctypes.byref(root), ctypes.byref(up), ctypes.byref(children), ctypes.byref(count)):
            return []
        found = [children[i] for i in range(count.value)]
        if children:
            _x11.XFree(children)
        return found

    def _title(self, window):
        name = ctypes.c_char_p()
        if not _x11.XFetchName(self.display, window, ctypes.byref(name)) or not name.value:
            return None
        title = name.value.decode(errors="replace")
        _x11.XFree(name)
        return title

    def focus_window(self, title, timeout=10):
        """Waits for a top-level window with this title and gives it the keyboard focus."""
        root = _x11.XDefaultRootWindow(self.display)

        def focused():
            for window in self._windows(root):
                if self._title(window) == title:
                    # The window may be mapped a moment after it is named; retry until focus sticks.
                    _x11.XSetInputFocus(self.display, window, _REVERT_TO_PARENT, 0)
                    _x11.XSync(self.display, 0)
                    if self._focused() == window:
                        return window
            return None

        return poll_until(focused, timeout, f"no window titled {title!r}")

    def _focused(self):
        window, revert = ctypes.c_ulong(), ctypes.c_int()
        _x11.XGetInputFocus(self.display, ctypes.byref(window), ctypes.byref(revert))
        return window.value

    def _press(self, keysym_name, shift_allowed=True):
        keysym = _x11.XStringToKeysym(keysym_name.encode())
        code = _x11.XKeysymToKeycode(self.display, keysym)
        if not code:
            raise ValueError(f"no key for {keysym_name!r}")
        shift = shift_allowed and _x11.XKeycodeToKeysym(self.display, code, 0) != keysym
        shift_code = _x11.XKeysymToKeycode(self.display, _x11.XStringToKeysym(b"Shift_L"))
        if shift:
            _xtst.XTestFakeKeyEvent(self.display, shift_code, 1, 0)
        _xtst.XTestFakeKeyEvent(self.display, code, 1, 0)
        _xtst.XTestFakeKeyEvent(self.display, code, 0, 0)
        if shift:
            _xtst.XTestFakeKeyEvent(self.display, shift_code, 0, 0)
        _x11.XSync(self.display, 0)

    def key(self, name):
        """One named key, e.g. "Home", "End", "Return"."""
        self._press(name, shift_allowed=False)

    def type(self, text):
        for char in text:
            self._press(_NAMES.get(char, char))

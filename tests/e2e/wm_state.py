#!/usr/bin/env python3
"""Marks the top-level windows of the session's display withdrawn or normal as they are unmapped and
mapped, as a window manager does, and nothing else: windows keep their place, size and stacking.

Wine waits up to 2 s at a managed window's end (a game's, a message box's) for the window manager
to mark it withdrawn (its WM_STATE property); no window manager runs on a test session's display,
so every closed window cost 2 s. Through the X library with ctypes: no package beyond what the
display tools bring. Runs until the display goes."""
import ctypes
import sys


class XAnyEvent(ctypes.Structure):
    # The head shared by MapNotify and UnmapNotify: the window selected on, then the one that changed.
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("event", ctypes.c_ulong), ("window", ctypes.c_ulong)]


class XEvent(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("head", XAnyEvent), ("pad", ctypes.c_long * 24)]


UNMAP_NOTIFY, MAP_NOTIFY = 18, 19
SUBSTRUCTURE_NOTIFY_MASK = 1 << 19
WITHDRAWN_STATE, NORMAL_STATE = 0, 1


def main():
    x = ctypes.cdll.LoadLibrary("libX11.so.6")
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XDefaultRootWindow.restype = ctypes.c_ulong
    x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x.XInternAtom.restype = ctypes.c_ulong
    x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
    x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(XEvent)]
    x.XChangeProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong,
                                  ctypes.c_int, ctypes.c_int, ctypes.c_void_p, ctypes.c_int]
    x.XFlush.argtypes = [ctypes.c_void_p]
    x.XSetErrorHandler.argtypes = [ctypes.c_void_p]
    display = x.XOpenDisplay(None)
    if not display:
        sys.exit("wm_state: cannot open the display")
    # A window destroyed before its mark arrives is no error here.
    ignore = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda _d, _e: 0)
    x.XSetErrorHandler(ignore)
    wm_state = x.XInternAtom(display, b"WM_STATE", 0)
    x.XSelectInput(display, x.XDefaultRootWindow(display), SUBSTRUCTURE_NOTIFY_MASK)
    x.XFlush(display)
    event = XEvent()
    while True:
        x.XNextEvent(display, ctypes.byref(event))
        if event.type in (MAP_NOTIFY, UNMAP_NOTIFY):
            state = (ctypes.c_long * 2)(NORMAL_STATE if event.type == MAP_NOTIFY else WITHDRAWN_STATE, 0)
            x.XChangeProperty(display, event.head.window, wm_state, wm_state, 32, 0, state, 2)
            x.XFlush(display)


if __name__ == "__main__":
    main()

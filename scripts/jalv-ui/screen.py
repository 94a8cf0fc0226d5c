#!/usr/bin/env python3
"""Prints a digest of a part of the X display's screen, for
scripts/jalv-ui-test.sh: what the editor draws inside its own window (a popup
menu, a dialog over the panel) has no window of its own to wait for, but
shows on the screen. The script takes a digest before it acts and waits until
the part it expects to change does.

  screen.py X Y WIDTH HEIGHT [X Y WIDTH HEIGHT...]
      a digest of the pixels of each rectangle of the screen ($DISPLAY),
      one a line

Reads the screen with libX11 (XGetImage on the root window), which every X
client has, so that nothing else needs installing.
"""
import ctypes
import ctypes.util
import hashlib
import sys


class XImage(ctypes.Structure):
    # The leading fields of Xlib's XImage, as far as the pixels' layout.
    _fields_ = [
        ("width", ctypes.c_int),
        ("height", ctypes.c_int),
        ("xoffset", ctypes.c_int),
        ("format", ctypes.c_int),
        ("data", ctypes.POINTER(ctypes.c_char)),
        ("byte_order", ctypes.c_int),
        ("bitmap_unit", ctypes.c_int),
        ("bitmap_bit_order", ctypes.c_int),
        ("bitmap_pad", ctypes.c_int),
        ("depth", ctypes.c_int),
        ("bytes_per_line", ctypes.c_int),
        ("bits_per_pixel", ctypes.c_int),
    ]


def fail(message):
    print(f"screen.py: {message}", file=sys.stderr)
    sys.exit(1)


def main():
    args = sys.argv[1:]
    if not args or len(args) % 4 != 0:
        fail(__doc__)
    rectangles = [tuple(int(a) for a in args[i:i + 4]) for i in range(0, len(args), 4)]

    name = ctypes.util.find_library("X11")
    if name is None:
        fail("libX11 is missing")
    xlib = ctypes.CDLL(name)
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    xlib.XDefaultRootWindow.restype = ctypes.c_ulong
    xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    xlib.XGetImage.restype = ctypes.POINTER(XImage)
    xlib.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                               ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]

    display = xlib.XOpenDisplay(None)
    if not display:
        fail("cannot open the X display")
    root = xlib.XDefaultRootWindow(display)
    z_pixmap, all_planes = 2, 0xFFFFFFFF
    for x, y, width, height in rectangles:
        if width <= 0 or height <= 0:
            fail(f"an empty rectangle: {width} x {height}")
        image = xlib.XGetImage(display, root, x, y, width, height, all_planes, z_pixmap)
        if not image:
            fail(f"cannot read {width} x {height} at {x},{y} of the screen")
        row = image.contents.bytes_per_line
        used = width * image.contents.bits_per_pixel // 8
        pixels = ctypes.string_at(image.contents.data, row * height)
        digest = hashlib.sha1()
        for line in range(height):
            # Only the pixels of a row: the padding after them is undefined.
            digest.update(pixels[line * row:line * row + used])
        print(digest.hexdigest())
        # The image is left to the process's end.
    xlib.XCloseDisplay(display)


if __name__ == "__main__":
    main()

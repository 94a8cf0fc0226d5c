/*
 * Injects pointer and key events through one shared X connection, and reads back focus and pixels
 * over the same one. Without a display, input calls do nothing and queries return false or 0.
 * Named keys and typed text both end in the same press helper, as a down and an up.
 */
#include "XInput.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cctype>

namespace xinput
{
namespace
{
    Display* display()
    {
        // Opened on the first call and kept; a null from a failed open is kept too, so later calls
        // don't retry.
        static Display* d = XOpenDisplay (nullptr);
        return d;
    }

    void press (KeySym sym, bool down)
    {
        if (auto* d = display())
        {
            // A keycode names a physical key, not a shifted symbol, so callers hold Shift or
            // Control themselves.
            XTestFakeKeyEvent (d, XKeysymToKeycode (d, sym), down ? True : False, CurrentTime);
            XFlush (d);
        }
    }
} // namespace

bool available()
{
    int event = 0, error = 0, major = 0, minor = 0;
    return display() != nullptr && XTestQueryExtension (display(), &event, &error, &major, &minor);
}

unsigned long focus()
{
    Window w = 0;
    int revert = 0;
    if (auto* d = display())
        XGetInputFocus (d, &w, &revert);
    // PointerRoot means focus follows the pointer, so no particular window holds it.
    return w == PointerRoot ? 0 : (unsigned long) w;
}

unsigned long long screenSum (int x, int y, int width, int height)
{
    auto* d = display();
    if (d == nullptr)
        return 0;
    auto* image = XGetImage (d, DefaultRootWindow (d), x, y, (unsigned) width, (unsigned) height, AllPlanes, ZPixmap);
    if (image == nullptr)
        return 0;
    unsigned long long sum = 1469598103934665603ull; // FNV-1a over the pixels
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column)
            sum = (sum ^ XGetPixel (image, column, row)) * 1099511628211ull;
    XDestroyImage (image);
    return sum;
}

void click (int x, int y)
{
    if (auto* d = display())
    {
        // Button events carry no position: the pointer must move first.
        XTestFakeMotionEvent (d, DefaultScreen (d), x, y, CurrentTime);
        XTestFakeButtonEvent (d, 1, True, CurrentTime);
        XTestFakeButtonEvent (d, 1, False, CurrentTime);
        XFlush (d);
    }
}

void key (const char* name, bool control)
{
    const auto sym = XStringToKeysym (name);
    if (control)
        press (XK_Control_L, true);
    press (sym, true);
    press (sym, false);
    if (control)
        press (XK_Control_L, false);
}

void type (const std::string& text)
{
    for (const auto c : text)
    {
        const bool upper = std::isupper ((unsigned char) c) != 0;
        // Latin-1 keysyms equal their character codes, so 'A' becomes Shift down, a down, a up,
        // Shift up.
        const auto sym = c == ' ' ? XK_space : (KeySym) std::tolower ((unsigned char) c);
        if (upper)
            press (XK_Shift_L, true);
        press (sym, true);
        press (sym, false);
        if (upper)
            press (XK_Shift_L, false);
    }
}
} // namespace xinput

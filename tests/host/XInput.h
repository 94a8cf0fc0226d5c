#pragma once
// Mouse and keyboard input sent through the X server (the XTEST extension),
// as a user's: the events reach whichever window the server gives them to,
// so they go through the plug-in's own window and event handling, not
// through calls into its code. Message thread; give the plug-in time to
// handle each event (pump the message loop) before the next.
#include <string>

namespace xinput
{
// False when there is no display or it lacks the XTEST extension.
bool available();
// The window that has the keyboard (0 for none).
unsigned long focus();
// A checksum of what the screen shows in a rectangle (0 without a display):
// it changes when something is drawn there.
unsigned long long screenSum (int x, int y, int width, int height);
// A left click at a point of the screen.
void click (int x, int y);
// A key by its X key name ("Return", "Page_Up", "s"), with Control held if asked.
void key (const char* name, bool control = false);
// Types plain ASCII text (letters, digits, spaces).
void type (const std::string& text);
} // namespace xinput

#pragma once

#include "sprak/Installningar.h"

// The active interface language, shared by every plug-in instance in the
// process, and the user's stored choice. Everything here runs on the
// message thread.
namespace sprak
{
// True means English. Meaningful only once laddat() is true.
bool& lage();

// True once the language has been loaded or chosen in this process.
bool& laddat();

// English is active only after loading and when English was chosen, so
// texts stay Swedish until the first editor of the process has opened.
bool engelska();

// Whether the computer's language is Swedish: the current locale's language
// first, then the first preferred interface language. Asks the system on
// every call.
bool svenskDator();

// Loads the stored choice. When nothing is stored, the language already in
// use in this process stays, and before any is in use the computer decides.
// Reads the file without waiting for other processes; never writes it.
void ladda();

// Switches to the other language for the process and stores the choice.
// A file that exists but could not be read is left as it is; a choice that
// could not be stored still holds for later editors of this process.
void vaxla();
} // namespace sprak

#pragma once

#include <juce_data_structures/juce_data_structures.h>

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

// Options of the settings file that holds the key "sprak" ("en" or "sv").
juce::PropertiesFile::Options installningar();

// Where the settings file lives: on Linux under $XDG_CONFIG_HOME (or
// ~/.config), elsewhere where juce::PropertiesFile puts it.
juce::File installningsfil();

// Loads the stored choice, or follows the computer when nothing is stored.
// Reads the file; never writes it.
void ladda();

// Switches to the other language for the process and stores the choice.
// A file that exists but could not be read is left as it is.
void vaxla();
} // namespace sprak

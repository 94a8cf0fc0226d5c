#pragma once

#include <juce_data_structures/juce_data_structures.h>

// The per-user settings file: the language choice ("sprak") and the editor's
// zoom ("zoom") live side by side in it. Message thread only.
namespace sprak
{
// Options of the settings file.
juce::PropertiesFile::Options installningar();

// Where the settings file lives: on Linux under $XDG_CONFIG_HOME (or
// ~/.config), elsewhere where juce::PropertiesFile puts it.
juce::File installningsfil();

// The inter-process lock that writers of the file take: one per file, so
// writers in different processes take turns over the whole read-modify-write.
juce::String settingsLockName();

// The stored value of a key, or an empty text when there is none or the file
// cannot be read. Never waits for another process: the file is always
// replaced whole when written, so reading it unlocked sees either the old or
// the new file.
juce::String readSetting (const juce::String& nyckel);

// Stores one key, keeping the file's other keys. Returns false, writing
// nothing, when the file exists but is not a settings file we understand,
// when it cannot be written, or when another process holds it for longer
// than a moment.
bool saveSetting (const juce::String& nyckel, const juce::String& varde);
} // namespace sprak

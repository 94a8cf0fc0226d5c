// A user preset file: one sound of the user's own, the same file for the
// VST3 and the LV2 on any host and machine. Plain UTF-8 XML:
//
//   <?xml version="1.0" encoding="UTF-8"?>
//   <BULTAPRESET version="1" name="Min bas">
//     <PARAM id="octave" value="-1"/>
//     ... one PARAM for each of the twelve parameters a factory program sets
//   </BULTAPRESET>
//
// "name" is the name the menu shows (the file's own name may differ: it is
// made safe for any file system). A preset holds exactly what a factory
// program holds; Kick Note, Tight, Duck på and the MIDI setup stay with the
// instance. Version 1 is this format; a reader meeting a later version reads
// what it knows, as it does with a saved state.
//
// Nothing here touches a file or a processor: the folder (UserPresetFolder.h)
// reads and writes the files, the processor applies a preset's values.
#pragma once

#include "processor/Presets.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstddef>
#include <optional>

namespace bulta::presets
{
inline constexpr int kFormatVersion = 1;
// Larger files are refused unread: a preset is about 700 bytes, and the menu
// reads the folder on the message thread.
inline constexpr std::int64_t kMaxFileBytes = 64 * 1024;
inline constexpr const char* kFileExtension = ".bultapreset";
inline constexpr const char* kRootTag = "BULTAPRESET";

using Values = std::array<float, kPresetParameterIds.size()>;

struct UserPreset
{
    juce::String name;
    Values values {}; // plain values, in the order of kPresetParameterIds
    bool operator== (const UserPreset&) const = default;
};

// Why a file was not read.
enum class ReadError
{
    tooLarge,   // above kMaxFileBytes
    empty,      // no bytes
    notText,    // not UTF-8 text
    notXml,     // not well-formed XML
    notAPreset, // another root element: another product's file
    unreadable  // the file could not be opened
};

// Reads a preset from a file's bytes. Each of the twelve values that is
// missing or not a finite number takes the parameter's default, and a value
// outside the range is clamped into it, as a saved state is read. A file
// without a usable name gets fallbackName (the caller passes the file's).
struct ReadResult
{
    std::optional<UserPreset> preset;
    ReadError error = ReadError::notXml; // when there is no preset
};
ReadResult readPreset (const void* data, std::size_t size, const juce::String& fallbackName);

// The twelve values held as PARAM children of an element (a preset file's
// root, or the saved state's record of a loaded preset), by the same rules.
Values valuesFrom (const juce::XmlElement&);
// Adds them as PARAM children.
void addValues (juce::XmlElement&, const Values&);

// The file's text for a preset (its values written as the shortest text that
// reads back to the same float).
juce::String writePreset (const UserPreset&);

// A name as the menu shows and compares it: control characters dropped,
// spaces at either end trimmed, at most kMaxNameLength characters. Empty
// when nothing is left.
inline constexpr int kMaxNameLength = 100;
juce::String cleanName (const juce::String&);

// Names that differ only in case are the same name (for Latin, Greek and
// Cyrillic letters, in any locale).
bool sameName (const juce::String&, const juce::String&);
} // namespace bulta::presets

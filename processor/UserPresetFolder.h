// The folder of the user's presets: one file each (UserPresetFile.h), found
// by the XDG rules under "$XDG_DATA_HOME/Ruvalt AUDIO/BULTA/Presets" (a
// relative or empty XDG_DATA_HOME is ignored: "~/.local/share"), with any
// sub-folders the user made. Every instance of BULTA, in either format,
// reads the same folder, so the menu lists it afresh each time it opens.
//
// Message thread (or any one thread at a time). Nothing here runs on the
// audio thread.
//
// Writing never loses a file: a preset is written to a hidden temporary file
// in the same folder and renamed over the target, so a failed save (a
// read-only folder, a full disk) leaves the old file as it was, and another
// instance never reads a half-written one.
#pragma once

#include "processor/UserPresetFile.h"

#include <vector>

namespace bulta::presets
{
class Folder
{
public:
    explicit Folder (juce::File root);

    // The user's folder from the environment, by the XDG rules.
    static juce::File userRoot();
    // The same from given values (for tests): xdgDataHome may be empty.
    static juce::File rootFor (const juce::String& xdgDataHome, const juce::File& home);

    const juce::File& root() const noexcept { return rootFolder; }

    struct Entry
    {
        UserPreset preset;
        juce::String folder; // sub-folder path below the root, "/"-separated; empty at the top
        juce::File file;
    };
    struct Problem
    {
        juce::File file;
        ReadError error;
    };
    struct Listing
    {
        std::vector<Entry> entries;    // by folder, then by name (case-insensitively, numbers as numbers)
        std::vector<Problem> problems; // by path
    };
    // Reads every preset file below the root (at most kMaxDepth folders deep
    // and kMaxFiles files; hidden files and folders are skipped).
    Listing list() const;
    static constexpr int kMaxDepth = 4;
    static constexpr int kMaxFiles = 2000;

    // Reads one file (also one outside the folder, for import).
    static ReadResult read (const juce::File&);

    enum class Outcome
    {
        done,
        exists,      // a preset of that name is there (save: pass replace)
        invalidName, // nothing left of the name once cleaned
        notFound,    // the file is gone (another instance deleted it)
        failed       // the file system refused: nothing was changed
    };

    // Saves a preset under its name in the root folder, or in place of the
    // preset of the same name (any case) wherever it is. With replace false,
    // an existing name gives exists and changes nothing. file receives the
    // file written.
    Outcome save (const UserPreset&, bool replace, juce::File* file = nullptr) const;
    // Gives the preset in file a new name (its file is renamed with it).
    Outcome rename (const juce::File& file, const juce::String& newName, juce::File* renamed = nullptr) const;
    Outcome remove (const juce::File&) const;
    // Writes a preset to any file the user chose (export).
    static Outcome writeTo (const UserPreset&, const juce::File&);

    // The file name a preset of this name gets: the name with every
    // character that some file system refuses replaced, never hidden, never
    // a name Windows reserves, not too long, with the extension.
    static juce::String fileNameFor (const juce::String& name);

private:
    std::optional<Entry> find (const juce::String& name) const;
    juce::File freeFileFor (const juce::String& name, const juce::File& except) const;

    juce::File rootFolder;
};
} // namespace bulta::presets

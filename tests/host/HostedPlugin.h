// Loads BULTA through JUCE's plug-in hosting, in either of its two formats,
// once per test executable: as a host keeps a module, the instance stays
// loaded across tests.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace bultahost
{
struct HostedPlugin
{
    juce::PluginDescription description;
    std::unique_ptr<juce::AudioPluginInstance> instance;
};

// The bundle of a format ("VST3" or "LV2"): the environment variable
// BULTA_VST3_BUNDLE or BULTA_LV2_BUNDLE when set (to test installed bundles),
// else the bundle this build made.
juce::String bundlePath (const juce::String& formatName);

// The loaded plug-in of that format; on failure a null pointer and the reason
// in error.
HostedPlugin* load (const juce::String& formatName, juce::String& error);

// A new instance of the loaded plug-in of that format, as a host makes for a
// second track; null on failure, with the reason in error.
std::unique_ptr<juce::AudioPluginInstance> createAnother (const juce::String& formatName, juce::String& error);

// Hosts order parameters and programs in their own way (JUCE's LV2 hosting
// lists parameters by URI and presets as lilv finds them, and adds a bypass
// parameter for the LV2 "enabled" port), so tests find them by name.

// JUCE's LV2 hosting lists each of BULTA's parameters twice under its name:
// once for its control port (ID "sym:" and the port's symbol) and once for
// its property (ID "des:" and the property's URI). A VST3 parameter has one
// face.
enum class Face
{
    property,
    port
};

// The parameter at position 0..14 of BULTA's own list, by its name; in the
// LV2, the face asked for.
juce::AudioProcessorParameter& parameter (juce::AudioPluginInstance& plugin, int position, Face face = Face::property);

// The host's index of the program with this (UTF-8) name, or -1.
int programIndex (juce::AudioPluginInstance& plugin, const char* name);

// The host's index of BULTA's program at position 0..7 of its own list.
int programIndex (juce::AudioPluginInstance& plugin, int position);

// Closes a plug-in's editor as a host does when its window closes: hidden
// first, then the messages already queued for it handled, then deleted.
// JUCE's X11 embedding (which hosts the LV2 editor's window) answers the
// plug-in window's ConfigureNotify with an asynchronous call that holds a
// plain pointer to itself; deleted while one is queued, the next message
// loop calls into freed memory (seen as an occasional crash after an LV2
// editor closed).
void closeEditor (std::unique_ptr<juce::AudioProcessorEditor>& editor);
} // namespace bultahost

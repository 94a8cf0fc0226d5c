// The plug-in's own state block inside a state that JUCE's hosting saved.
#pragma once

#include "Lv2StateText.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace bultahost
{
// For "LV2" the base-64 text of the StateString property. For "VST3" the
// component's stream, in base 64 under <IComponent> of JUCE's
// <VST3PluginState>, without what JUCE's VST3 wrapper appends to the block:
// a zero int64, its private data, that data's size as an int64 and the text
// "JUCEPrivateData".
inline juce::MemoryBlock ownStateBlock (const juce::String& format, const juce::MemoryBlock& saved)
{
    if (format == "LV2")
        return decodeBase64 (embeddedBlockText (saved));
    const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    if (xml == nullptr || xml->getChildByName ("IComponent") == nullptr)
        return {};
    const auto stream = decodeBase64 (xml->getChildByName ("IComponent")->getAllSubText());

    const juce::String marker ("JUCEPrivateData");
    const auto markerSize = (size_t) marker.length();
    if (stream.getSize() < markerSize + 16
        || juce::String (stream.begin() + stream.getSize() - markerSize, markerSize) != marker)
        return {};
    const auto privateSize = (size_t) juce::ByteOrder::littleEndianInt64 (stream.begin() + stream.getSize() - markerSize - 8);
    const auto tail = markerSize + 16 + privateSize;
    return tail <= stream.getSize() ? juce::MemoryBlock (stream.getData(), stream.getSize() - tail) : juce::MemoryBlock();
}

// The XML of the block the plug-in saves now, or null.
inline std::unique_ptr<juce::XmlElement> ownStateXml (const juce::String& format, juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock saved;
    plugin.getStateInformation (saved);
    const auto block = ownStateBlock (format, saved);
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
}
} // namespace bultahost

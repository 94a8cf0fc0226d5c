// The text of a state that JUCE's LV2 hosting saves: a Turtle document whose
// property <plug-in URI:StateString> holds the plug-in's own state block in
// JUCE's base-64 form, the same block a VST3 host stores.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace bultahost
{
inline juce::String stateStringKey()
{
    return juce::String (BULTA_LV2_URI) + ":StateString> \"";
}

// The base-64 text of the embedded block, or an empty string.
inline juce::String embeddedBlockText (const juce::MemoryBlock& lv2State)
{
    const auto turtle = lv2State.toString();
    const auto start = turtle.indexOf (stateStringKey());
    if (start < 0)
        return {};
    const auto from = start + stateStringKey().length();
    const auto end = turtle.indexOfChar (from, '"');
    return end < 0 ? juce::String() : turtle.substring (from, end);
}

// The same document with other text in place of the embedded block.
inline juce::MemoryBlock withEmbeddedBlockText (const juce::MemoryBlock& lv2State, const juce::String& text)
{
    const auto turtle = lv2State.toString();
    const auto old = embeddedBlockText (lv2State);
    const auto changed = turtle.replace (stateStringKey() + old + "\"", stateStringKey() + text + "\"");
    return { changed.toRawUTF8(), changed.getNumBytesAsUTF8() };
}

inline juce::MemoryBlock decodeBase64 (const juce::String& text)
{
    juce::MemoryBlock block;
    block.fromBase64Encoding (text);
    return block;
}

// The plug-in's XML inside an LV2 state, or null.
inline std::unique_ptr<juce::XmlElement> embeddedXml (const juce::MemoryBlock& lv2State)
{
    const auto block = decodeBase64 (embeddedBlockText (lv2State));
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
}
} // namespace bultahost

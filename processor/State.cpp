#include "processor/PluginProcessor.h"
#include "processor/Utf8.h"
#include "processor/Presets.h"

#include <algorithm>
#include <cstring>

namespace
{
const juce::Identifier kProgramAttribute { "program" };

// A whole-text number: nothing but the number (and surrounding spaces).
std::optional<double> strictNumber (const juce::String& text)
{
    const auto n = bulta::params::leadingNumber (text);
    if (! n || n->second.trim().isNotEmpty())
        return std::nullopt;
    return n->first;
}

// The stored program index, or 0 when it is missing or not an integer 0..7.
int storedProgram (const juce::XmlElement& root)
{
    const auto n = strictNumber (root.getStringAttribute (kProgramAttribute));
    if (! n || ! juce::exactlyEqual (*n, std::floor (*n)) || *n < 0.0 || *n >= (double) bulta::kPresets.size())
        return 0;
    return (int) *n;
}
// The XML of a block that copyXmlToBinary wrote, or nothing. This reads the
// block as AudioProcessor::getXmlFromBinary does, but refuses text that is not
// valid UTF-8 before JUCE decodes it: JUCE's decoder reads past the end of a
// multi-byte character that the block cuts off, and a host may hand over any
// bytes a project file holds.
std::unique_ptr<juce::XmlElement> readStateXml (const void* data, int size)
{
    constexpr juce::uint32 kMagic = 0x21324356; // copyXmlToBinary's header
    if (data == nullptr || size <= 8 || juce::ByteOrder::littleEndianInt (data) != kMagic)
        return {};

    const auto* text = static_cast<const char*> (data) + 8;
    const auto stored = (int) juce::ByteOrder::littleEndianInt (text - 4);
    if (stored <= 0)
        return {};
    const auto available = (size_t) size - 8;
    // The text ends at its stored length, the block's end or a NUL.
    const auto length = ::strnlen (text, std::min ((size_t) stored, available));
    if (length == 0 || ! bulta::isStrictUtf8 (text, length))
        return {};
    return juce::parseXML (juce::String::fromUTF8 (text, (int) length));
}
} // namespace

void BultaProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // copyState writes the current values into the tree under the parameter
    // state's own lock and returns a copy; the program index goes only on the
    // copy, never on the live tree.
    auto state = apvts.copyState();
    state.setProperty (kProgramAttribute, currentProgram.load(), nullptr);

    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void BultaProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = readStateXml (data, sizeInBytes);
    // Element names are compared exactly: the block is ours, and JUCE's
    // hasTagName also matches other spellings (asserting in Debug builds).
    if (xml == nullptr || xml->getTagName() != apvts.state.getType().toString())
        return;

    // Everything is read before anything is applied, so a restore either
    // defines every parameter or changes nothing.
    struct Restored
    {
        juce::RangedAudioParameter* parameter;
        float plain;
    };
    std::vector<Restored> restored;

    for (auto* p : getParameters())
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (parameter == nullptr)
            continue;

        const auto& range = parameter->getNormalisableRange();
        auto plain = range.convertFrom0to1 (parameter->getDefaultValue());

        for (const auto* child : xml->getChildIterator())
        {
            if (child->getTagName() != "PARAM" || child->getStringAttribute ("id") != parameter->paramID)
                continue;
            if (const auto v = strictNumber (child->getStringAttribute ("value")); v && std::isfinite ((float) *v))
                plain = juce::jlimit (range.start, range.end, (float) *v);
            break;
        }
        restored.push_back ({ parameter, plain });
    }

    for (const auto& r : restored)
        r.parameter->setValueNotifyingHost (r.parameter->convertTo0to1 (r.plain));

    // The program index only names the program; its values are not re-applied
    // over the stored ones.
    currentProgram = storedProgram (*xml);
    updateHostDisplay (ChangeDetails().withProgramChanged (true));
}

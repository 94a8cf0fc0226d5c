#include "processor/PluginProcessor.h"
#include "processor/Utf8.h"
#include "processor/XmlGuard.h"
#include "processor/Presets.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace
{
const juce::Identifier kProgramAttribute { "program" };

// The state's format. A block without "version" is format 1, written before
// the MIDI settings existed: it restores with bend and pedal off and every
// channel, as those versions played. Format 2 adds the settings as
// attributes of the root; readers of format 1 ignore them. Format 3 adds
// the user preset loaded last, as a child element that earlier readers pass
// over: <USERPRESET name="..." changed="0|1"> with the twelve values it set
// as PARAM children, the same as in a preset file. Format 4 adds the
// quality setting as the root's "quality": "normal", "hq" or "hqrender" (HQ
// when rendering); a block of an earlier format, or without it or with
// another value, restores as normal.
constexpr int kStateVersion = 4;
constexpr auto kUserPresetTag = "USERPRESET";
const juce::Identifier kVersionAttribute { "version" };
const juce::Identifier kBendRangeAttribute { "bendrange" };
const juce::Identifier kPedalAttribute { "pedal" };
const juce::Identifier kBassChannelAttribute { "basschannel" };
const juce::Identifier kKickChannelAttribute { "kickchannel" };
constexpr auto kAnyChannelText = "any";
const juce::Identifier kQualityAttribute { "quality" };

// The quality setting's names in the block, in the order of QualityChoice.
constexpr std::array<const char*, 3> kQualityTexts { "normal", "hq", "hqrender" };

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

// A whole number within lo .. hi, or nothing.
std::optional<int> storedInteger (const juce::XmlElement& root, const juce::Identifier& name, int lo, int hi)
{
    const auto n = strictNumber (root.getStringAttribute (name));
    if (! n || ! juce::exactlyEqual (*n, std::floor (*n)) || *n < lo || *n > hi)
        return std::nullopt;
    return (int) *n;
}

juce::String channelText (int channel)
{
    return channel == bulta::MidiSettings::kAnyChannel ? juce::String (kAnyChannelText) : juce::String (channel);
}

std::optional<int> storedChannel (const juce::XmlElement& root, const juce::Identifier& name)
{
    if (root.getStringAttribute (name).trim() == kAnyChannelText)
        return bulta::MidiSettings::kAnyChannel;
    return storedInteger (root, name, 1, 16);
}

// The MIDI settings a block holds. Each one that is missing or unreadable in
// a block of format 2 or later takes its default; a later format restores
// the settings this version knows.
bulta::MidiSettings storedSettings (const juce::XmlElement& root)
{
    if (! root.hasAttribute (kVersionAttribute) || storedInteger (root, kVersionAttribute, 1, 1).has_value())
        return bulta::MidiSettings::beforeSettings();

    bulta::MidiSettings s;
    s.bendRange = storedInteger (root, kBendRangeAttribute, 0, bulta::MidiSettings::kMaxBendRange).value_or (s.bendRange);
    s.sustainPedal = storedInteger (root, kPedalAttribute, 0, 1).value_or (s.sustainPedal ? 1 : 0) == 1;
    s.bassChannel = storedChannel (root, kBassChannelAttribute).value_or (s.bassChannel);
    s.kickChannel = storedChannel (root, kKickChannelAttribute).value_or (s.kickChannel);
    return s;
}

const char* qualityText (bulta::QualityChoice choice)
{
    static_assert (kQualityTexts.size() == static_cast<size_t> (bulta::QualityChoice::hqWhenRendering) + 1);
    return kQualityTexts[static_cast<size_t> (choice)]; // the processor holds one of the three
}

// The quality setting a block holds: normal in a block of format 1 to 3, and
// when it has none or one this version does not know.
bulta::QualityChoice storedQuality (const juce::XmlElement& root)
{
    if (! root.hasAttribute (kVersionAttribute) || storedInteger (root, kVersionAttribute, 1, 3).has_value())
        return bulta::QualityChoice::normal;
    const auto text = root.getStringAttribute (kQualityAttribute).trim();
    for (size_t i = 0; i < kQualityTexts.size(); ++i)
        if (text == kQualityTexts[i])
            return static_cast<bulta::QualityChoice> (i);
    return bulta::QualityChoice::normal;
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
    if (length == 0 || ! bulta::isStrictUtf8 (text, length) || ! bulta::xmlIsSafeToParse (text, length))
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
    const auto settings = midiSettings();
    state.setProperty (kVersionAttribute, kStateVersion, nullptr);
    state.setProperty (kBendRangeAttribute, settings.bendRange, nullptr);
    state.setProperty (kPedalAttribute, settings.sustainPedal ? 1 : 0, nullptr);
    state.setProperty (kBassChannelAttribute, channelText (settings.bassChannel), nullptr);
    state.setProperty (kKickChannelAttribute, channelText (settings.kickChannel), nullptr);
    state.setProperty (kQualityAttribute, qualityText (qualityChoice()), nullptr);

    if (const auto xml = state.createXml())
    {
        if (const auto preset = loadedUserPreset())
        {
            auto* record = xml->createNewChildElement (kUserPresetTag);
            record->setAttribute ("name", preset->name);
            record->setAttribute ("changed", userPresetChanged() ? 1 : 0);
            bulta::presets::addValues (*record, preset->values);
        }
        copyXmlToBinary (*xml, destData);
    }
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

    const auto settings = storedSettings (*xml);
    const auto quality = storedQuality (*xml);

    // The user preset the project had loaded, with the values it set: the
    // sound counts as changed where the restored values differ from them.
    std::optional<bulta::presets::UserPreset> userPresetRecord;
    if (const auto* record = xml->getChildByName (kUserPresetTag); record != nullptr && record->getTagName() == kUserPresetTag)
        if (const auto name = bulta::presets::cleanName (record->getStringAttribute ("name")); name.isNotEmpty())
            userPresetRecord = bulta::presets::UserPreset { name, bulta::presets::valuesFrom (*record) };

    for (const auto& r : restored)
        r.parameter->setValueNotifyingHost (r.parameter->convertTo0to1 (r.plain));
    storeMidiSettings (settings);
    storeQualityChoice (quality);
    setLoadedUserPreset (std::move (userPresetRecord));

    // The program index only names the program; its values are not re-applied
    // over the stored ones.
    currentProgram = storedProgram (*xml);
    updateHostDisplay (ChangeDetails().withProgramChanged (true));
}

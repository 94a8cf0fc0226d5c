#include "processor/UserPresetFile.h"
#include "processor/Utf8.h"
#include "processor/XmlGuard.h"

#include <charconv>
#include <cmath>

namespace bulta::presets
{
namespace
{
    const params::Definition& definitionOf (std::size_t i)
    {
        return params::kParameters[params::indexOf (kPresetParameterIds[i])];
    }

    // A value as a preset holds it: finite, in range, whole where the
    // parameter steps by whole numbers.
    float presetValue (std::size_t i, float v)
    {
        const auto& definition = definitionOf (i);
        v = definition.sanitise (v);
        return definition.kind == params::Kind::real ? v : std::floor (v + 0.5f);
    }

    // A whole-text number: nothing but the number (and surrounding spaces).
    std::optional<float> strictNumber (const juce::String& text)
    {
        const auto n = params::leadingNumber (text);
        if (! n || n->second.trim().isNotEmpty())
            return std::nullopt;
        return (float) n->first;
    }

    juce::String shortest (float v)
    {
        char text[32];
        const auto end = std::to_chars (text, text + sizeof (text), v).ptr;
        return juce::String (text, (size_t) (end - text));
    }
} // namespace

juce::String cleanName (const juce::String& name)
{
    juce::String kept;
    for (auto p = name.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        // C0 and C1 controls and DEL: unprintable, and some end lines.
        if (c < 0x20 || (c >= 0x7f && c < 0xa0))
            continue;
        kept += juce::String::charToString (c);
    }
    kept = kept.trim();
    if (kept.length() > kMaxNameLength)
        kept = kept.substring (0, kMaxNameLength).trimEnd();
    return kept;
}

namespace
{
    // Lower case for Latin, Greek and Cyrillic letters, the same in every
    // locale (JUCE's follows the C library's locale, which may know ASCII only).
    juce::juce_wchar folded (juce::juce_wchar c)
    {
        if ((c >= 'A' && c <= 'Z') || (c >= 0xc0 && c <= 0xde && c != 0xd7) || (c >= 0x391 && c <= 0x3ab && c != 0x3a2)
            || (c >= 0x410 && c <= 0x42f))
            return c + 0x20;
        if (c >= 0x400 && c <= 0x40f)
            return c + 0x50;
        // Latin Extended-A pairs capital and small letters, capital first,
        // except where the dotless i and kra shift the pairs by one.
        if ((c >= 0x100 && c <= 0x137 && c != 0x130) || (c >= 0x14a && c <= 0x177))
            return c | 1;
        if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17e))
            return (c & 1) != 0 ? c + 1 : c;
        if (c == 0x178)
            return 0xff;
        return c;
    }

    juce::String foldedName (const juce::String& name)
    {
        juce::String result;
        const auto cleaned = cleanName (name);
        for (auto p = cleaned.getCharPointer(); ! p.isEmpty(); ++p)
            result += juce::String::charToString (folded (*p));
        return result;
    }
} // namespace

bool sameName (const juce::String& a, const juce::String& b)
{
    return foldedName (a) == foldedName (b);
}

ReadResult readPreset (const void* data, std::size_t size, const juce::String& fallbackName)
{
    if (size > (std::size_t) kMaxFileBytes)
        return { std::nullopt, ReadError::tooLarge };
    if (data == nullptr || size == 0)
        return { std::nullopt, ReadError::empty };
    const auto* text = static_cast<const char*> (data);
    // A byte-order mark may lead a UTF-8 file.
    if (size >= 3 && (unsigned char) text[0] == 0xef && (unsigned char) text[1] == 0xbb && (unsigned char) text[2] == 0xbf)
    {
        text += 3;
        size -= 3;
    }
    if (! isStrictUtf8 (text, size) || std::memchr (text, 0, size) != nullptr)
        return { std::nullopt, ReadError::notText };
    if (! xmlIsSafeToParse (text, size))
        return { std::nullopt, ReadError::notXml };

    juce::XmlDocument document (juce::String::fromUTF8 (text, (int) size));
    // The file's DOCTYPE or entities never reach outside it.
    document.setInputSource (nullptr);
    const auto root = document.getDocumentElement();
    // JUCE's parser returns what it read of a document cut short without an
    // error: a truncated file counts as not XML, not as a preset with what
    // was left. The root must be closed at the end.
    if (root == nullptr || document.getLastParseError().isNotEmpty())
        return { std::nullopt, ReadError::notXml };
    const auto end = juce::String::fromUTF8 (text, (int) size).trimEnd();
    if (! end.endsWith ("</" + root->getTagName() + ">") && ! (root->getNumChildElements() == 0 && end.endsWith ("/>")))
        return { std::nullopt, ReadError::notXml };
    // Element names are compared exactly (JUCE's hasTagName also matches a
    // namespace prefix).
    if (root->getTagName() != kRootTag)
        return { std::nullopt, ReadError::notAPreset };

    UserPreset preset;
    preset.name = cleanName (root->getStringAttribute ("name"));
    if (preset.name.isEmpty())
        preset.name = cleanName (fallbackName);

    preset.values = valuesFrom (*root);
    return { std::move (preset), ReadError::notXml };
}

Values valuesFrom (const juce::XmlElement& element)
{
    Values values {};
    for (std::size_t i = 0; i < kPresetParameterIds.size(); ++i)
    {
        float value = definitionOf (i).def;
        for (const auto* child : element.getChildWithTagNameIterator ("PARAM"))
        {
            if (child->getStringAttribute ("id") != kPresetParameterIds[i])
                continue;
            if (const auto v = strictNumber (child->getStringAttribute ("value")); v && std::isfinite (*v))
                value = *v;
            break;
        }
        values[i] = presetValue (i, value);
    }
    return values;
}

void addValues (juce::XmlElement& element, const Values& values)
{
    for (std::size_t i = 0; i < kPresetParameterIds.size(); ++i)
    {
        auto* child = element.createNewChildElement ("PARAM");
        child->setAttribute ("id", kPresetParameterIds[i]);
        child->setAttribute ("value", shortest (presetValue (i, values[i])));
    }
}

juce::String writePreset (const UserPreset& preset)
{
    juce::XmlElement root (kRootTag);
    root.setAttribute ("version", kFormatVersion);
    root.setAttribute ("name", cleanName (preset.name));
    addValues (root, preset.values);
    juce::XmlElement::TextFormat format;
    format.lineWrapLength = 1000; // one PARAM a line
    return root.toString (format);
}
} // namespace bulta::presets

/*
 * Looks up Swedish interface text in a map built from the word table. The exact text is tried
 * first, then the text without surrounding whitespace; without a match the input comes back
 * unchanged.
 */
#include "sprak/Ordlista.h"

#include "sprak/Sprakval.h"

namespace sprak
{
namespace
{
    std::unordered_map<std::string, const char*> byggKarta()
    {
        std::unordered_map<std::string, const char*> k;
        for (const auto& rad : kOrdlista)
            k.emplace (rad.svenska, rad.engelska); // an earlier row wins
        return k;
    }

    const char* slaUpp (const juce::String& text)
    {
        const auto& k = karta();
        const auto hit = k.find (text.toStdString());
        return hit == k.end() ? nullptr : hit->second;
    }
} // namespace

const std::unordered_map<std::string, const char*>& karta()
{
    static const auto k = byggKarta();
    return k;
}

juce::String tr (const juce::String& text)
{
    if (! engelska() || text.isEmpty())
        return text;

    if (const auto* engelsk = slaUpp (text))
        return utf8 (engelsk);

    // Keep whitespace around a listed text and replace only the text itself.
    const auto t = text.trim();
    // Equal texts mean nothing was trimmed, so a second lookup would repeat the miss.
    if (t.isEmpty() || t == text)
        return text;

    if (const auto* engelsk = slaUpp (t))
    {
        // " Ångra " has i = 1 and becomes " Undo ", with both spaces kept.
        const auto i = text.indexOf (t);
        return text.substring (0, i) + utf8 (engelsk) + text.substring (i + t.length());
    }

    return text;
}
} // namespace sprak

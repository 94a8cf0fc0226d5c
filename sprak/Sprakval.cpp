#include "sprak/Sprakval.h"

#if JUCE_MAC
#include <CoreFoundation/CoreFoundation.h>
#endif

#include <cstdlib>

namespace sprak
{
namespace
{
    constexpr auto kNyckel = "sprak";

    bool arSvenska (const juce::String& kod)
    {
        return kod.substring (0, 2).equalsIgnoreCase ("sv");
    }

#if JUCE_MAC
    juce::String kopieradText (CFStringRef s)
    {
        return s != nullptr ? juce::String::fromCFString (s) : juce::String();
    }

    juce::String lokalensSprak()
    {
        juce::String kod;
        if (auto lokal = CFLocaleCopyCurrent())
        {
            kod = kopieradText ((CFStringRef) CFLocaleGetValue (lokal, kCFLocaleLanguageCode));
            CFRelease (lokal);
        }
        return kod;
    }

    juce::String forstaOnskadeSprak()
    {
        juce::String kod;
        if (auto lista = CFLocaleCopyPreferredLanguages())
        {
            if (CFArrayGetCount (lista) > 0)
                kod = kopieradText ((CFStringRef) CFArrayGetValueAtIndex (lista, 0));
            CFRelease (lista);
        }
        return kod;
    }
#elif JUCE_WINDOWS
    juce::String lokalensSprak()
    {
        return juce::SystemStats::getUserLanguage();
    }

    juce::String forstaOnskadeSprak()
    {
        return juce::SystemStats::getDisplayLanguage();
    }
#else
    juce::String miljo (const char* namn)
    {
        const char* v = std::getenv (namn);
        return v != nullptr ? juce::String::fromUTF8 (v) : juce::String();
    }

    // The locale that decides message texts, as the C library would pick it,
    // read from the environment: setlocale would change the whole host process.
    juce::String lokalensSprak()
    {
        for (const auto* namn : { "LC_ALL", "LC_MESSAGES", "LANG" })
        {
            const auto v = miljo (namn);
            if (v.isNotEmpty())
                return v.upToFirstOccurrenceOf ("_", false, false)
                    .upToFirstOccurrenceOf (".", false, false)
                    .upToFirstOccurrenceOf ("@", false, false);
        }
        return {};
    }

    juce::String forstaOnskadeSprak()
    {
        for (const auto& del : juce::StringArray::fromTokens (miljo ("LANGUAGE"), ":", ""))
            if (del.isNotEmpty())
                return del;
        return {};
    }
#endif

    // True while the user's last switch in this process could not be stored,
    // so that the file's older choice does not undo it for later editors.
    bool& osparat()
    {
        static bool o = false;
        return o;
    }
} // namespace

bool& lage()
{
    static bool en = ! svenskDator();
    return en;
}

bool& laddat()
{
    static bool l = false;
    return l;
}

bool engelska()
{
    return laddat() && lage();
}

bool svenskDator()
{
    return arSvenska (lokalensSprak()) || arSvenska (forstaOnskadeSprak());
}

void ladda()
{
    if (! laddat())
        osparat() = false;
    const auto varde = osparat() ? juce::String() : readSetting (kNyckel);

    // Nothing stored: a language this process already uses stays, so every
    // open editor keeps showing the same one; the computer decides only the
    // first time.
    if (varde.isNotEmpty())
        lage() = (varde == "en");
    else if (! laddat())
        lage() = ! svenskDator();
    laddat() = true;
}

void vaxla()
{
    const bool en = ! engelska();
    lage() = en;
    laddat() = true;
    osparat() = ! saveSetting (kNyckel, en ? "en" : "sv");
}
} // namespace sprak

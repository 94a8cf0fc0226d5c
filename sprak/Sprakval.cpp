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
    constexpr int kLasVantanMs = 2000;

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

    // One lock per user, so that writers in different processes take turns
    // over the whole read-modify-write of the file.
    juce::InterProcessLock& installningsLas()
    {
        static juce::InterProcessLock las ("Ruvalt.SMEDJAN.settings."
                                           + juce::File::createLegalFileName (juce::SystemStats::getLogonName()));
        return las;
    }

    // Holds the settings lock for a scope, giving up after a bounded wait.
    struct Sparr
    {
        Sparr() : last (installningsLas().enter (kLasVantanMs)) {}
        ~Sparr()
        {
            if (last)
                installningsLas().exit();
        }
        const bool last;
    };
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

juce::PropertiesFile::Options installningar()
{
    juce::PropertiesFile::Options o;
    o.applicationName = "SMEDJAN";
    o.filenameSuffix = ".settings";
    o.folderName = "Ruvalt";
    o.osxLibrarySubFolder = "Application Support";
    o.commonToAllUsers = false;
    o.ignoreCaseOfKeyNames = false;
    o.doNotSave = false;
    o.millisecondsBeforeSaving = 3000;
    o.storageFormat = juce::PropertiesFile::storeAsXML;
    o.processLock = &installningsLas();
    return o;
}

juce::File installningsfil()
{
    const auto o = installningar();
   #if JUCE_LINUX || JUCE_BSD
    // A relative XDG_CONFIG_HOME is invalid and is ignored.
    const char* xdg = std::getenv ("XDG_CONFIG_HOME");
    const auto bas = (xdg != nullptr && juce::File::isAbsolutePath (juce::String::fromUTF8 (xdg)))
                         ? juce::File (juce::String::fromUTF8 (xdg))
                         : juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".config");
    return bas.getChildFile (o.folderName).getChildFile (o.applicationName + o.filenameSuffix);
   #else
    return o.getDefaultFile();
   #endif
}

void ladda()
{
    juce::String varde;
    {
        const Sparr sparr;
        if (sparr.last)
            varde = juce::PropertiesFile (installningsfil(), installningar()).getValue (kNyckel, {});
    }

    lage() = varde.isNotEmpty() ? (varde == "en") : ! svenskDator();
    laddat() = true;
}

void vaxla()
{
    const bool en = ! engelska();
    lage() = en;
    laddat() = true;

    const Sparr sparr;
    if (! sparr.last)
        return;

    juce::PropertiesFile fil (installningsfil(), installningar());

    // A file that exists but was not understood may be another program's or a
    // damaged copy of ours; rewriting it would destroy whatever it holds.
    if (! fil.isValidFile())
        return;

    fil.setValue (kNyckel, en ? "en" : "sv");
    fil.saveIfNeeded();
}
} // namespace sprak

#include "sprak/Installningar.h"

#include <cstdlib>

namespace sprak
{
namespace
{
    // The longest a click waits for another process that is writing the
    // file; writing takes a few milliseconds, so this is only reached when
    // something holds the lock for good, and then nothing is stored.
    constexpr int kLasVantanMs = 100;

    // One lock per user, so that writers in different processes take turns
    // over the whole read-modify-write of the file.
    juce::InterProcessLock& installningsLas()
    {
        static juce::InterProcessLock las ("Ruvalt.SMEDJAN.settings."
                                           + juce::File::createLegalFileName (juce::SystemStats::getLogonName()));
        return las;
    }

    // Holds the settings lock for a scope, giving up after a short wait.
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

juce::String lasInstallning (const juce::String& nyckel)
{
    auto o = installningar();
    o.processLock = nullptr;
    return juce::PropertiesFile (installningsfil(), o).getValue (nyckel, {});
}

bool sparaInstallning (const juce::String& nyckel, const juce::String& varde)
{
    const Sparr sparr;
    if (! sparr.last)
        return false;

    juce::PropertiesFile fil (installningsfil(), installningar());

    // A file that exists but was not understood may be another program's or a
    // damaged copy of ours; rewriting it would destroy whatever it holds.
    if (! fil.isValidFile())
        return false;

    fil.setValue (nyckel, varde);
    return fil.saveIfNeeded();
}
} // namespace sprak

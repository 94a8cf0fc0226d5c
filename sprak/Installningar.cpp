#include "sprak/Installningar.h"

#include <cstdlib>

namespace sprak
{
namespace
{
    // The longest a click waits for another process that is writing the
    // file; writing takes a few milliseconds, so this is only reached when
    // something holds the lock for good, and then nothing is stored.
    constexpr int kLockWaitMs = 100;

    // Holds the settings file's lock for a scope, giving up after a short wait.
    struct SettingsFileLock
    {
        SettingsFileLock() : lock (settingsLockName()), locked (lock.enter (kLockWaitMs)) {}
        ~SettingsFileLock()
        {
            if (locked)
                lock.exit();
        }
        juce::InterProcessLock lock;
        const bool locked;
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
    o.processLock = nullptr; // writers lock around the whole read-modify-write instead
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

juce::String settingsLockName()
{
    return "Ruvalt.SMEDJAN.settings." + juce::String::toHexString (installningsfil().getFullPathName().hashCode64());
}

juce::String readSetting (const juce::String& nyckel)
{
    return juce::PropertiesFile (installningsfil(), installningar()).getValue (nyckel, {});
}

bool saveSetting (const juce::String& nyckel, const juce::String& varde)
{
    const SettingsFileLock lock;
    if (! lock.locked)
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

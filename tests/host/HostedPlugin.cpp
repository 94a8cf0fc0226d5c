#include "HostedPlugin.h"

#include "engine/RenderBuild.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <map>

namespace bultahost
{
namespace
{
    struct Loaded
    {
        std::unique_ptr<juce::AudioPluginFormat> format;
        HostedPlugin plugin;
        juce::String error;
    };

    std::map<juce::String, Loaded>& loaded()
    {
        static std::map<juce::String, Loaded> all;
        return all;
    }

    // Instances go before their formats (the LV2 format owns the lilv world the
    // instance was made from), and both before JUCE shuts down.
    class UnloadAtEnd : public ::testing::Environment
    {
    public:
        void TearDown() override
        {
            for (auto& [name, entry] : loaded())
                entry.plugin.instance.reset();
            loaded().clear();
        }
    };

    [[maybe_unused]] auto* const unloadAtEnd = ::testing::AddGlobalTestEnvironment (new UnloadAtEnd);

    // Which build of its render loop the plug-in runs here: it picks the AVX2
    // build wherever the processor has AVX2 and FMA, by this same test.
    class ReportRenderBuild : public ::testing::Environment
    {
    public:
        void SetUp() override
        {
            std::cout << "BULTA's render loop on this processor: " << bulta::renderBuildName (bulta::processorRunsWideRender())
                      << " build" << std::endl;
        }
    };

    [[maybe_unused]] auto* const reportRenderBuild = ::testing::AddGlobalTestEnvironment (new ReportRenderBuild);

    std::unique_ptr<juce::AudioPluginFormat> makeFormat (const juce::String& formatName)
    {
        if (formatName == "VST3")
            return std::make_unique<juce::VST3PluginFormat>();
        if (formatName == "LV2")
        {
            // JUCE's LV2 hosting first reads every bundle in ~/.lv2, /usr/lib/lv2
            // and /usr/local/lib/lv2, and of two bundles with BULTA's URI lilv
            // keeps the first. The developer build copies BULTA.lv2 into ~/.lv2,
            // so the home folder seen while the format starts is an empty one; a
            // copy installed in the system folders still wins over the bundle
            // under test (load() then says so).
            const auto* home = std::getenv ("HOME");
            const juce::String realHome = home != nullptr ? home : "";
            const auto emptyHome = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("bulta-host-home", "");
            emptyHome.createDirectory();
            setenv ("HOME", emptyHome.getFullPathName().toRawUTF8(), 1);
            auto format = std::make_unique<juce::LV2PluginFormat>();
            // A JUCE host scans the default folders before it describes a
            // plug-in (PluginDirectoryScanner does). Only that scan makes lilv
            // read the LV2 core vocabulary JUCE registers once the format has
            // started, and so know the plug-in classes: without it every
            // plug-in's class is plain lv2:Plugin ("Plugin", no instrument)
            // unless the machine has the core bundle installed (lv2-dev).
            format->searchPathsForPlugins (format->getDefaultLocationsToSearch(), true);
            setenv ("HOME", realHome.toRawUTF8(), 1);
            emptyHome.deleteRecursively();
            return format;
        }
        return {};
    }
} // namespace

juce::AudioProcessorParameter& parameter (juce::AudioPluginInstance& plugin, int position, Face face)
{
    static const char* const names[] = { "Octave", "Wave", "Fläsk", "Decay", "Material",
                                         "Click", "Snap", "Cutoff", "Q-Bite", "Duck",
                                         "Kick Note", "Stress", "Tight", "Duck på", "Output" };
    const auto name = juce::String::fromUTF8 (names[position]);
    juce::AudioProcessorParameter* found = nullptr;
    for (auto* p : plugin.getParameters())
    {
        if (p->getName (100) != name)
            continue;
        const auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (p);
        const bool isProperty = hosted != nullptr && hosted->getParameterID().startsWith ("des:");
        const bool isPort = hosted != nullptr && hosted->getParameterID().startsWith ("sym:");
        if ((face == Face::property && isProperty) || (face == Face::port && isPort))
            return *p;
        if (found == nullptr && ! isProperty && ! isPort)
            found = p; // a VST3 parameter
    }
    if (found != nullptr)
        return *found;
    ADD_FAILURE() << "no parameter " << name;
    static juce::AudioParameterFloat missing (juce::ParameterID { "missing", 1 }, "missing", 0.0f, 1.0f, 0.0f);
    return missing;
}

int programIndex (juce::AudioPluginInstance& plugin, const char* name)
{
    for (int i = 0; i < plugin.getNumPrograms(); ++i)
        if (plugin.getProgramName (i) == juce::String::fromUTF8 (name))
            return i;
    return -1;
}

int programIndex (juce::AudioPluginInstance& plugin, int position)
{
    static const char* const names[] = { "Träkällare 45", "Klibbig Studs", "Djuptryck 32", "Rökig Bubbla",
                                         "Torr Puls", "Gummigolv", "Nattskift", "Rostig Drone" };
    return programIndex (plugin, names[position]);
}

juce::String bundlePath (const juce::String& formatName)
{
    const auto variable = "BULTA_" + formatName + "_BUNDLE";
    if (const auto* fromEnvironment = std::getenv (variable.toRawUTF8()); fromEnvironment != nullptr && *fromEnvironment != 0)
        return fromEnvironment;
    return formatName == "VST3" ? BULTA_VST3_BUNDLE : BULTA_LV2_BUNDLE;
}

HostedPlugin* load (const juce::String& formatName, juce::String& error)
{
    auto& entry = loaded()[formatName];
    if (entry.plugin.instance == nullptr && entry.error.isEmpty())
    {
        entry.format = makeFormat (formatName);
        juce::OwnedArray<juce::PluginDescription> found;
        if (entry.format != nullptr)
            entry.format->findAllTypesForFile (found, bundlePath (formatName));

        if (found.size() != 1)
        {
            entry.error = formatName + ": " + juce::String (found.size()) + " plug-ins in " + bundlePath (formatName)
                          + (formatName == "LV2" ? " (is another bundle with the same URI installed in /usr/lib/lv2 or /usr/local/lib/lv2?)" : "");
        }
        else
        {
            entry.plugin.description = *found[0];
            entry.plugin.instance = entry.format->createInstanceFromDescription (entry.plugin.description, 48000.0, 512, entry.error);
            if (entry.plugin.instance == nullptr && entry.error.isEmpty())
                entry.error = formatName + ": no instance";
        }
    }
    error = entry.error;
    return entry.plugin.instance != nullptr ? &entry.plugin : nullptr;
}

std::unique_ptr<juce::AudioPluginInstance> createAnother (const juce::String& formatName, juce::String& error)
{
    if (load (formatName, error) == nullptr)
        return nullptr;
    auto& entry = loaded()[formatName];
    auto instance = entry.format->createInstanceFromDescription (entry.plugin.description, 48000.0, 512, error);
    if (instance == nullptr && error.isEmpty())
        error = formatName + ": no instance";
    return instance;
}

void closeEditor (std::unique_ptr<juce::AudioProcessorEditor>& editor)
{
    if (editor == nullptr)
        return;
    editor->setVisible (false);
    editor->removeFromDesktop();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    editor.reset();
}
} // namespace bultahost

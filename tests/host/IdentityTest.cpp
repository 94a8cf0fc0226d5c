// The built bundles against the frozen identity (FrozenIdentity.h): the VST3
// factory's class IDs, the LV2 URI, the fifteen parameters with their IDs,
// names, ranges, steps and defaults as each format shows them, and the
// eight program names byte for byte.
// (JUCE's VST3 wrapper derives the class IDs from the manufacturer code
// Rvlt and the plug-in code Kvrx, and the VST3 parameter IDs from a hash of
// the parameter IDs.)
#include "FrozenIdentity.h"
#include "HostedPlugin.h"
#include "OwnStateBlock.h"

#include <gtest/gtest.h>

#include <pluginterfaces/base/ipluginbase.h>

#include <dlfcn.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
using bultahost::frozen::kParameters;

juce::AudioPluginInstance& loaded (const char* format)
{
    juce::String error;
    auto* plugin = bultahost::load (format, error);
    if (plugin == nullptr)
        throw std::runtime_error (error.toStdString());
    return *plugin->instance;
}

std::string hex (const Steinberg::TUID id)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (int i = 0; i < 16; ++i)
    {
        const auto byte = (unsigned char) id[i];
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

// Delivers parameter changes made inside the plug-in to the host side.
void settle (juce::AudioPluginInstance& plugin)
{
    juce::AudioBuffer<float> silence (2, 64);
    silence.clear();
    juce::MidiBuffer none;
    plugin.processBlock (silence, none);
}

TEST (Identity, Vst3FactoryKeepsItsClassIds)
{
    loaded ("VST3"); // JUCE's hosting has loaded and entered the module

    const auto binaries = juce::File (bultahost::bundlePath ("VST3")).getChildFile ("Contents").findChildFiles (juce::File::findFiles, true, "*.so");
    ASSERT_EQ (binaries.size(), 1);
    auto* module = dlopen (binaries[0].getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE (module, nullptr) << dlerror();
    using GetFactory = Steinberg::IPluginFactory* (*) ();
    const auto getFactory = reinterpret_cast<GetFactory> (dlsym (module, "GetPluginFactory"));
    ASSERT_NE (getFactory, nullptr);
    auto* factory = getFactory();
    ASSERT_NE (factory, nullptr);

    std::vector<std::string> found;
    for (Steinberg::int32 i = 0; i < factory->countClasses(); ++i)
    {
        Steinberg::PClassInfo info {};
        ASSERT_EQ (factory->getClassInfo (i, &info), Steinberg::kResultOk);
        found.push_back (std::string (info.category) + " | " + info.name + " | " + hex (info.cid));
    }
    factory->release();
    dlclose (module);

    std::vector<std::string> expected;
    for (const auto& c : bultahost::frozen::kVst3Classes)
        expected.push_back (std::string (c.category) + " | " + c.name + " | " + c.classId);
    EXPECT_EQ (found, expected);
}

TEST (Identity, Lv2PluginKeepsItsUri)
{
    EXPECT_STREQ (BULTA_LV2_URI, bultahost::frozen::kLv2Uri);
    juce::String error;
    auto* plugin = bultahost::load ("LV2", error);
    ASSERT_NE (plugin, nullptr) << error;
    EXPECT_EQ (plugin->description.fileOrIdentifier, bultahost::frozen::kLv2Uri);
}

// Each format shows BULTA's parameters its own way: the VST3 in BULTA's order
// under numeric IDs, the LV2 under URIs. Ranges and steps show in what the
// plug-in then saves: the plain values projects store.
class ParametersIn : public ::testing::TestWithParam<const char*>
{
protected:
    juce::AudioProcessorParameter* find (juce::AudioPluginInstance& plugin, size_t position) const
    {
        const auto& e = kParameters[position];
        const auto id = juce::String (GetParam()) == "VST3" ? juce::String (e.vst3Id)
                                                            : "des:" + juce::String (bultahost::frozen::kLv2Uri) + ":" + e.id;
        const auto& all = plugin.getParameters();
        // The VST3 keeps BULTA's order; JUCE's LV2 hosting sorts by URI.
        if (juce::String (GetParam()) == "VST3")
            return position < (size_t) all.size() && hostedId (all[(int) position]) == id ? all[(int) position] : nullptr;
        for (auto* p : all)
            if (hostedId (p) == id)
                return p;
        return nullptr;
    }

    static juce::String hostedId (juce::AudioProcessorParameter* p)
    {
        auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (p);
        return hosted != nullptr ? hosted->getParameterID() : juce::String();
    }

    // The plain value the plug-in saves for a parameter after the host set it.
    static double savedAfterSetting (juce::AudioPluginInstance& plugin, const char* format, juce::AudioProcessorParameter& p,
                                     const char* id, double normalisedValue)
    {
        p.setValueNotifyingHost ((float) normalisedValue);
        settle (plugin);
        const auto xml = bultahost::ownStateXml (format, plugin);
        if (xml != nullptr)
            for (const auto* child : xml->getChildIterator())
                if (child->getStringAttribute ("id") == id)
                    return child->getDoubleAttribute ("value");
        return std::nan ("");
    }
};

INSTANTIATE_TEST_SUITE_P (Formats, ParametersIn, ::testing::Values ("VST3", "LV2"),
                          [] (const auto& format) { return std::string (format.param); });

TEST_P (ParametersIn, KeepTheirIdsNamesRangesStepsAndDefaults)
{
    auto& plugin = loaded (GetParam());
    plugin.prepareToPlay (48000.0, 64);
    juce::MemoryBlock before;
    plugin.getStateInformation (before);

    for (size_t i = 0; i < kParameters.size(); ++i)
    {
        const auto& e = kParameters[i];
        SCOPED_TRACE (e.id);
        auto* p = find (plugin, i);
        ASSERT_NE (p, nullptr) << "no parameter with the ID of " << e.id;

        EXPECT_EQ (p->getName (100).toStdString(), e.name);
        EXPECT_NEAR (p->getDefaultValue(), normalised (e, e.def), 1.0e-6);
        // 0 and 1 save the ends of the range; a value 0.6 steps above the
        // minimum saves the next step, and a continuous parameter saves any
        // value unchanged. An LV2 host sends whole-number parameters whole
        // numbers only (they are atom:Int), so there the step shows in the
        // description instead (Lv2DescriptionTest).
        const double tolerance = 1.0e-5 * (e.max - e.min);
        EXPECT_NEAR (savedAfterSetting (plugin, GetParam(), *p, e.id, 0.0), e.min, tolerance);
        EXPECT_NEAR (savedAfterSetting (plugin, GetParam(), *p, e.id, 1.0), e.max, tolerance);
        if (e.step >= 1.0f && juce::String (GetParam()) == "LV2")
            continue;
        const double between = e.step > 0 ? e.min + 0.6 * e.step : e.min + 0.123457 * (e.max - e.min);
        const double kept = e.step > 0 ? e.min + e.step : between;
        EXPECT_NEAR (savedAfterSetting (plugin, GetParam(), *p, e.id, normalised (e, between)), kept, tolerance);
    }

    plugin.setStateInformation (before.getData(), (int) before.getSize());
    settle (plugin);
    plugin.releaseResources();
}

TEST (Identity, ProgramsKeepTheirNamesByteForByte)
{
    auto& vst3 = loaded ("VST3");
    ASSERT_EQ (vst3.getNumPrograms(), (int) bultahost::frozen::kPrograms.size());
    for (int i = 0; i < vst3.getNumPrograms(); ++i)
        EXPECT_EQ (vst3.getProgramName (i).toStdString(), bultahost::frozen::kPrograms[(size_t) i]) << i;

    // An LV2 host lists the presets in its own order.
    auto& lv2 = loaded ("LV2");
    EXPECT_EQ (lv2.getNumPrograms(), (int) bultahost::frozen::kPrograms.size());
    for (const auto* name : bultahost::frozen::kPrograms)
        EXPECT_GE (bultahost::programIndex (lv2, name), 0) << name;
}
} // namespace

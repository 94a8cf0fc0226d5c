/*
 * Answers the host's fixed questions about buses, MIDI and the editor, and keeps the two settings
 * that are not parameters: the MIDI setup and the quality choice. Each lives in one atomic, which
 * readParameters() loads at every block without a lock. The public setters go through a store
 * function that reports whether the value differed, and only then tell the host.
 */
#include "processor/PluginProcessor.h"

#include "editor/PluginEditor.h"
#include "processor/Presets.h"

BultaProcessor::BultaProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)
                                .withInput ("Sidechain", juce::AudioChannelSet::stereo(), false)),
      apvts (*this, nullptr, "BULTA", createLayout()),
      raw (bulta::RawParameters::fetch (apvts)),
      hostCorrections (getParameters())
{
    // Program 0 is the parameters' defaults, which they already hold: it is
    // selected without sending each value to the host as a gesture.
    static_assert (bulta::kPresets.size() > 0);
    currentProgram = 0;
}

BultaProcessor::~BultaProcessor()
{
    // Runs before any member is destroyed. Teardown must not create a message manager, and on the
    // message thread itself no timer callback can be under way, so no lock is needed.
    if (auto* messages = juce::MessageManager::getInstanceWithoutCreating();
        messages != nullptr && ! messages->isThisTheMessageThread())
        teardownLock.emplace();
}

juce::AudioProcessorValueTreeState::ParameterLayout BultaProcessor::createLayout()
{
    return bulta::params::createLayout();
}

const juce::String BultaProcessor::getName() const
{
    return "BULTA";
}

bool BultaProcessor::acceptsMidi() const
{
    return true;
}

bool BultaProcessor::producesMidi() const
{
    return false;
}

bool BultaProcessor::isMidiEffect() const
{
    return false;
}

juce::AudioProcessorEditor* BultaProcessor::createEditor()
{
    return new BultaEditor (*this);
}

bool BultaProcessor::hasEditor() const
{
    return true;
}

bool BultaProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    // A disabled main output is refused too, as it equals neither set.
    const auto output = layouts.getMainOutputChannelSet();
    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;

    if (layouts.inputBuses.isEmpty())
        return true;

    // The sidechain's width need not match the output's: collectKicks() feeds a mono one to both
    // detector inputs.
    const auto input = layouts.getChannelSet (true, 0);
    return input.isDisabled() || input == juce::AudioChannelSet::mono()
           || input == juce::AudioChannelSet::stereo();
}

juce::VST3ClientExtensions* BultaProcessor::getVST3ClientExtensions()
{
    // Points at a member, so the processor keeps ownership.
    return &vst3Extensions;
}

bulta::MidiSettings BultaProcessor::midiSettings() const noexcept
{
    return bulta::MidiSettings::unpacked (midiSettingsWord.load (std::memory_order_relaxed));
}

void BultaProcessor::setMidiSettings (const bulta::MidiSettings& settings)
{
    // Hosts mark the project changed, so the settings are saved with it.
    if (storeMidiSettings (settings))
        updateHostDisplay (ChangeDetails().withNonParameterStateChanged (true));
}

bool BultaProcessor::storeMidiSettings (const bulta::MidiSettings& settings)
{
    const auto word = settings.packed();
    // Swaps and compares in one step, so sending the same settings twice notifies once. The whole
    // setup fits this word, so the audio thread cannot see half a change.
    if (midiSettingsWord.exchange (word, std::memory_order_relaxed) == word)
        return false;
    settingsChanged.sendChangeMessage();
    return true;
}

bulta::QualityChoice BultaProcessor::qualityChoice() const noexcept
{
    return qualityChoiceValue.load (std::memory_order_relaxed);
}

void BultaProcessor::setQualityChoice (bulta::QualityChoice choice)
{
    if (storeQualityChoice (choice))
        updateHostDisplay (ChangeDetails().withNonParameterStateChanged (true));
}

bool BultaProcessor::storeQualityChoice (bulta::QualityChoice choice)
{
    // Must come before the exchange, so that the audio thread is not handed the invalid value.
    if (choice > bulta::QualityChoice::hqWhenRendering)
        choice = bulta::QualityChoice::normal; // none of the three
    if (qualityChoiceValue.exchange (choice, std::memory_order_relaxed) == choice)
        return false;
    settingsChanged.sendChangeMessage();
    return true;
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // The caller owns the new instance.
    return new BultaProcessor();
}

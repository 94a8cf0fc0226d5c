#pragma once

#include "engine/Engine.h"
#include "engine/RollingPosition.h"
#include "engine/SidechainDetector.h"
#include "processor/GuardedParameter.h"
#include "processor/Parameters.h"
#include "processor/QualityChoice.h"
#include "processor/UserPresetFile.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <vector>

// The plug-in's audio processor: one per plug-in instance. It owns the
// parameters, the voice and the audio-thread state, publishes two meter
// values for the editor and offers the factory programs and saved state.
class BultaProcessor : public juce::AudioProcessor
{
public:
    BultaProcessor();
    ~BultaProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    // While the host bypasses: silence on every channel; releases still reach
    // the note stack.
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlockBypassed;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    juce::VST3ClientExtensions* getVST3ClientExtensions() override;

    // The bend range, pedal and channels (not host parameters, saved with the
    // state). Any thread; the audio thread takes a change at its next block.
    bulta::MidiSettings midiSettings() const noexcept;
    // Message thread: takes them (out of range settings at their defaults),
    // tells the host the state changed and sends settingsChanged.
    void setMidiSettings (const bulta::MidiSettings&);

    // Normal, HQ or HQ when rendering (not a host parameter, saved with the
    // state). Any thread; the audio thread gives the voice the quality it
    // asks for at every block, reading isNonRealtime() there, and the voice
    // takes it at its next note start (at once while silent).
    bulta::QualityChoice qualityChoice() const noexcept;
    // Message thread: takes it (a value that is none of the three as Normal),
    // tells the host the state changed and sends settingsChanged.
    void setQualityChoice (bulta::QualityChoice);
    // The quality the voice rendered its last block with (after
    // prepareToPlay: the one it starts with), for tests and the editor. Any
    // thread.
    bulta::Quality renderQuality() const noexcept { return renderedQuality.load (std::memory_order_relaxed); }

    // The user's own presets. Loading one sets its twelve values as a
    // factory program does (Kick Note, Tight, Duck på and the MIDI setup
    // stay), while the program the host sees stays as it was; selecting a
    // factory program forgets it. The saved state records the loaded preset
    // with the values it set, so a project reopens knowing it and whether
    // the sound has changed since. Message thread; loadedUserPreset() from
    // any thread.
    void loadUserPreset (const bulta::presets::UserPreset&);
    std::optional<bulta::presets::UserPreset> loadedUserPreset() const;
    // The sound differs from the loaded user preset (false without one).
    bool userPresetChanged() const;
    // The sound differs from where it was loaded from: the user preset, or
    // else the factory program.
    bool soundChanged() const;
    int getCurrentProgramIndex() const noexcept { return currentProgram.load(); }
    // The twelve values the parameters hold now, in preset order.
    bulta::presets::Values presetValues() const;
    // Records which user preset the sound comes from without setting any
    // value (after a save, a rename or an undo), and tells the host.
    void rememberUserPreset (std::optional<bulta::presets::UserPreset>);

    // A/B compare: two sounds of this instance, each the twelve values and
    // the user preset they came from. They live as long as the instance and
    // are not saved with the project, which keeps the sound being heard.
    // Message thread.
    enum class CompareSlot
    {
        a,
        b
    };
    struct Sound
    {
        bulta::presets::Values values {};
        std::optional<bulta::presets::UserPreset> userPreset;
        bool operator== (const Sound&) const = default;
    };
    struct Compare
    {
        CompareSlot active = CompareSlot::a;
        std::optional<Sound> other; // the slot not heard; empty until first switched to
        bool operator== (const Compare&) const = default;
    };
    Compare compare() const { return comparison; }
    // Keeps the sound heard as the active slot's and loads the other slot's
    // (the first time, the other slot starts as a copy of this sound).
    void switchCompareSlot();
    // The other slot takes the sound heard.
    void copyToOtherSlot();
    // Sets the comparison back as it was (undo): the slots only, not the sound.
    void restoreCompare (const Compare&);

    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout();

private:
    // Held, when a host unloads the plug-in off the message thread (LV2 hosts
    // do), while every member below is destroyed. JUCE timers (the parameter
    // tree's and hostCorrections') are safe to stop from another thread only
    // while the message thread is held: a callback of theirs may be under
    // way, and the tree's starts its timer again when it returns. Declared
    // first, so destroyed last.
    std::optional<juce::MessageManagerLock> teardownLock;

public:
    juce::AudioProcessorValueTreeState apvts;
    std::atomic<float> outputLevel { 0.0f }; // peak of the ducked body, per block
    std::atomic<float> duckLevel { 0.0f };   // present duck depth 0..1, per block

    // The user's own edits made in the editor, so that they outlive a closed
    // editor; kept at least 100 steps deep, never saved. Message thread only.
    juce::UndoManager undoManager { 100, 100 };
    // Changes of midiSettings() or qualityChoice(), from the editor, an undo
    // or a restored state; its listeners are called on the message thread.
    juce::ChangeBroadcaster settingsChanged;

private:
    // The input bus only carries the sidechain, so VST3 hosts must see it as
    // an auxiliary bus: only those can be fed a sidechain in most hosts.
    struct Vst3Extensions : juce::VST3ClientExtensions
    {
        bool getPluginHasMainInput() const override { return false; }
    };

    // ---- audio thread (ProcessorAudio.cpp) -----------------------------------
    void readParameters() noexcept;
    // Sizes the render buffer and the kick list for pieces of at most piece
    // samples (not on the audio thread).
    void reserveRenderRoom (int piece);
    // Renders a whole block in pieces of at most the prepared size, with the
    // host's events and the kicks at their samples.
    void renderBlock (juce::AudioBuffer<float>&, const juce::MidiBuffer&, bool bypassed) noexcept;
    // The beats of a playing transport: its position in quarter notes at the
    // block's first sample, and its tempo.
    struct Transport
    {
        double ppq = 0.0, bpm = 120.0;
    };
    // Fills kicks with the positions, ascending, of the sidechain's onsets and
    // the beat clock's beats in samples start .. start+length-1 (none while
    // bypassed).
    void collectKicks (const juce::AudioBuffer<float>&, int start, int length, const std::optional<Transport>&,
                       bool bypassed) noexcept;
    // The host's transport for a block of n samples, or nothing when it is not
    // playing (or beat ducking is off).
    std::optional<Transport> playingTransport (int n, bool bypassed) noexcept;
    // The kick note on the kick channel, to the voice.
    void playKick() noexcept;
    // What other threads read of the last block: the meters and the quality
    // the voice rendered with.
    void publish() noexcept;

    bool beatDucking = true; // ducksrc: also duck on every beat of a playing transport
    bulta::RollingPosition rollingPosition;
    // ---- end of audio thread -------------------------------------------------

    // Each takes its setting without telling the host (a restore) and sends
    // settingsChanged; false when nothing changed.
    bool storeMidiSettings (const bulta::MidiSettings&);
    bool storeQualityChoice (bulta::QualityChoice);

    // Sets the twelve values of a program or preset, each as its own host
    // gesture.
    void applyPresetValues (const bulta::presets::Values&);
    void setLoadedUserPreset (std::optional<bulta::presets::UserPreset>);

    // The loaded user preset, with the values the parameters took from it.
    // Hosts may save the state from any thread.
    mutable std::mutex userPresetLock;
    std::optional<bulta::presets::UserPreset> userPreset;
    Compare comparison;

    bulta::Engine engine;
    // One piece of output, and the kicks within it (two per sample at most);
    // sized for 64 samples until the host prepares.
    std::vector<float> renderBuffer = std::vector<float> (64);
    std::vector<int> kicks = std::vector<int> (128);
    int kickCount = 0;
    std::atomic<int> currentProgram { 0 }; // read by hosts from any thread
    std::atomic<std::uint32_t> midiSettingsWord { bulta::MidiSettings {}.packed() };
    std::atomic<bulta::QualityChoice> qualityChoiceValue { bulta::QualityChoice::normal };
    std::atomic<bulta::Quality> renderedQuality { bulta::Quality::normal }; // published per block
    static_assert (std::atomic<bulta::QualityChoice>::is_always_lock_free && std::atomic<bulta::Quality>::is_always_lock_free);
    bulta::RawParameters raw;
    // Tells the host the values the parameters put back in place of invalid ones.
    bulta::params::HostCorrections hostCorrections;
    bulta::SidechainDetector sidechain;
    double hostRate = 48000.0;
    Vst3Extensions vst3Extensions;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BultaProcessor)
};

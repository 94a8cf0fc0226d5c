#pragma once

#include "editor/BultaLookAndFeel.h"
#include "editor/DiceButton.h"
#include "editor/Inspelning.h"
#include "editor/Knob.h"
#include "editor/LedMeter.h"
#include "editor/LjudVal.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

class BultaProcessor;

// The editor's whole surface: header with title and sound selector, and six
// framed sections holding the knobs, the duck-source selector, the randomise
// buttons and the meters. All values live in the processor, so the panel can
// be deleted and rebuilt at any time. Message thread only.
class BultaPanel : public juce::Component, private juce::Timer
{
public:
    explicit BultaPanel (BultaProcessor&);
    ~BultaPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // The children and the section rectangles stay readable from outside so
    // that the panel's layout and state can be inspected without a window.
    BultaProcessor& processor;
    BultaLookAndFeel lnf; // declared before every child so that it outlives them

    std::vector<std::unique_ptr<Knob>> knobs;
    Knob* octave = nullptr;
    Knob* wave = nullptr;
    Knob* flask = nullptr;
    Knob* decay = nullptr;
    Knob* material = nullptr;
    Knob* click = nullptr;
    Knob* snap = nullptr;
    Knob* cutoff = nullptr;
    Knob* qbite = nullptr;
    Knob* duck = nullptr;
    Knob* kicknote = nullptr;
    Knob* stress = nullptr;
    Knob* output = nullptr;
    Knob* tight = nullptr;

    juce::ComboBox duckSrcBox;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> duckSrcAttachment;

    DiceButton diceSub, diceAttack, diceKropp, diceSamspel;
    LjudVal ljud { processor, *this };
    juce::ComboBox& presetBox = ljud.box; // the sound menu: factory programs and the user's presets

    LedMeter subMeter { "SUB" };
    LedMeter duckMeter { "DUCK" };

    juce::Rectangle<int> subArea, attackArea, kroppArea, samspelArea, tryckArea, utArea;

    juce::Random random;

private:
    // The knob change in progress, recorded when it ends.
    std::optional<Inspelning> pagaende;

    // One parameter to randomise, drawn uniformly from [lo, hi).
    struct RandomRange
    {
        const char* id;
        float lo, hi;
    };

    void timerCallback() override;

    Knob* addKnob (const char* paramId, const juce::String& labelText, bool large);
    void randomise (std::initializer_list<RandomRange> parametrar);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BultaPanel)
};

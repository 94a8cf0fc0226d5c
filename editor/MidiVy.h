#pragma once

#include "editor/BultaLookAndFeel.h"
#include "engine/MidiSettings.h"
#include "processor/QualityChoice.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

class BultaProcessor;

// The setup view that the header's MIDI button opens: the bend range, the
// sustain pedal, the channels of the bass notes and of the kick note, and
// the voice's quality. It shows the processor's settings and follows them
// while it is open (a restored state, an undo); each change the user makes
// is one step of the processor's undo history. Its texts are built in the
// active language, so a switch of language builds a new view. Message
// thread only.
class MidiVy : public juce::Component, private juce::ChangeListener
{
public:
    explicit MidiVy (BultaProcessor&);
    ~MidiVy() override;

    static constexpr int kBredd = 320, kHojd = 170;

    void paint (juce::Graphics&) override;
    void resized() override;

    BultaProcessor& processor;
    BultaLookAndFeel lnf; // declared before every child so that it outlives them

    // Items by ID: bend range + 1, channel + 1 (ID 1 is "any"), quality
    // choice + 1.
    juce::ComboBox bojBox, basBox, kickBox, kvalitetBox;
    juce::ToggleButton pedalKnapp;
    juce::Label bojEtikett, pedalEtikett, basEtikett, kickEtikett, kvalitetEtikett;

private:
    // Each row's label and control, top to bottom.
    std::array<std::pair<juce::Label*, juce::Component*>, 5> rader();

    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    // Shows the settings without reporting a change.
    void visa (const bulta::MidiSettings&, bulta::QualityChoice);
    // Shows what the processor holds now.
    void visaNu();
    // The processor's present settings with one of them changed, as one step.
    void change (const std::function<void (bulta::MidiSettings&)>&);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiVy)
};

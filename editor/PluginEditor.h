#pragma once

#include "editor/BultaColours.h"
#include "editor/BultaLookAndFeel.h"
#include "editor/BultaPanel.h"
#include "editor/DiceButton.h"
#include "editor/HeaderButton.h"
#include "editor/Knob.h"
#include "editor/LedMeter.h"
#include "editor/MidiVy.h"
#include "sprak/Knapp.h"

#include <juce_audio_processors/juce_audio_processors.h>

class BultaProcessor;

// The plug-in's window: the panel, built in the active language, and in front
// of it the header's buttons (language, undo, redo, zoom, MIDI setup) and,
// while it is open, the MIDI setup view. Switching language
// throws the panel away and builds a new one from its Swedish texts, in every
// open editor of the process.
//
// Zoom: the panel is always laid out at 980 x 460 and drawn through a scale
// transform, so it is re-rendered sharp at any size; a host's own scale
// factor (a transform on the editor) multiplies with it. The user picks a
// step from the header's zoom button or drags the corner, which keeps the
// aspect ratio; the choice is stored per user beside the language.
class BultaEditor : public juce::AudioProcessorEditor, private juce::ChangeListener, private juce::Timer
{
public:
    explicit BultaEditor (BultaProcessor&);
    ~BultaEditor() override;

    static constexpr int kBredd = 980, kHojd = 460;
    static constexpr int kZoomsteg[] { 75, 100, 125, 150, 200 }; // percent
    static constexpr int kMinZoom = 75, kMaxZoom = 200;
    static constexpr int kZoomSparasEfterMs = 500; // a corner drag is stored once it rests

    void paint (juce::Graphics&) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress&) override;
    // Also hears every press on the panel, which closes the setup view.
    void mouseDown (const juce::MouseEvent&) override;

    // Replaces the panel with a freshly built and translated one.
    void byggPanel();

    // The panel's scale, 1 at 980 x 460.
    float zoom() const;
    // Resizes the window to a zoom in percent and stores it.
    void valjZoom (int procent);
    // The zoom button's menu: one entry per step, the present one ticked;
    // an entry's ID is its percent.
    juce::PopupMenu zoomMeny() const;

    void angra();
    void gorOm();

    // The MIDI setup view, under its header button. A click on the panel,
    // Escape or the button again closes it.
    void oppnaMidi();
    void stangMidi();
    // Where the view lies, in the panel's 980 x 460 coordinates.
    static juce::Rectangle<int> midiVyRuta();

    BultaProcessor& proc;
    std::unique_ptr<BultaPanel> panel; // empty only inside byggPanel
    sprak::Knapp knapp;
    HeaderButton angraKnapp { "undo", HeaderButton::Symbol::undo };
    HeaderButton gorOmKnapp { "redo", HeaderButton::Symbol::redo };
    HeaderButton zoomKnapp { "zoom", HeaderButton::Symbol::text };
    HeaderButton midiKnapp { "midi", HeaderButton::Symbol::text };
    std::unique_ptr<MidiVy> midiVy; // empty while the view is closed

private:
    // Drawn only while the mouse is over it or drags it: at rest it would
    // cover the panel's corner dot.
    struct ResizeCorner : juce::ResizableCornerComponent
    {
        using juce::ResizableCornerComponent::ResizableCornerComponent;
        void paint (juce::Graphics&) override;
    };

    void vaxlaSprak();
    void visaZoomMeny();
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void timerCallback() override;

    // Shows the tooltips the panel and the buttons carry, in the panel's colours.
    juce::TooltipWindow tips { this };
    juce::ComponentBoundsConstrainer granser; // zoom limits and the fixed aspect ratio
    ResizeCorner resizeCorner { this, &granser };
    int sparadZoom = 100;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BultaEditor)
};

#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The rotary control of a knob, with the fine control of a daily tool:
// - Shift held while dragging moves the value ten times more slowly;
// - the mouse wheel moves it in small steps of the range, ten times smaller
//   with Shift, and at least one step of a stepped parameter;
// - a run of wheel moves is one host gesture of `parameter`, announced to
//   onDragStart and onDragEnd like a drag; it ends after a short pause, when
//   the mouse leaves or is pressed, or when the knob goes.
// Alt-click and double-click return to the default (juce::Slider's own
// double-click return). Message thread only.
class KnobSlider : public juce::Slider, private juce::Timer
{
public:
    KnobSlider();
    ~KnobSlider() override;

    static constexpr float kFinDragning = 0.1f;    // drag speed with Shift
    static constexpr double kHjulsteg = 0.02;      // proportion of the range per wheel move
    static constexpr double kFintHjulsteg = 0.002; // the same with Shift
    static constexpr int kHjulpausMs = 400;        // a pause this long ends a wheel run

    // The parameter whose gesture a wheel run is; none when unbound.
    juce::RangedAudioParameter* parameter = nullptr;

    bool iHjulrunda() const { return hjulrunda; }
    void avslutaHjulrunda();

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

private:
    void timerCallback() override;

    // The slider is shown a mouse that moves a tenth as far while Shift is
    // held, so its own drag (and gesture) handling stays as it is.
    juce::Point<float> verklig, visad;
    bool hjulrunda = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KnobSlider)
};

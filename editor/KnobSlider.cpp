/*
 * Handles drags and wheel moves by separate routes. A drag goes on to juce::Slider with a
 * rewritten position, while a wheel move computes and sets the value here. The first wheel move
 * opens a gesture and hjulrunda marks it open, so that avslutaHjulrunda closes it exactly once.
 */
#include "editor/KnobSlider.h"

KnobSlider::KnobSlider() = default;

KnobSlider::~KnobSlider()
{
    // The host must not be left inside a gesture; whoever listened to the
    // run's start is going away with this knob.
    if (hjulrunda && parameter != nullptr)
        parameter->endChangeGesture();
}

void KnobSlider::mouseDown (const juce::MouseEvent& e)
{
    // An open wheel run must end before the slider starts its drag, or the two gestures would
    // overlap.
    avslutaHjulrunda();
    verklig = visad = e.position;
    juce::Slider::mouseDown (e);
}

void KnobSlider::mouseDrag (const juce::MouseEvent& e)
{
    const auto steg = e.position - verklig;
    verklig = e.position;
    // Adding up steps avoids a jump when Shift changes in mid-drag: 50 pixels with Shift add 5 to
    // visad.
    visad += steg * (e.mods.isShiftDown() ? kFinDragning : 1.0f);
    juce::Slider::mouseDrag (e.withNewPosition (visad));
}

void KnobSlider::mouseExit (const juce::MouseEvent& e)
{
    avslutaHjulrunda();
    juce::Slider::mouseExit (e);
}

void KnobSlider::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& hjul)
{
    const auto mangd = (std::abs (hjul.deltaX) > std::abs (hjul.deltaY) ? -hjul.deltaX : hjul.deltaY)
                       * (hjul.isReversed ? -1.0f : 1.0f);
    if (! isEnabled() || e.mods.isAnyMouseButtonDown() || juce::exactlyEqual (mangd, 0.0f) || getMaximum() <= getMinimum())
        return;

    const auto riktning = mangd > 0.0f ? 1.0 : -1.0;
    const auto before = getValue();
    const auto andel = valueToProportionOfLength (before) + riktning * (e.mods.isShiftDown() ? kFintHjulsteg : kHjulsteg);
    const auto& omfang = getNormalisableRange();
    auto nytt = omfang.snapToLegalValue (proportionOfLengthToValue (juce::jlimit (0.0, 1.0, andel)));
    // With range 0 to 3 and interval 1, a step from 1 gives about 1.06, which snaps back to 1;
    // this forces 2.
    if (getInterval() > 0.0 && juce::approximatelyEqual (nytt, before))
        nytt = before + riktning * getInterval(); // a stepped parameter moves one step
    nytt = omfang.snapToLegalValue (nytt);

    if (! hjulrunda)
    {
        hjulrunda = true;
        if (parameter != nullptr)
            parameter->beginChangeGesture();
        if (onDragStart)
            onDragStart();
    }

    // Set only after onDragStart, so its listener can still read the old value.
    setValue (nytt, juce::sendNotificationSync);
    startTimer (kHjulpausMs);
}

void KnobSlider::avslutaHjulrunda()
{
    stopTimer();
    if (! hjulrunda)
        return;

    hjulrunda = false;
    if (parameter != nullptr)
        parameter->endChangeGesture();
    if (onDragEnd)
        onDragEnd();
}

void KnobSlider::timerCallback()
{
    avslutaHjulrunda();
}

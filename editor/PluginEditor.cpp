#include "editor/PluginEditor.h"

#include "processor/PluginProcessor.h"
#include "sprak/Oversatt.h"
#include "sprak/Sprakval.h"

BultaEditor::BultaEditor (BultaProcessor& p) : juce::AudioProcessorEditor (p), proc (p)
{
    tips.setColour (juce::TooltipWindow::backgroundColourId, BultaColours::panel);
    tips.setColour (juce::TooltipWindow::textColourId, BultaColours::led);
    tips.setColour (juce::TooltipWindow::outlineColourId, BultaColours::edge);

    // The language is loaded before any panel exists, on every opening, so a
    // choice stored by another instance or process is seen.
    sprak::ladda();
    byggPanel();

    knapp.aktiv = BultaColours::amber;
    knapp.onClick = [this] { vaxlaSprak(); };
    addAndMakeVisible (knapp);

    setSize (980, 460);
}

BultaEditor::~BultaEditor() = default;

void BultaEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff121314));
}

void BultaEditor::resized()
{
    if (panel != nullptr)
        panel->setBounds (0, 0, getWidth(), getHeight());
    knapp.setBounds (142, 22, 38, 14);
}

void BultaEditor::byggPanel()
{
    panel.reset(); // the old panel goes before the new one is built
    panel = std::make_unique<BultaPanel> (proc);
    sprak::oversattAllt (*panel);
    addAndMakeVisible (*panel);

    knapp.toFront (false);
    knapp.repaint();

    if (getWidth() > 0)
        resized();
}

void BultaEditor::vaxlaSprak()
{
    sprak::vaxla();

    // The rebuild runs after the click has been handled, in the language active
    // by then; the host may close the editor before it runs.
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<BultaEditor> (this)]
                                     {
                                         if (safe != nullptr)
                                             safe->byggPanel();
                                     });
}

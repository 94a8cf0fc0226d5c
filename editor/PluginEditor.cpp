#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"

BultaEditor::BultaEditor (BultaProcessor& p) : juce::AudioProcessorEditor (p) { setSize (980, 460); }
void BultaEditor::paint (juce::Graphics& g) { g.fillAll (juce::Colour (0xff121314)); }

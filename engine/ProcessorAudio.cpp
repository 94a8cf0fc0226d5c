// Placeholder: block processing is written in its own change.
#include "processor/PluginProcessor.h"

void BultaProcessor::prepareToPlay (double, int) {}
void BultaProcessor::releaseResources() {}
void BultaProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) { buffer.clear(); }
double BultaProcessor::getTailLengthSeconds() const { return std::numeric_limits<double>::infinity(); }
void BultaProcessor::readParameters() noexcept {}

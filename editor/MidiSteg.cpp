#include "editor/MidiSteg.h"

#include "processor/PluginProcessor.h"

namespace
{
// Holds the processor, which owns the history and so outlives it, and never
// the setup view, which may be closed or rebuilt.
class MidiAndring : public juce::UndoableAction
{
public:
    MidiAndring (BultaProcessor& p, const bulta::MidiSettings& b, const bulta::MidiSettings& a)
        : processor (p), before (b), after (a)
    {
    }

    bool perform() override
    {
        processor.setMidiSettings (after);
        return true;
    }

    bool undo() override
    {
        processor.setMidiSettings (before);
        return true;
    }

    int getSizeInUnits() override { return 1; }

private:
    BultaProcessor& processor;
    const bulta::MidiSettings before, after;
};
} // namespace

void midiSteg (BultaProcessor& processor, const bulta::MidiSettings& nya)
{
    const auto before = processor.midiSettings();
    const auto after = nya.sanitised();
    if (after == before)
        return;

    auto& historik = processor.undoManager;
    historik.beginNewTransaction();
    historik.perform (new MidiAndring (processor, before, after));
}

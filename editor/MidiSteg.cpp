#include "editor/MidiSteg.h"

#include "processor/PluginProcessor.h"

namespace
{
// Holds the processor, which owns the history and so outlives it, and never
// the setup view, which may be closed or rebuilt.
class MidiAndring : public juce::UndoableAction
{
public:
    MidiAndring (BultaProcessor& p, const bulta::MidiSettings& f, const bulta::MidiSettings& e)
        : processor (p), fore (f), efter (e)
    {
    }

    bool perform() override
    {
        processor.setMidiSettings (efter);
        return true;
    }

    bool undo() override
    {
        processor.setMidiSettings (fore);
        return true;
    }

    int getSizeInUnits() override { return 1; }

private:
    BultaProcessor& processor;
    const bulta::MidiSettings fore, efter;
};
} // namespace

void midiSteg (BultaProcessor& processor, const bulta::MidiSettings& nya)
{
    const auto fore = processor.midiSettings();
    const auto efter = nya.sanitised();
    if (efter == fore)
        return;

    auto& historik = processor.undoManager;
    historik.beginNewTransaction();
    historik.perform (new MidiAndring (processor, fore, efter));
}

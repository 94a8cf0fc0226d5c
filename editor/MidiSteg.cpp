#include "editor/MidiSteg.h"

#include "processor/PluginProcessor.h"

namespace
{
void tillampa (BultaProcessor& p, const bulta::MidiSettings& s)
{
    p.setMidiSettings (s);
}

void tillampa (BultaProcessor& p, bulta::QualityChoice c)
{
    p.setQualityChoice (c);
}

// One change of a setting. Holds the processor, which owns the history and
// so outlives it, and never the setup view, which may be closed or rebuilt.
template <typename Setting>
class Andring : public juce::UndoableAction
{
public:
    Andring (BultaProcessor& p, const Setting& b, const Setting& a) : processor (p), before (b), after (a) {}

    bool perform() override
    {
        tillampa (processor, after);
        return true;
    }

    bool undo() override
    {
        tillampa (processor, before);
        return true;
    }

    int getSizeInUnits() override { return 1; }

private:
    BultaProcessor& processor;
    const Setting before, after;
};

template <typename Setting>
void steg (BultaProcessor& processor, const Setting& before, const Setting& after)
{
    if (after == before)
        return;
    auto& historik = processor.undoManager;
    historik.beginNewTransaction();
    historik.perform (new Andring<Setting> (processor, before, after));
}
} // namespace

void midiSteg (BultaProcessor& processor, const bulta::MidiSettings& nya)
{
    steg (processor, processor.midiSettings(), nya.sanitised());
}

void kvalitetSteg (BultaProcessor& processor, bulta::QualityChoice nya)
{
    steg (processor, processor.qualityChoice(), nya);
}

#include "editor/Inspelning.h"

#include "processor/PluginProcessor.h"

namespace
{
struct Varde
{
    int index; // in the processor's parameter list
    float fore, efter;
};

// One step of the history. It holds the processor, which owns the history and
// so outlives it, and never the panel, which may be rebuilt or closed.
class Andring : public juce::UndoableAction
{
public:
    Andring (BultaProcessor& p, std::vector<Varde> v, int pf, int pe)
        : processor (p), varden (std::move (v)), programFore (pf), programEfter (pe)
    {
    }

    // The change has already happened when the step is added; this only sets
    // what differs, which then is nothing.
    bool perform() override { return tillampa (false); }
    bool undo() override { return tillampa (true); }
    int getSizeInUnits() override { return 1; }

private:
    bool tillampa (bool bakat)
    {
        const auto program = bakat ? programFore : programEfter;
        if (programFore != programEfter && processor.getCurrentProgram() != program)
            processor.setCurrentProgram (program);

        const auto& parametrar = processor.getParameters();
        for (const auto& v : varden)
        {
            auto* p = parametrar[v.index];
            const auto mal = bakat ? v.fore : v.efter;
            if (p == nullptr || juce::exactlyEqual (p->getValue(), mal))
                continue;
            p->beginChangeGesture();
            p->setValueNotifyingHost (mal);
            p->endChangeGesture();
        }
        return true;
    }

    BultaProcessor& processor;
    const std::vector<Varde> varden;
    const int programFore, programEfter;
};
} // namespace

Inspelning::Inspelning (BultaProcessor& p, const juce::AudioProcessorParameter* bara)
    : processor (p), fore (bild (p)), programFore (p.getCurrentProgram()),
      baraIndex (bara != nullptr ? bara->getParameterIndex() : -1)
{
}

std::vector<float> Inspelning::bild (BultaProcessor& p)
{
    std::vector<float> b;
    for (auto* parameter : p.getParameters())
        b.push_back (parameter->getValue());
    return b;
}

void Inspelning::klar() const
{
    const auto efter = bild (processor);
    const auto programEfter = processor.getCurrentProgram();
    const bool nyttProgram = programEfter != programFore;

    // Returning to another program loads all of its values, so such a step
    // keeps every parameter to set them back afterwards.
    std::vector<Varde> varden;
    for (int i = 0; i < (int) efter.size() && i < (int) fore.size(); ++i)
    {
        const bool raknas = baraIndex < 0 || i == baraIndex;
        if (raknas && (nyttProgram || ! juce::exactlyEqual (efter[(size_t) i], fore[(size_t) i])))
            varden.push_back ({ i, fore[(size_t) i], efter[(size_t) i] });
    }

    if (varden.empty() && ! nyttProgram)
        return;

    auto& historik = processor.undoManager;
    historik.beginNewTransaction();
    historik.perform (new Andring (processor, std::move (varden), programFore, programEfter));
}

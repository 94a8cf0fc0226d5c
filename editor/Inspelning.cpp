#include "editor/Inspelning.h"

#include "processor/PluginProcessor.h"

namespace
{
struct Varde
{
    int index; // in the processor's parameter list
    float before, after;
};

// One step of the history. It holds the processor, which owns the history and
// so outlives it, and never the panel, which may be rebuilt or closed.
// What the step leaves beside the parameters: the program, the user preset
// the sound comes from and the A/B comparison.
struct Lage
{
    int program;
    std::optional<bulta::presets::UserPreset> userPreset;
    BultaProcessor::Compare compare;

    static Lage av (BultaProcessor& p) { return { p.getCurrentProgram(), p.loadedUserPreset(), p.compare() }; }
};

class Andring : public juce::UndoableAction
{
public:
    Andring (BultaProcessor& p, std::vector<Varde> v, Lage f, Lage e)
        : processor (p), varden (std::move (v)), fore (std::move (f)), efter (std::move (e))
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
        const auto& mal = bakat ? fore : efter;
        if (fore.program != efter.program && processor.getCurrentProgram() != mal.program)
            processor.setCurrentProgram (mal.program);

        const auto& parametrar = processor.getParameters();
        for (const auto& v : varden)
        {
            auto* p = parametrar[v.index];
            const auto target = bakat ? v.before : v.after;
            if (p == nullptr || juce::exactlyEqual (p->getValue(), target))
                continue;
            p->beginChangeGesture();
            p->setValueNotifyingHost (target);
            p->endChangeGesture();
        }

        if (fore.userPreset != efter.userPreset && processor.loadedUserPreset() != mal.userPreset)
            processor.rememberUserPreset (mal.userPreset);
        if (fore.compare != efter.compare)
            processor.restoreCompare (mal.compare);
        return true;
    }

    BultaProcessor& processor;
    const std::vector<Varde> varden;
    const Lage fore, efter;
};
} // namespace

Inspelning::Inspelning (BultaProcessor& p, const juce::AudioProcessorParameter* bara)
    : processor (p), before (bild (p)), programBefore (p.getCurrentProgram()),
      userPresetBefore (p.loadedUserPreset()), compareBefore (p.compare()), baraIndex (bara != nullptr ? bara->getParameterIndex() : -1)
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
    const auto after = bild (processor);
    const auto efter = Lage::av (processor);
    const bool nyttProgram = efter.program != programBefore;
    const bool nyttLage = nyttProgram || efter.userPreset != userPresetBefore || efter.compare != compareBefore;

    // Returning to another program loads all of its values, so such a step
    // keeps every parameter to set them back afterwards.
    std::vector<Varde> varden;
    for (int i = 0; i < (int) after.size() && i < (int) before.size(); ++i)
    {
        const bool raknas = baraIndex < 0 || i == baraIndex;
        if (raknas && (nyttProgram || ! juce::exactlyEqual (after[(size_t) i], before[(size_t) i])))
            varden.push_back ({ i, before[(size_t) i], after[(size_t) i] });
    }

    if (varden.empty() && ! nyttLage)
        return;

    auto& historik = processor.undoManager;
    historik.beginNewTransaction();
    historik.perform (new Andring (processor, std::move (varden), { programBefore, userPresetBefore, compareBefore },
                                   efter));
}

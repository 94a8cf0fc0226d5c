#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A small button of the header in the language button's style: a thin
// outline (amber while the mouse is over it) around an undo arrow, a redo
// arrow or a short text. Disabled, its content is dimmed; toggled on, it is
// lit in amber.
class HeaderButton : public juce::Button
{
public:
    enum class Symbol
    {
        undo,
        redo,
        text
    };

    HeaderButton (const juce::String& name, Symbol);
    ~HeaderButton() override;

    const Symbol symbol;

protected:
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeaderButton)
};

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// A question asked in front of the panel, never in a window of its own, so
// it stays inside the plug-in's window in every host: a title, a message, an
// optional name field and one or two buttons. Enter answers with the first
// button, Escape with the second (or closes a notice). It covers the whole
// panel and keeps the keyboard while it is open. Message thread only.
class Dialogruta : public juce::Component,
                   private juce::FocusChangeListener
{
public:
    struct Fraga
    {
        juce::String titel;
        juce::String text;
        bool medNamn = false; // show a name field, filled with namn
        juce::String namn;
        juce::String ja;  // the first button: the answer
        juce::String nej; // the second; empty for a notice with one button
    };

    // svar gets true with the field's text for the first button (or Enter),
    // false for the second (or Escape). It may close the dialog: nothing of
    // the dialog is touched after it returns.
    Dialogruta (const Fraga&, std::function<void (bool ja, const juce::String& namn)> svar);
    ~Dialogruta() override;

    static constexpr int kBredd = 380, kHojd = 156;

    // Shows a problem under the field and keeps the question open.
    void visaFel (const juce::String&);

    // Puts the keyboard on the field, or else on the first button.
    void taFokus();

    void paint (juce::Graphics&) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress&) override;

    juce::Label titel, text;
    juce::TextEditor namnfalt;
    juce::TextButton jaKnapp, nejKnapp;

private:
    void svara (bool ja);
    void globalFocusChanged (juce::Component*) override;

    const bool medNamn, medNej;
    std::function<void (bool, const juce::String&)> svar;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Dialogruta)
};

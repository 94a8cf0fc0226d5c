#include "editor/Dialogruta.h"

#include "editor/BultaColours.h"
#include "processor/UserPresetFile.h"

namespace
{
struct UtanStyrtecken : juce::TextEditor::LengthAndCharacterRestriction
{
    UtanStyrtecken() : LengthAndCharacterRestriction (bulta::presets::kMaxNameLength, {}) {}

    juce::String filterNewText (juce::TextEditor& ed, const juce::String& text) override
    {
        juce::String kvar;
        for (const auto c : text)
            if (c >= 0x20 && c != 0x7f && ! (c >= 0x80 && c < 0xa0))
                kvar += juce::String::charToString (c);
        return LengthAndCharacterRestriction::filterNewText (ed, kvar);
    }
};

juce::Rectangle<int> rutan (juce::Rectangle<int> yta)
{
    return yta.withSizeKeepingCentre (Dialogruta::kBredd, Dialogruta::kHojd);
}
} // namespace

Dialogruta::Dialogruta (const Fraga& f, std::function<void (bool, const juce::String&)> s)
    : medNamn (f.medNamn), medNej (f.nej.isNotEmpty()), svar (std::move (s))
{
    setTitle (f.titel);
    setDescription (f.text);
    setFocusContainerType (FocusContainerType::keyboardFocusContainer);
    setWantsKeyboardFocus (true);
    setAlwaysOnTop (true);

    titel.setText (f.titel, juce::dontSendNotification);
    titel.setFont (juce::FontOptions (14.0f, juce::Font::bold));
    titel.setColour (juce::Label::textColourId, BultaColours::amber);
    text.setText (f.text, juce::dontSendNotification);
    text.setFont (juce::FontOptions (12.0f));
    text.setColour (juce::Label::textColourId, BultaColours::led);
    text.setJustificationType (juce::Justification::topLeft);
    text.setMinimumHorizontalScale (1.0f);
    addAndMakeVisible (titel);
    addAndMakeVisible (text);

    if (medNamn)
    {
        namnfalt.setTitle (f.titel);
        namnfalt.setText (f.namn, false);
        namnfalt.selectAll();
        // Longer names are cut when saved anyway; the field stops there, and
        // takes no control characters (a pasted tab or line break), which a
        // name drops anyway and a font cannot draw.
        namnfalt.setInputFilter (new UtanStyrtecken(), true);
        namnfalt.setFont (juce::FontOptions (14.0f));
        namnfalt.setColour (juce::TextEditor::backgroundColourId, BultaColours::bg);
        namnfalt.setColour (juce::TextEditor::textColourId, BultaColours::led);
        namnfalt.setColour (juce::TextEditor::outlineColourId, BultaColours::edge);
        namnfalt.setColour (juce::TextEditor::focusedOutlineColourId, BultaColours::amber);
        namnfalt.onReturnKey = [this] { svara (true); };
        namnfalt.onEscapeKey = [this] { svara (false); };
        addAndMakeVisible (namnfalt);
    }

    jaKnapp.setButtonText (f.ja);
    jaKnapp.onClick = [this] { svara (true); };
    addAndMakeVisible (jaKnapp);
    nejKnapp.setButtonText (f.nej);
    nejKnapp.onClick = [this] { svara (false); };
    addChildComponent (nejKnapp);
    nejKnapp.setVisible (medNej);

    for (auto* b : { &jaKnapp, &nejKnapp })
    {
        b->setColour (juce::TextButton::buttonColourId, BultaColours::panel);
        b->setColour (juce::TextButton::textColourOffId, BultaColours::led);
    }
    jaKnapp.setColour (juce::TextButton::textColourOffId, BultaColours::amber);
    juce::Desktop::getInstance().addFocusChangeListener (this);
}

Dialogruta::~Dialogruta()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);
}

void Dialogruta::globalFocusChanged (juce::Component* fokus)
{
    // When the plug-in's window gets the keyboard back from a window of its
    // own (a popup menu that was clicked), JUCE hands it to the component
    // that had it before that window opened, past this dialog, which took it
    // in between. It comes back here while the dialog is open.
    if (fokus != nullptr && fokus != this && ! isParentOf (fokus) && isShowing()
        && fokus->getTopLevelComponent() == getTopLevelComponent())
        taFokus();
}

void Dialogruta::visaFel (const juce::String& fel)
{
    text.setText (fel, juce::dontSendNotification);
    text.setColour (juce::Label::textColourId, BultaColours::amber);
    if (medNamn && namnfalt.isShowing())
        namnfalt.grabKeyboardFocus();
}

void Dialogruta::taFokus()
{
    if (! isShowing())
        return;
    if (medNamn)
        namnfalt.grabKeyboardFocus();
    else
        jaKnapp.grabKeyboardFocus();
}

void Dialogruta::svara (bool ja)
{
    // The answer may delete this dialog: copy what it needs first.
    auto s = svar;
    const auto namn = namnfalt.getText();
    if (s)
        s (ja || ! medNej ? ja : false, namn);
}

bool Dialogruta::keyPressed (const juce::KeyPress& tangent)
{
    if (tangent == juce::KeyPress::escapeKey)
    {
        svara (false);
        return true;
    }
    if (tangent == juce::KeyPress::returnKey)
    {
        // Enter on the second button answers with it.
        svara (! (medNej && nejKnapp.hasKeyboardFocus (false)));
        return true;
    }
    // Every other key but Tab (which moves between the field and the
    // buttons) stays here, so that the panel's shortcuts do not act behind
    // the question.
    return ! tangent.isKeyCode (juce::KeyPress::tabKey);
}

void Dialogruta::resized()
{
    auto r = rutan (getLocalBounds()).reduced (16, 12);
    titel.setBounds (r.removeFromTop (22));
    r.removeFromTop (4);
    if (medNamn)
    {
        namnfalt.setBounds (r.removeFromTop (28));
        r.removeFromTop (6);
    }
    auto knappar = r.removeFromBottom (26);
    text.setBounds (r);
    jaKnapp.setBounds (knappar.removeFromRight (100));
    knappar.removeFromRight (8);
    nejKnapp.setBounds (knappar.removeFromRight (100));
}

void Dialogruta::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black.withAlpha (0.55f));
    const auto r = rutan (getLocalBounds()).toFloat();
    g.setColour (BultaColours::panel);
    g.fillRoundedRectangle (r, 6.0f);
    g.setColour (BultaColours::amber.withAlpha (0.7f));
    g.drawRoundedRectangle (r.reduced (0.5f), 6.0f, 1.0f);
}

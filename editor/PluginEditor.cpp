#include "editor/PluginEditor.h"

#include "processor/PluginProcessor.h"
#include "sprak/Ordlista.h"
#include "sprak/Oversatt.h"
#include "sprak/Sprakval.h"

using sprak::tr;
using sprak::utf8;

namespace
{
constexpr auto kZoomNyckel = "zoom";

// Every open editor of the process. The language is process-wide, so a change
// of it must reach all of them. Message thread only.
juce::Array<BultaEditor*>& oppnaEditorer()
{
    static juce::Array<BultaEditor*> e;
    return e;
}

// Each open editor rebuilds its panel once the present message has been
// handled, in the language active by then; an editor closed before that is
// skipped.
void byggOmAllaSenare()
{
    for (auto* e : oppnaEditorer())
        juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<BultaEditor> (e)] {
            if (safe != nullptr)
                safe->byggPanel();
        });
}

// The stored zoom in percent; 100 when none or nothing sensible is stored.
int lastZoom()
{
    const auto text = sprak::readSetting (kZoomNyckel).trim();
    const auto procent = text.getIntValue();
    if (! text.containsOnly ("0123456789") || procent < BultaEditor::kMinZoom || procent > BultaEditor::kMaxZoom)
        return 100;
    return procent;
}

juce::String procentText (int procent)
{
    return juce::String (procent) + " %";
}
} // namespace

BultaEditor::BultaEditor (BultaProcessor& p) : juce::AudioProcessorEditor (p), proc (p)
{
    tips.setColour (juce::TooltipWindow::backgroundColourId, BultaColours::panel);
    tips.setColour (juce::TooltipWindow::textColourId, BultaColours::led);
    tips.setColour (juce::TooltipWindow::outlineColourId, BultaColours::edge);

    // The language is loaded before any panel exists, on every opening, so a
    // choice stored by another instance or process is seen; if that changes
    // the language, the editors already open follow.
    const bool englishBefore = sprak::engelska();
    sprak::ladda();
    if (sprak::engelska() != englishBefore)
        byggOmAllaSenare();
    oppnaEditorer().add (this);

    byggPanel();

    knapp.aktiv = BultaColours::amber;
    knapp.onClick = [this] { vaxlaSprak(); };
    addAndMakeVisible (knapp);

    angraKnapp.onClick = [this] { angra(); };
    gorOmKnapp.onClick = [this] { gorOm(); };
    zoomKnapp.onClick = [this] { visaZoomMeny(); };
    midiKnapp.setButtonText ("MIDI");
    midiKnapp.onClick = [this] { midiVy != nullptr ? stangMidi() : oppnaMidi(); };
    for (auto* b : { &angraKnapp, &gorOmKnapp, &zoomKnapp, &midiKnapp })
        addAndMakeVisible (*b);
    proc.undoManager.addChangeListener (this);
    changeListenerCallback (nullptr);

    granser.setSizeLimits (kBredd * kMinZoom / 100, kHojd * kMinZoom / 100, kBredd * kMaxZoom / 100,
                           kHojd * kMaxZoom / 100);
    granser.setFixedAspectRatio ((double) kBredd / kHojd);
    setConstrainer (&granser);
    setResizable (true, false);
    addChildComponent (resizeCorner); // shown by resized, once the corner has its place
    setWantsKeyboardFocus (true);

    sparadZoom = lastZoom();
    setSize (kBredd * sparadZoom / 100, kHojd * sparadZoom / 100);
}

BultaEditor::~BultaEditor()
{
    if (isTimerRunning()) // a corner drag that had not rested yet
        timerCallback();
    proc.undoManager.removeChangeListener (this);
    oppnaEditorer().removeFirstMatchingValue (this);
}

void BultaEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff121314));
}

float BultaEditor::zoom() const
{
    return (float) getWidth() / (float) kBredd;
}

void BultaEditor::resized()
{
    // Everything in front of the panel is placed in the panel's own 980 x 460
    // coordinates and scaled with it.
    const auto skala = juce::AffineTransform::scale (zoom());
    const auto placera = [&skala] (juce::Component& c, juce::Rectangle<int> r) {
        c.setTransform (skala);
        c.setBounds (r);
    };

    if (panel != nullptr)
        placera (*panel, { 0, 0, kBredd, kHojd });

    // The header is free between the title and the preset selector.
    placera (knapp, { 142, 22, 38, 14 });
    placera (angraKnapp, { 200, 22, 20, 14 });
    placera (gorOmKnapp, { 224, 22, 20, 14 });
    placera (zoomKnapp, { 252, 22, 38, 14 });
    placera (midiKnapp, { 298, 22, 36, 14 });
    if (midiVy != nullptr)
        placera (*midiVy, midiVyRuta());

    resizeCorner.setBounds (getWidth() - 16, getHeight() - 16, 16, 16);
    resizeCorner.setVisible (true);
    resizeCorner.toFront (false);

    const auto procent = juce::roundToInt (zoom() * 100.0f);
    zoomKnapp.setButtonText (procentText (procent));
    if (procent != sparadZoom)
        startTimer (kZoomSparasEfterMs);
}

void BultaEditor::byggPanel()
{
    panel.reset(); // the old panel goes before the new one is built
    panel = std::make_unique<BultaPanel> (proc);
    sprak::oversattAllt (*panel);
    addAndMakeVisible (*panel);
    panel->addMouseListener (this, true);

    // The header's buttons lie outside the panel; their texts follow here.
    angraKnapp.setButtonText (tr (utf8 ("Ångra")));
    angraKnapp.setTooltip (tr (utf8 ("Ångra")));
    gorOmKnapp.setButtonText (tr (utf8 ("Gör om")));
    gorOmKnapp.setTooltip (tr (utf8 ("Gör om")));
    zoomKnapp.setTooltip (tr (utf8 ("Panelens storlek")));
    midiKnapp.setTooltip (tr (utf8 ("Inställningar: böjomfång, sustainpedal, kanaler och kvalitet")));

    for (auto* c : std::initializer_list<juce::Component*> { &knapp, &angraKnapp, &gorOmKnapp, &zoomKnapp, &midiKnapp, &resizeCorner })
        c->toFront (false);
    knapp.repaint();

    // An open setup view is built again in the new language.
    if (midiVy != nullptr)
    {
        stangMidi();
        oppnaMidi();
    }

    if (getWidth() > 0)
        resized();
}

void BultaEditor::vaxlaSprak()
{
    sprak::vaxla();
    byggOmAllaSenare();
}

void BultaEditor::valjZoom (int procent)
{
    procent = juce::jlimit (kMinZoom, kMaxZoom, procent);
    setSize (kBredd * procent / 100, kHojd * procent / 100);
    stopTimer();
    sparadZoom = procent;
    sprak::saveSetting (kZoomNyckel, juce::String (procent));
}

juce::PopupMenu BultaEditor::zoomMeny() const
{
    const auto nu = juce::roundToInt (zoom() * 100.0f);
    juce::PopupMenu meny;
    meny.addSectionHeader (tr ("Storlek"));
    for (const auto procent : kZoomsteg)
        meny.addItem (procent, procentText (procent), true, procent == nu);
    return meny;
}

void BultaEditor::visaZoomMeny()
{
    auto meny = zoomMeny();
    if (panel != nullptr)
        meny.setLookAndFeel (&panel->lnf);
    meny.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&zoomKnapp),
                        [safe = juce::Component::SafePointer<BultaEditor> (this)] (int procent) {
                            if (safe != nullptr && procent > 0)
                                safe->valjZoom (procent);
                        });
}

void BultaEditor::timerCallback()
{
    stopTimer();
    const auto procent = juce::jlimit (kMinZoom, kMaxZoom, juce::roundToInt (zoom() * 100.0f));
    if (procent != sparadZoom && sprak::saveSetting (kZoomNyckel, juce::String (procent)))
        sparadZoom = procent;
}

void BultaEditor::angra()
{
    proc.undoManager.undo();
}

void BultaEditor::gorOm()
{
    proc.undoManager.redo();
}

juce::Rectangle<int> BultaEditor::midiVyRuta()
{
    return { 290, 42, MidiVy::kBredd, MidiVy::kHojd };
}

void BultaEditor::oppnaMidi()
{
    if (midiVy != nullptr)
        return;
    midiVy = std::make_unique<MidiVy> (proc);
    addAndMakeVisible (*midiVy);
    resizeCorner.toFront (false);
    if (getWidth() > 0)
        resized();
    // Keyboard users land on its first control; Escape then closes it.
    if (midiVy->isShowing())
        midiVy->grabKeyboardFocus();
}

void BultaEditor::stangMidi()
{
    if (midiVy == nullptr)
        return;
    const bool fokus = midiVy->hasKeyboardFocus (true);
    midiVy.reset();
    if (fokus && isShowing())
        grabKeyboardFocus(); // so that the undo keys keep working
}

void BultaEditor::mouseDown (const juce::MouseEvent&)
{
    stangMidi();
}

bool BultaEditor::keyPressed (const juce::KeyPress& tangent)
{
    if (tangent == juce::KeyPress::escapeKey && midiVy != nullptr)
    {
        stangMidi();
        return true;
    }

    // Keys reach here only while the plug-in's window has the keyboard and
    // nothing inside it took the key, so these act only with the panel in
    // focus, never while the host has the keyboard.
    const auto mods = tangent.getModifiers();
    if (panel != nullptr && ! mods.isAnyModifierKeyDown())
    {
        if (tangent.isKeyCode (juce::KeyPress::pageUpKey) || tangent.isKeyCode (juce::KeyPress::pageDownKey))
        {
            panel->ljud.steg (tangent.isKeyCode (juce::KeyPress::pageUpKey) ? -1 : 1);
            return true;
        }
    }

    if (! mods.isCommandDown() || mods.isAltDown())
        return false;

    const auto kod = juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) tangent.getKeyCode());
    if (kod == 's' && ! mods.isShiftDown() && panel != nullptr)
        panel->ljud.fragaSpara();
    else if (kod == 'z' && ! mods.isShiftDown())
        angra();
    else if ((kod == 'z' && mods.isShiftDown()) || (kod == 'y' && ! mods.isShiftDown()))
        gorOm();
    else
        return false;
    return true;
}

void BultaEditor::changeListenerCallback (juce::ChangeBroadcaster*)
{
    angraKnapp.setEnabled (proc.undoManager.canUndo());
    gorOmKnapp.setEnabled (proc.undoManager.canRedo());
}

void BultaEditor::ResizeCorner::paint (juce::Graphics& g)
{
    if (isMouseOverOrDragging())
        juce::ResizableCornerComponent::paint (g);
}

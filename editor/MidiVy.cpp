/*
 * Fills labelled rows of controls from the processor's settings and turns the user's choices into
 * undoable changes of them. The view keeps no settings of its own: a control's callback sends the
 * new value through midiSteg or kvalitetSteg, and visaNu then reads the processor again to refresh
 * the controls. Changes made elsewhere arrive through the settingsChanged broadcaster and end in
 * the same refresh. The refresh writes to the controls without notification, so it never comes
 * back as an edit.
 */
#include "editor/MidiVy.h"

#include "editor/BultaColours.h"
#include "editor/MidiSteg.h"
#include "processor/PluginProcessor.h"
#include "sprak/Ordlista.h"

using bulta::MidiSettings;
using bulta::QualityChoice;
using sprak::tr;
using sprak::utf8;

namespace
{
constexpr int kRubrikHojd = 26;
constexpr int kRadHojd = 22;
constexpr int kRadMellanrum = 6;
constexpr int kEtikettBredd = 112;

juce::String bojText (int halvtoner)
{
    // Zero gets a word of its own and 1 the singular, so the menu reads "av", "1 halvton", "2
    // halvtoner" before translation.
    if (halvtoner == 0)
        return tr ("av");
    return juce::String (halvtoner) + " " + tr (halvtoner == 1 ? "halvton" : "halvtoner");
}

void fyllKanaler (juce::ComboBox& box)
{
    // A ComboBox uses ID 0 for "nothing selected", so IDs are the value + 1: channel 16 gets ID
    // 17.
    box.addItem (tr ("alla"), MidiSettings::kAnyChannel + 1);
    for (int kanal = 1; kanal <= 16; ++kanal)
        box.addItem (juce::String (kanal), kanal + 1);
}

// A control's name for its label, its accessible title and its tooltip,
// which screen readers read as the control's help.
void namnge (juce::Component& c, juce::Label& etikett, const juce::String& namn, const juce::String& hjalp)
{
    etikett.setText (namn, juce::dontSendNotification);
    etikett.setFont (juce::FontOptions (12.0f, juce::Font::bold));
    etikett.setColour (juce::Label::textColourId, BultaColours::text);
    etikett.setJustificationType (juce::Justification::centredLeft);
    c.setTitle (namn);
    c.setDescription (hjalp);
    // Component itself has no setTooltip, so the cast finds the controls that do; any other would
    // keep just its title and description.
    if (auto* tips = dynamic_cast<juce::SettableTooltipClient*> (&c))
        tips->setTooltip (hjalp);
}
} // namespace

MidiVy::MidiVy (BultaProcessor& p) : processor (p)
{
    // The children inherit this look and feel through the view, so none of them needs to be given
    // it or have it cleared.
    setLookAndFeel (&lnf);
    setTitle (tr (utf8 ("MIDI-inställningar")));
    setFocusContainerType (FocusContainerType::keyboardFocusContainer);
    // The view takes no focus itself, so a grabKeyboardFocus on it passes to a control inside.
    setWantsKeyboardFocus (false);

    for (int halvtoner = 0; halvtoner <= MidiSettings::kMaxBendRange; ++halvtoner)
        bojBox.addItem (bojText (halvtoner), halvtoner + 1);
    fyllKanaler (basBox);
    fyllKanaler (kickBox);
    // "Normal" and "HQ" read the same in English and are not in the word list.
    kvalitetBox.addItem ("Normal", (int) QualityChoice::normal + 1);
    kvalitetBox.addItem ("HQ", (int) QualityChoice::hq + 1);
    kvalitetBox.addItem (tr ("HQ vid rendering"), (int) QualityChoice::hqWhenRendering + 1);

    namnge (bojBox, bojEtikett, tr (utf8 ("Böjomfång")),
            tr (utf8 ("Hur långt pitch bend böjer tonen, i halvtoner åt vardera hållet. Av: tonen böjs inte.")));
    namnge (pedalKnapp, pedalEtikett, tr ("Sustainpedal"),
            tr (utf8 ("Controller 64: släppta toner klingar tills pedalen släpps. Kicknoten hålls aldrig.")));
    namnge (basBox, basEtikett, tr ("Baskanal"), tr (utf8 ("Kanalen som spelar basen, med sin pitch bend och pedal: alla eller 1–16.")));
    namnge (kickBox, kickEtikett, tr ("Kickkanal"), tr (utf8 ("Kanalen vars kicknot duckar basen: alla eller 1–16.")));
    namnge (kvalitetBox, kvalitetEtikett, tr ("Kvalitet"),
            tr (utf8 ("HQ tar bort vikningsdistorsion när basen drivs hårt, till högre CPU-kostnad. "
                      "HQ vid rendering: HQ bara när värden renderar offline.")));

    pedalKnapp.setColour (juce::ToggleButton::textColourId, BultaColours::led);
    pedalKnapp.setColour (juce::ToggleButton::tickColourId, BultaColours::amber);
    pedalKnapp.setColour (juce::ToggleButton::tickDisabledColourId, BultaColours::text);

    // The callbacks undo the ID offset: choosing 2 semitones gives ID 3, which is stored as 2.
    bojBox.onChange = [this] { change ([this] (MidiSettings& s) { s.bendRange = bojBox.getSelectedId() - 1; }); };
    pedalKnapp.onClick = [this] { change ([this] (MidiSettings& s) { s.sustainPedal = pedalKnapp.getToggleState(); }); };
    basBox.onChange = [this] { change ([this] (MidiSettings& s) { s.bassChannel = basBox.getSelectedId() - 1; }); };
    kickBox.onChange = [this] { change ([this] (MidiSettings& s) { s.kickChannel = kickBox.getSelectedId() - 1; }); };
    // The quality is not part of MidiSettings, so it bypasses change() and has to refresh the
    // controls itself.
    kvalitetBox.onChange = [this] {
        kvalitetSteg (processor, static_cast<QualityChoice> (kvalitetBox.getSelectedId() - 1));
        visaNu();
    };

    // In the order of the rows, which is also the order of keyboard focus.
    for (const auto& [etikett, kontroll] : rader())
    {
        addAndMakeVisible (etikett);
        addAndMakeVisible (kontroll);
    }

    // The controls get their values before the listener is added, since no change message is sent
    // just because a view opens.
    visaNu();
    processor.settingsChanged.addChangeListener (this);

    // The boxes copy the look and feel's colours when they are created,
    // before they join the view.
    sendLookAndFeelChange();
    // Setting the size calls resized(), so this comes after the rows have been added.
    setSize (kBredd, kHojd);
}

MidiVy::~MidiVy()
{
    // The processor lives on after the view closes, and its broadcaster would otherwise call a
    // destroyed listener.
    processor.settingsChanged.removeChangeListener (this);
    // The component must let go of lnf before that member is destroyed.
    setLookAndFeel (nullptr);
}

// The constructor and resized() both walk this list, so a new row needs an entry here, a larger
// array size and room in kHojd.
std::array<std::pair<juce::Label*, juce::Component*>, 5> MidiVy::rader()
{
    return { { { &bojEtikett, &bojBox },
               { &pedalEtikett, &pedalKnapp },
               { &basEtikett, &basBox },
               { &kickEtikett, &kickBox },
               { &kvalitetEtikett, &kvalitetBox } } };
}

void MidiVy::visaNu()
{
    visa (processor.midiSettings(), processor.qualityChoice());
}

void MidiVy::visa (const MidiSettings& s, QualityChoice kvalitet)
{
    // With a notification, onChange would run change() again for a value that is merely being
    // shown.
    bojBox.setSelectedId (s.bendRange + 1, juce::dontSendNotification);
    pedalKnapp.setToggleState (s.sustainPedal, juce::dontSendNotification);
    // The row's name is in its label, so the button's own text tells the state and must be set
    // along with it.
    pedalKnapp.setButtonText (tr (s.sustainPedal ? utf8 ("på") : juce::String ("av")));
    basBox.setSelectedId (s.bassChannel + 1, juce::dontSendNotification);
    kickBox.setSelectedId (s.kickChannel + 1, juce::dontSendNotification);
    kvalitetBox.setSelectedId ((int) kvalitet + 1, juce::dontSendNotification);
}

// Edits a copy of all the MIDI settings, so the other values go along unchanged. midiSteg
// sanitises the copy and records nothing if it then equals the present settings.
void MidiVy::change (const std::function<void (MidiSettings&)>& edit)
{
    auto s = processor.midiSettings();
    edit (s);
    midiSteg (processor, s);
    // The processor may have refused a value; show what it holds now rather
    // than wait for its change message.
    visaNu();
}

void MidiVy::changeListenerCallback (juce::ChangeBroadcaster*)
{
    visaNu();
}

void MidiVy::resized()
{
    // The five rows take 5 * (22 + 6) = 140 of the 144 pixels left under the heading (170 - 26);
    // each control gets 320 - 24 - 112 = 184 in width.
    auto inre = getLocalBounds().reduced (12, 0).withTrimmedTop (kRubrikHojd);
    for (const auto& [etikett, kontroll] : rader())
    {
        auto r = inre.removeFromTop (kRadHojd);
        inre.removeFromTop (kRadMellanrum);
        etikett->setBounds (r.removeFromLeft (kEtikettBredd));
        kontroll->setBounds (r);
    }
}

void MidiVy::paint (juce::Graphics& g)
{
    const auto f = getLocalBounds().toFloat();
    g.setColour (BultaColours::panel);
    g.fillRoundedRectangle (f, 6.0f);
    g.setColour (BultaColours::amberDim);
    // The outline is centred on its path, so half a pixel inwards keeps the whole 1-pixel line
    // within the bounds.
    g.drawRoundedRectangle (f.reduced (0.5f), 6.0f, 1.0f);

    g.setColour (BultaColours::amber);
    g.setFont (juce::FontOptions (11.0f, juce::Font::bold));
    g.drawText ("MIDI", juce::Rectangle<float> (12.0f, 0.0f, f.getWidth() - 24.0f, (float) kRubrikHojd),
                juce::Justification::centredLeft, true);
}

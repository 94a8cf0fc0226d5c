// The setup view (MIDI and quality): it opens from the header, shows and
// follows the processor's settings, makes each change one step of the undo
// history, speaks the active language to eyes and screen readers, and closes again.
#include "editor/MidiSteg.h"
#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"
#include "sprak/Ordlista.h"
#include "tests/editor/GuiTest.h"

#include <iterator>
#include <ostream>

using bulta::MidiSettings;
using bulta::QualityChoice;
using guitest::pump;
using sprak::utf8;

namespace bulta
{
// GoogleTest finds this by argument-dependent lookup, so it has to sit in the namespace of
// MidiSettings. A failed comparison then names the four fields, where it would otherwise print the
// raw bytes of the struct.
static void PrintTo (const MidiSettings& s, std::ostream* os)
{
    *os << "{ bend " << s.bendRange << ", pedal " << s.sustainPedal << ", bass " << s.bassChannel << ", kick "
        << s.kickChannel << " }";
}
} // namespace bulta

namespace
{
// Long enough for the processor's change message and the combo boxes'
// asynchronous notifications to arrive.
constexpr int kLevererat = 30;

// Gives each test its own settings folder, a Swedish environment, a processor and an editor that
// is not yet on screen. Tests that need the other language replace the editor, since the words are
// expected to follow the language in force when it is built.
struct MidiSetup : guitest::SettingsFolder
{
    // Declared before the editor, which is built on it, so it is also destroyed after it.
    BultaProcessor processor;
    std::unique_ptr<BultaEditor> editor;

    void SetUp() override
    {
        guitest::SettingsFolder::SetUp();
        // Has to follow the base SetUp(), which unsets LANG, and precede the editor, whose texts
        // the tests expect in Swedish unless they choose a language themselves.
        env.set ("LANG", "sv_SE.UTF-8");
        editor = std::make_unique<BultaEditor> (processor);
    }

    void TearDown() override
    {
        // The editor goes while its settings folder and the language state are still in place; the
        // base class then deletes the one and resets the other.
        editor.reset();
        guitest::SettingsFolder::TearDown();
    }

    // On the screen, as a host shows it: accessibility and keyboard focus
    // need a window.
    void showOnDesktop()
    {
        editor->addToDesktop (0);
        editor->setVisible (true);
        // Lets the messages that come with a new window arrive before a test looks for handlers or
        // sends events.
        pump (kLevererat);
    }

    // The reference is good only as long as editor->midiVy holds this view: stangMidi(), a
    // language switch or a new editor ends it, and the view must then be fetched again.
    MidiVy& open()
    {
        editor->oppnaMidi();
        return *editor->midiVy;
    }

    // The settings as the open view shows them.
    MidiSettings shown() const
    {
        const auto& v = *editor->midiVy;
        // Item ids are the value plus one, because JUCE keeps id 0 for "nothing selected". A bend
        // range of 12 is id 13 and channel 0 is id 1; a box with no selection reads as -1, which
        // equals none of the expected settings.
        return { v.bojBox.getSelectedId() - 1, v.pedalKnapp.getToggleState(), v.basBox.getSelectedId() - 1,
                 v.kickBox.getSelectedId() - 1 };
    }
    // The same offset by one: id 1 is the first enumerator, so the items must stand in the order
    // of the enum.
    QualityChoice shownQuality() const { return static_cast<QualityChoice> (editor->midiVy->kvalitetBox.getSelectedId() - 1); }
};
} // namespace

TEST_F (MidiSetup, OpensShowingThePresentSettings)
{
    struct Case
    {
        MidiSettings settings;
        QualityChoice quality;
        const char *bend, *pedal, *bass, *kick, *qualityText;
    };
    // The rows take in the ends of the ranges and the special words: bend 0 reads "av", 1 has the
    // singular and 24 the plural, while channel 0 reads "alla" and 1 and 16 read as numbers.
    const Case cases[] {
        { {}, QualityChoice::normal, "2 halvtoner", "på", "alla", "alla", "Normal" },
        { { 0, false, 1, 10 }, QualityChoice::hq, "av", "av", "1", "10", "HQ" },
        { { 1, true, 16, 0 }, QualityChoice::hqWhenRendering, "1 halvton", "på", "16", "alla", "HQ vid rendering" },
        { { 24, false, 0, 16 }, QualityChoice::normal, "24 halvtoner", "av", "alla", "16", "Normal" },
    };
    for (const auto& c : cases)
    {
        processor.setMidiSettings (c.settings);
        processor.setQualityChoice (c.quality);
        // No message loop runs between setting the values and the checks, so the view has to read
        // the processor as it opens; it cannot rely on a change message arriving later.
        auto& v = open();
        EXPECT_EQ (shown(), c.settings);
        EXPECT_EQ (shownQuality(), c.quality);
        EXPECT_EQ (v.bojBox.getText(), utf8 (c.bend));
        EXPECT_EQ (v.pedalKnapp.getButtonText(), utf8 (c.pedal));
        EXPECT_EQ (v.basBox.getText(), c.bass);
        EXPECT_EQ (v.kickBox.getText(), c.kick);
        EXPECT_EQ (v.kvalitetBox.getText(), c.qualityText);
        // Closing in every round makes the next open() build a new view. Left open, it would test
        // following a change instead.
        editor->stangMidi();
        EXPECT_EQ (editor->midiVy, nullptr);
    }
    EXPECT_FALSE (processor.undoManager.canUndo()) << "showing is not a change";
}

TEST_F (MidiSetup, EachControlReachesTheProcessorAsOneUndoStep)
{
    struct Change
    {
        const char* name;
        std::function<void (MidiVy&)> make;
        MidiSettings after; // from the defaults
    };
    // Ids are again one above the value: 13 gives a bend range of 12 and 11 gives kick channel 10.
    // The down key moves the kick box from "any" (id 1) to id 2, which is channel 1.
    const Change changes[] {
        { "bend range", [] (MidiVy& v) { v.bojBox.setSelectedId (13); }, { 12, true, 0, 0 } },
        { "bend off", [] (MidiVy& v) { v.bojBox.setSelectedId (1); }, { 0, true, 0, 0 } },
        { "pedal", [] (MidiVy& v) { v.pedalKnapp.triggerClick(); }, { 2, false, 0, 0 } },
        { "bass channel", [] (MidiVy& v) { v.basBox.setSelectedId (2); }, { 2, true, 1, 0 } },
        { "kick channel", [] (MidiVy& v) { v.kickBox.setSelectedId (11); }, { 2, true, 0, 10 } },
        { "keyboard", [] (MidiVy& v) { v.kickBox.keyPressed (juce::KeyPress (juce::KeyPress::downKey)); }, { 2, true, 0, 1 } },
    };

    auto& v = open();
    for (const auto& c : changes)
    {
        // The defaults are { 2, true, 0, 0 }, so each expected result differs from them in exactly
        // one field.
        const MidiSettings before;
        processor.setMidiSettings (before);
        // Empties the history after the reset, so that the last case's step is gone and a single
        // undo must disable the undo button.
        processor.undoManager.clearUndoHistory();
        // The view has to show the defaults before the change is made. If the kick box still stood
        // at id 11 from the case before, the down key would lead to id 12 and not to id 2.
        pump (kLevererat);

        c.make (v);
        // setSelectedId() without a notification argument reports asynchronously and
        // triggerClick() posts a message, so nothing has to have reached the processor before
        // this.
        pump (kLevererat);
        EXPECT_EQ (processor.midiSettings(), c.after) << c.name;
        EXPECT_EQ (shown(), c.after) << c.name;
        EXPECT_TRUE (editor->angraKnapp.isEnabled()) << c.name;

        editor->angra();
        pump (kLevererat);
        EXPECT_EQ (processor.midiSettings(), before) << c.name;
        EXPECT_EQ (shown(), before) << c.name << ": the open view follows the undo";
        // One undo has used up the history. A control that recorded two steps for one change would
        // leave the button enabled here.
        EXPECT_FALSE (editor->angraKnapp.isEnabled()) << c.name << ": exactly one step";
        EXPECT_TRUE (editor->gorOmKnapp.isEnabled()) << c.name;

        editor->gorOm();
        pump (kLevererat);
        EXPECT_EQ (processor.midiSettings(), c.after) << c.name;
        EXPECT_EQ (shown(), c.after) << c.name;
    }
}

TEST_F (MidiSetup, ChangesInARowAreSeparateStepsAndNoChangeIsNone)
{
    auto& v = open();
    // Synchronous notifications make both changes without the message loop running in between, so
    // the steps must stay apart without help from elapsed time or messages. Id 5 is bend range 4
    // and id 4 is bass channel 3.
    v.bojBox.setSelectedId (5, juce::sendNotificationSync);
    v.basBox.setSelectedId (4, juce::sendNotificationSync);
    // Writes the present settings back; the count of undos at the end shows that this left no
    // step.
    midiSteg (processor, processor.midiSettings());
    midiSteg (processor, { 4, true, 3, 99 }); // out of range: the kick channel's default, already set
    EXPECT_EQ (processor.midiSettings(), (MidiSettings { 4, true, 3, 0 }));

    // The first undo takes the bass channel from 3 to 0 and the second the bend range from 4 to 2.
    // The history is then empty only if neither midiSteg() call added to it.
    editor->angra();
    EXPECT_EQ (processor.midiSettings(), (MidiSettings { 4, true, 0, 0 }));
    editor->angra();
    EXPECT_EQ (processor.midiSettings(), MidiSettings {});
    EXPECT_FALSE (processor.undoManager.canUndo());
}

TEST_F (MidiSetup, EachQualityItemReachesTheProcessorAsOneUndoStep)
{
    struct Change
    {
        const char* name;
        // Each case names its own start, because selecting the item that is already shown is no
        // change: "Normal" has to begin from another choice.
        QualityChoice before;
        std::function<void (MidiVy&)> make;
        QualityChoice after;
    };
    // These use item indices, which count from 0, so index 1 is the item with id 2. The down key
    // goes from HQ at index 1 to index 2.
    const Change changes[] {
        { "HQ", QualityChoice::normal, [] (MidiVy& v) { v.kvalitetBox.setSelectedItemIndex (1); }, QualityChoice::hq },
        { "HQ when rendering", QualityChoice::normal, [] (MidiVy& v) { v.kvalitetBox.setSelectedItemIndex (2); },
          QualityChoice::hqWhenRendering },
        { "Normal", QualityChoice::hqWhenRendering, [] (MidiVy& v) { v.kvalitetBox.setSelectedItemIndex (0); },
          QualityChoice::normal },
        { "keyboard", QualityChoice::hq,
          [] (MidiVy& v) { v.kvalitetBox.keyPressed (juce::KeyPress (juce::KeyPress::downKey)); },
          QualityChoice::hqWhenRendering },
    };

    auto& v = open();
    // Every field differs from its default, so a quality step, undo or redo that reset the MIDI
    // settings would show up in the last check of the loop.
    const MidiSettings midi { 5, false, 2, 10 };
    processor.setMidiSettings (midi);
    for (const auto& c : changes)
    {
        processor.setQualityChoice (c.before);
        processor.undoManager.clearUndoHistory();
        pump (kLevererat);
        // Stops the test if the view has not caught up, since the key press depends on the item
        // shown.
        ASSERT_EQ (shownQuality(), c.before) << c.name;

        c.make (v);
        pump (kLevererat);
        EXPECT_EQ (processor.qualityChoice(), c.after) << c.name;
        EXPECT_EQ (shownQuality(), c.after) << c.name;

        editor->angra();
        pump (kLevererat);
        EXPECT_EQ (processor.qualityChoice(), c.before) << c.name;
        EXPECT_EQ (shownQuality(), c.before) << c.name << ": the open view follows the undo";
        EXPECT_FALSE (editor->angraKnapp.isEnabled()) << c.name << ": exactly one step";

        editor->gorOm();
        pump (kLevererat);
        EXPECT_EQ (processor.qualityChoice(), c.after) << c.name;
        EXPECT_EQ (shownQuality(), c.after) << c.name;
        EXPECT_EQ (processor.midiSettings(), midi) << c.name << ": the MIDI settings stay";
    }

    // The loop ends with a redo, which leaves a step to undo; without clearing it canUndo() would
    // be true whatever kvalitetSteg() did.
    processor.undoManager.clearUndoHistory();
    kvalitetSteg (processor, processor.qualityChoice());
    EXPECT_FALSE (processor.undoManager.canUndo()) << "no change is no step";
}

TEST_F (MidiSetup, AnOpenViewFollowsChangesFromOutside)
{
    struct Source
    {
        const char* name;
        std::function<void (BultaProcessor&, const MidiSettings&, QualityChoice)> set;
    };
    const Source sources[] {
        { "restored state",
          [] (BultaProcessor& p, const MidiSettings& s, QualityChoice q) {
              // A second processor writes the state, so the one under test gets the values through
              // setStateInformation() alone.
              BultaProcessor saved;
              saved.setMidiSettings (s);
              saved.setQualityChoice (q);
              juce::MemoryBlock state;
              saved.getStateInformation (state);
              p.setStateInformation (state.getData(), (int) state.getSize());
          } },
        { "set directly",
          [] (BultaProcessor& p, const MidiSettings& s, QualityChoice q) {
              p.setMidiSettings (s);
              p.setQualityChoice (q);
          } },
    };

    open();
    // The last two differ in the quality alone.
    const std::pair<MidiSettings, QualityChoice> states[] { { { 7, false, 3, 10 }, QualityChoice::hqWhenRendering },
                                                            { {}, QualityChoice::hq },
                                                            { {}, QualityChoice::normal } };
    // The list ends at the default settings with Normal, so the second source also begins with a
    // state that differs from the one on show and cannot pass by leaving the view as it was.
    for (const auto& source : sources)
        for (const auto& [s, q] : states)
        {
            source.set (processor, s, q);
            pump (kLevererat);
            EXPECT_EQ (shown(), s) << source.name;
            EXPECT_EQ (shownQuality(), q) << source.name;
        }
    EXPECT_FALSE (processor.undoManager.canUndo()) << "following is not a change";
}

namespace
{
// Every text the view holds for eyes or screen readers, in a fixed order.
std::vector<juce::String> texts (MidiVy& v)
{
    // The caller compares two of these lists index by index, so what is collected, and in which
    // order, must not depend on the language.
    std::vector<juce::String> t { v.getTitle(), v.pedalKnapp.getButtonText() };
    for (auto* box : { &v.bojBox, &v.basBox, &v.kickBox, &v.kvalitetBox })
        for (int i = 0; i < box->getNumItems(); ++i)
            t.push_back (box->getItemText (i));
    for (auto* l : { &v.bojEtikett, &v.pedalEtikett, &v.basEtikett, &v.kickEtikett, &v.kvalitetEtikett })
        t.push_back (l->getText());
    for (juce::Component* c :
         std::initializer_list<juce::Component*> { &v.bojBox, &v.pedalKnapp, &v.basBox, &v.kickBox, &v.kvalitetBox })
    {
        t.push_back (c->getTitle());
        t.push_back (c->getDescription());
        // Component itself has no tooltip; the cast reaches the class through which combo boxes
        // and buttons carry one.
        if (auto* tips = dynamic_cast<juce::SettableTooltipClient*> (c))
            t.push_back (tips->getTooltip());
    }
    return t;
}
} // namespace

TEST_F (MidiSetup, EveryWordedTextHasItsEnglishForm)
{
    std::vector<juce::String> swedish, english;
    juce::String swedishTip, englishTip;
    for (const bool inEnglish : { false, true })
    {
        // Must be in place before the editor is built and stay until the texts are read. It puts
        // the former language back at the end of each round.
        const guitest::Language language (inEnglish);
        // The new editor is finished before the assignment destroys the old one, so for a moment
        // two editors share the processor.
        editor = std::make_unique<BultaEditor> (processor);
        (inEnglish ? english : swedish) = texts (open());
        (inEnglish ? englishTip : swedishTip) = editor->midiKnapp.getTooltip();
    }
    // The loop below runs over the Swedish list and indexes the English one with it, so unequal
    // lengths must end the test here.
    ASSERT_EQ (swedish.size(), english.size());

    swedish.push_back (swedishTip);
    english.push_back (englishTip);
    // The quality names that English borrows as they are.
    const juce::StringArray sameInBoth { "Normal", "HQ" };
    for (size_t i = 0; i < swedish.size(); ++i)
    {
        EXPECT_FALSE (swedish[i].isEmpty()) << i;
        // Matches the whole text: "HQ" may stay the same, but "HQ vid rendering" is not in the
        // list and must differ.
        if (sameInBoth.contains (swedish[i]))
        {
            EXPECT_EQ (english[i], swedish[i]);
        }
        else if (swedish[i].containsAnyOf ("abcdefghijklmnopqrstuvwxyz"))
        {
            EXPECT_NE (english[i], swedish[i]) << "no English form: " << swedish[i];
        }
    }
}

TEST_F (MidiSetup, ControlsCarryTitlesAndStatesInTheActiveLanguage)
{
    struct Texts
    {
        bool english;
        const char *bend, *pedal, *bass, *kick, *quality, *on, *off, *any, *semitones, *hqWhenRendering;
    };
    const Texts languages[] {
        { false, "Böjomfång", "Sustainpedal", "Baskanal", "Kickkanal", "Kvalitet", "på", "av", "alla", "2 halvtoner",
          "HQ vid rendering" },
        { true, "Bend range", "Sustain pedal", "Bass channel", "Kick channel", "Quality", "on", "off", "any",
          "2 semitones", "HQ when rendering" },
    };
    for (const auto& l : languages)
    {
        const guitest::Language language (l.english);
        editor = std::make_unique<BultaEditor> (processor);
        // Every round has a new editor, which needs its own window before
        // getAccessibilityHandler() gives anything but null.
        showOnDesktop();
        auto& v = open();

        const std::pair<juce::Component*, juce::Label*> rows[] {
            { &v.bojBox, &v.bojEtikett },
            { &v.pedalKnapp, &v.pedalEtikett },
            { &v.basBox, &v.basEtikett },
            { &v.kickBox, &v.kickEtikett },
            { &v.kvalitetBox, &v.kvalitetEtikett }
        };
        // Runs parallel to the rows above; the same index must mean the same control in both.
        const char* names[] { l.bend, l.pedal, l.bass, l.kick, l.quality };
        for (size_t i = 0; i < std::size (rows); ++i)
        {
            const auto& [control, label] = rows[i];
            EXPECT_EQ (label->getText(), utf8 (names[i]));
            auto* handler = control->getAccessibilityHandler();
            ASSERT_NE (handler, nullptr) << names[i];
            EXPECT_EQ (handler->getTitle(), utf8 (names[i]));
            EXPECT_FALSE (handler->getHelp().isEmpty()) << names[i];
        }

        // These texts are plain ASCII in both languages and can be compared directly. The names
        // above and the pedal's "på" go through utf8(), as a juce::String made from a bare char
        // pointer expects ASCII.
        EXPECT_EQ (v.bojBox.getText(), l.semitones);
        EXPECT_EQ (v.basBox.getText(), l.any);
        EXPECT_EQ (v.kvalitetBox.getItemText (2), l.hqWhenRendering);
        EXPECT_EQ (v.pedalKnapp.getButtonText(), utf8 (l.on));
        EXPECT_TRUE (v.pedalKnapp.getAccessibilityHandler()->getCurrentState().isChecked());
        v.pedalKnapp.triggerClick();
        pump (kLevererat);
        EXPECT_EQ (v.pedalKnapp.getButtonText(), utf8 (l.off));
        EXPECT_FALSE (v.pedalKnapp.getAccessibilityHandler()->getCurrentState().isChecked());
        // The processor outlives the editor of this round. The pedal was just switched off and has
        // to be on again for the next language's first checks.
        processor.setMidiSettings ({});
    }
}

TEST_F (MidiSetup, ALanguageSwitchBuildsAnOpenViewAgainInTheNewLanguage)
{
    processor.setMidiSettings ({ 0, true, 2, 0 });
    // Uses the view only within this line, since the switch below replaces it; afterwards it is
    // read through editor->midiVy.
    EXPECT_EQ (open().bojEtikett.getText(), utf8 ("Böjomfång"));
    editor->knapp.onClick();
    pump (50);
    ASSERT_NE (editor->midiVy, nullptr);
    EXPECT_EQ (editor->midiVy->bojEtikett.getText(), "Bend range");
    EXPECT_EQ (editor->midiVy->bojBox.getText(), "off");
    EXPECT_EQ (shown(), (MidiSettings { 0, true, 2, 0 }));
    EXPECT_EQ (editor->midiKnapp.getTooltip(), "Settings: bend range, sustain pedal, channels and quality");
}

TEST_F (MidiSetup, HeaderButtonFitsBesideTheOthersAndTheViewScalesWithTheZoom)
{
    using R = juce::Rectangle<int>;
    EXPECT_EQ (editor->midiKnapp.getBounds(), R (298, 22, 36, 14));
    EXPECT_EQ (editor->midiKnapp.getButtonText(), "MIDI");
    for (auto* b : std::initializer_list<juce::Component*> { &editor->knapp, &editor->angraKnapp, &editor->gorOmKnapp, &editor->zoomKnapp })
        EXPECT_FALSE (b->getBounds().intersects (editor->midiKnapp.getBounds())) << b->getName();
    // The button ends at 298 + 36 = 334, which has to be left of where ljud begins.
    EXPECT_LT (editor->midiKnapp.getRight(), editor->panel->ljud.getX());

    for (const int procent : { 100, 150 })
    {
        editor->valjZoom (procent);
        auto& v = open();
        // The bounds are the same at every zoom, because the view is laid out in unscaled units
        // and only its transform grows, to a factor of 1.5 at 150 percent.
        EXPECT_EQ (v.getBounds(), BultaEditor::midiVyRuta()) << procent;
        EXPECT_EQ (v.getTransform(), juce::AffineTransform::scale ((float) procent / 100.0f)) << procent;
        EXPECT_TRUE (R (0, 0, 980, 460).contains (v.getBounds()));
        // The button's lower edge is at 22 + 14 = 36, so the view has to start at 37 or further
        // down.
        EXPECT_GT (v.getY(), editor->midiKnapp.getBottom()) << "below the header's buttons";
        editor->stangMidi();
    }
}

TEST_F (MidiSetup, EveryItemFitsItsBoxUnsqueezedInBothLanguages)
{
    for (const bool inEnglish : { false, true })
    {
        const guitest::Language language (inEnglish);
        editor = std::make_unique<BultaEditor> (processor);
        auto& v = open();
        for (auto* box : { &v.bojBox, &v.basBox, &v.kickBox, &v.kvalitetBox })
        {
            // The box shows its text in a label of its own.
            const juce::Label* shows = nullptr;
            for (auto* child : box->getChildren())
                if (auto* l = dynamic_cast<juce::Label*> (child))
                    shows = l;
            ASSERT_NE (shows, nullptr);
            // The width left for text once the label's border is taken off. A label may squeeze
            // text that is too long, so the widths are measured instead of judged by what it
            // draws.
            const auto room = (float) shows->getBorderSize().subtractedFrom (shows->getLocalBounds()).getWidth();
            for (int i = 0; i < box->getNumItems(); ++i)
            {
                const auto text = box->getItemText (i);
                EXPECT_LE (juce::GlyphArrangement::getStringWidth (shows->getFont(), text), room)
                    << text << " in " << box->getTitle();
            }
        }
    }
}

namespace
{
// A press and release of the left button at a point of the editor, through
// its window as the mouse would deliver it.
void click (BultaEditor& e, juce::Point<int> at)
{
    // There is a peer only after showOnDesktop(). A failed ASSERT leaves just this helper, and the
    // calling test goes on.
    auto* peer = e.getPeer();
    ASSERT_NE (peer, nullptr);
    // The peer takes window coordinates, while callers give unscaled editor points: at a zoom of
    // 1.5 the point (200, 12) becomes (300, 18).
    const auto pos = (at.toFloat() * e.zoom());
    const auto t = juce::Time::currentTimeMillis();
    const auto mouse = juce::MouseInputSource::InputSourceType::mouse;
    // JUCE tells press from release by the button modifiers: this event has the left button down,
    // and the next, 10 ms later, has none and so counts as the release.
    peer->handleMouseEvent (mouse, pos, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                            juce::MouseInputSource::defaultPressure, 0.0f, t);
    peer->handleMouseEvent (mouse, pos, juce::ModifierKeys(), juce::MouseInputSource::defaultPressure, 0.0f, t + 10);
    pump (kLevererat);
}
} // namespace

TEST_F (MidiSetup, TheButtonEscapeAndAPressOnThePanelCloseIt)
{
    showOnDesktop();
    const auto knappen = editor->midiKnapp.getBounds().getCentre();
    click (*editor, knappen);
    ASSERT_NE (editor->midiVy, nullptr) << "the button opens it";

    click (*editor, BultaEditor::midiVyRuta().getTopLeft() + juce::Point<int> (200, 12)); // beside its heading
    EXPECT_NE (editor->midiVy, nullptr) << "a press inside keeps it open";
    click (*editor, knappen);
    EXPECT_EQ (editor->midiVy, nullptr) << "the button closes it";

    // Delivered to whichever component holds the focus, which depends on the
    // window manager; from the view's controls it rises to the editor.
    editor->oppnaMidi();
    editor->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_EQ (editor->midiVy, nullptr) << "Escape closes it";

    // Each way of closing needs the view open again first, or its check would pass without testing
    // anything.
    editor->oppnaMidi();
    click (*editor, editor->panel->cutoff->slider.getBounds().getCentre());
    EXPECT_EQ (editor->midiVy, nullptr) << "a press on a knob closes it";

    editor->oppnaMidi();
    // This point falls inside ljud, which spans 540 to 964 across and 15 to 43 down, but left of
    // its box, which begins at 540 + 150 = 690.
    click (*editor, { 600, 30 });
    EXPECT_EQ (editor->midiVy, nullptr) << "a press on the header closes it";
}

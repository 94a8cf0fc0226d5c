// The editor shell: opening in the stored language, switching language by
// rebuilding the panel, and closing while a rebuild is pending.
#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"
#include "sprak/Ordlista.h"
#include "tests/editor/GuiTest.h"

using guitest::pump;

namespace
{
// Counts the panels that the editor builds: every panel added as a child is
// new, even when it reuses an old panel's address.
struct PanelCounter : juce::ComponentListener
{
    // The counter holds a reference to the editor and must be destroyed before it, so tests
    // declare it after the editor.
    explicit PanelCounter (juce::Component& e) : editor (e) { editor.addComponentListener (this); }
    ~PanelCounter() override { editor.removeComponentListener (this); }

    // Removing a child, or adding one that is no panel, also calls this, so the whole list is
    // scanned and the mark keeps a panel from being counted twice. The mark is stored in the panel
    // itself and goes away with it.
    void componentChildrenChanged (juce::Component&) override
    {
        for (auto* c : editor.getChildren())
            if (auto* p = dynamic_cast<BultaPanel*> (c); p != nullptr && ! p->getProperties().contains ("counted"))
            {
                p->getProperties().set ("counted", true);
                ++built;
            }
    }

    juce::Component& editor;
    int built = 0;
};

struct Editor : guitest::SettingsFolder
{
    BultaProcessor processor;

    // The editor refers to the fixture's processor, which outlives it because editors are locals
    // of the tests. Environment and stored choice must be set up before this call.
    std::unique_ptr<BultaEditor> open() { return std::make_unique<BultaEditor> (processor); }
};
} // namespace

TEST_F (Editor, OpensInTheStoredLanguageAtItsDefaultSize)
{
    storeChoice ("en");
    // A Swedish computer, so English can come from the stored choice alone.
    env.set ("LANG", "sv_SE.UTF-8");
    auto editor = open();

    EXPECT_TRUE (sprak::engelska());
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 980, 460));
    EXPECT_TRUE (editor->isResizable()) << "by zoom, keeping the aspect ratio";
    ASSERT_NE (editor->panel, nullptr);
    EXPECT_EQ (editor->panel->getBounds(), editor->getLocalBounds());
    EXPECT_EQ (editor->panel->kicknote->label.getText(), "KICK NOTE");
    EXPECT_EQ (editor->knapp.getBounds(), juce::Rectangle<int> (142, 22, 38, 14));
    EXPECT_EQ (editor->knapp.aktiv, BultaColours::amber);
}

TEST_F (Editor, ButtonLiesInFrontAndTooltipsAreShownInThePalette)
{
    auto editor = open();
    const auto& children = editor->getChildren();
    // JUCE draws children in list order and offers the mouse to the last one first, so a higher
    // index means in front.
    EXPECT_GT (children.indexOf (&editor->knapp), children.indexOf (editor->panel.get()));

    const auto tips = std::find_if (children.begin(), children.end(),
                                    [] (auto* c) { return dynamic_cast<juce::TooltipWindow*> (c) != nullptr; });
    ASSERT_NE (tips, children.end());
    EXPECT_EQ ((*tips)->findColour (juce::TooltipWindow::backgroundColourId), BultaColours::panel);
    EXPECT_EQ ((*tips)->findColour (juce::TooltipWindow::textColourId), BultaColours::led);
}

TEST_F (Editor, EachPostedSwitchRebuildsThePanelOnce)
{
    env.set ("LANG", "sv_SE.UTF-8");
    auto editor = open();
    // The program and its cutoff have to survive the rebuild. Program 3 has ID 4 in the preset
    // box, since JUCE reserves ID 0 for no selection.
    processor.setCurrentProgram (3);
    pump (60);
    const auto cutoff = editor->panel->cutoff->slider.getValue();

    PanelCounter counter (*editor);
    // Calling onClick directly runs the switch before it returns, while the posted rebuild waits
    // for the next pump. Between the two the language is already English but the old panel still
    // shows Swedish.
    editor->knapp.onClick();
    EXPECT_TRUE (sprak::engelska());
    EXPECT_EQ (storedChoice(), "en");
    EXPECT_EQ (counter.built, 0) << "not rebuilt inside the click";
    EXPECT_EQ (editor->panel->kicknote->label.getText(), "KICK-NOT");

    pump (50);
    EXPECT_EQ (counter.built, 1);
    EXPECT_EQ (editor->panel->kicknote->label.getText(), "KICK NOTE");
    EXPECT_EQ (editor->panel->cutoff->slider.getValue(), cutoff);
    EXPECT_EQ (editor->panel->presetBox.getSelectedId(), 4);
    EXPECT_EQ (editor->panel->getBounds(), editor->getLocalBounds());

    // Two quick clicks: two rebuilds, both in the language active when they
    // run, which is English again.
    editor->knapp.onClick();
    editor->knapp.onClick();
    pump (50);
    // The counter runs on from the first switch: one panel from then and two from these clicks.
    EXPECT_EQ (counter.built, 3);
    EXPECT_TRUE (sprak::engelska());
    EXPECT_EQ (storedChoice(), "en");
    EXPECT_EQ (editor->panel->kicknote->label.getText(), "KICK NOTE");

    // A child added later lies in front of the older ones by default, so a rebuilt panel could
    // cover the button; the order is therefore checked again.
    const auto& children = editor->getChildren();
    EXPECT_GT (children.indexOf (&editor->knapp), children.indexOf (editor->panel.get()));
}

TEST_F (Editor, ClosingBeforeThePostedRebuildIsHarmless)
{
    auto editor = open();
    const bool before = sprak::engelska();
    editor->knapp.onClick();
    // The rebuild is still in the message queue when the editor is destroyed. The pump then
    // delivers it, and it must find out that its editor is gone.
    editor.reset();
    pump (50);
    EXPECT_NE (sprak::engelska(), before);

    auto reopened = open();
    EXPECT_EQ (sprak::engelska(), ! before) << "the choice was stored";
}

namespace
{
// What an open editor shows of the language: texts its components hold, a
// text drawn at paint time, and the header's own tooltip.
struct Shown
{
    juce::String kicknote, tightTip, material, undoTip;
    bool englishButton;
};

// The material text comes from the slider's conversion function, called here with 1.0, and the
// last field from the process-wide language, so that one is the same for every editor. The values
// must stand in the order of the fields in Shown.
Shown shown (BultaEditor& e)
{
    auto& p = *e.panel;
    return { p.kicknote->label.getText(), p.tight->slider.getTooltip(), p.material->slider.getTextFromValue (1.0),
             e.angraKnapp.getTooltip(), sprak::engelska() };
}

const Shown kSwedish { "KICK-NOT", sprak::utf8 ("Renare och tightare: tämjer snap, fläsk, klick, resonans och svans"),
                       "Luft", sprak::utf8 ("Ångra"), false };
const Shown kEnglish { "KICK NOTE", "Cleaner and tighter: tames snap, meat, click, resonance and tail", "Air", "Undo",
                       true };

// Uses EXPECT throughout, so one call reports every text that differs, and `which` names the
// editor in the message.
void expectShows (BultaEditor& e, const Shown& s, const char* which)
{
    const auto now = shown (e);
    EXPECT_EQ (now.kicknote, s.kicknote) << which;
    EXPECT_EQ (now.tightTip, s.tightTip) << which;
    EXPECT_EQ (now.material, s.material) << which;
    EXPECT_EQ (now.undoTip, s.undoTip) << which;
    EXPECT_EQ (now.englishButton, s.englishButton) << which;
}
} // namespace

TEST_F (Editor, EveryOpenEditorFollowsASwitchAndALaterOneStartsInIt)
{
    env.set ("LANG", "sv_SE.UTF-8");
    // Two processors stand for two plug-in instances in one host process.
    BultaProcessor second;
    auto a = open();
    auto b = std::make_unique<BultaEditor> (second);
    expectShows (*a, kSwedish, "a");
    expectShows (*b, kSwedish, "b");

    a->knapp.onClick();
    pump (50);
    expectShows (*a, kEnglish, "a");
    expectShows (*b, kEnglish, "b, whose button was not clicked");

    // There is no pump before the check, so c must be English as built and not through a later
    // rebuild.
    auto c = std::make_unique<BultaEditor> (second);
    expectShows (*c, kEnglish, "c, opened later");

    b->knapp.onClick();
    pump (50);
    for (auto* e : { a.get(), b.get(), c.get() })
        expectShows (*e, kSwedish, "after switching back");
}

TEST_F (Editor, AChoiceSeenByALaterEditorReachesTheOpenOnes)
{
    env.set ("LANG", "sv_SE.UTF-8");
    auto a = open();
    expectShows (*a, kSwedish, "a");

    // Writing the file leaves the language in memory alone, so the process is still Swedish until
    // opening b loads the stored choice.
    storeChoice ("en"); // another process switched
    auto b = open();
    pump (50);
    expectShows (*b, kEnglish, "b");
    expectShows (*a, kEnglish, "a");
}

TEST_F (Editor, AChoiceThatCouldNotBeStoredHoldsForLaterEditors)
{
    env.set ("LANG", "sv_SE.UTF-8");
    // The file exists but is not XML, so the switch to English cannot be stored. The process
    // remembers that, and later loads keep the language in use instead of reading the file.
    store ("not a settings file");
    auto a = open();
    a->knapp.onClick();
    pump (50);
    EXPECT_EQ (settingsFile().loadFileAsString(), "not a settings file");

    auto b = open();
    pump (50);
    expectShows (*b, kEnglish, "b");
    expectShows (*a, kEnglish, "a");
}

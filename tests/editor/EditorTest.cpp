// The editor shell: opening in the stored language, switching language by
// rebuilding the panel, and closing while a rebuild is pending.
#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"
#include "tests/editor/GuiTest.h"

using guitest::pump;

namespace
{
// Counts the panels that the editor builds: every panel added as a child is
// new, even when it reuses an old panel's address.
struct PanelCounter : juce::ComponentListener
{
    explicit PanelCounter (juce::Component& e) : editor (e) { editor.addComponentListener (this); }
    ~PanelCounter() override { editor.removeComponentListener (this); }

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

    std::unique_ptr<BultaEditor> open() { return std::make_unique<BultaEditor> (processor); }
};
} // namespace

TEST_F (Editor, OpensInTheStoredLanguageAtItsFixedSize)
{
    storeChoice ("en");
    env.set ("LANG", "sv_SE.UTF-8");
    auto editor = open();

    EXPECT_TRUE (sprak::engelska());
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 980, 460));
    EXPECT_FALSE (editor->isResizable());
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
    processor.setCurrentProgram (3);
    pump (60);
    const auto cutoff = editor->panel->cutoff->slider.getValue();

    PanelCounter counter (*editor);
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
    EXPECT_EQ (counter.built, 3);
    EXPECT_TRUE (sprak::engelska());
    EXPECT_EQ (storedChoice(), "en");
    EXPECT_EQ (editor->panel->kicknote->label.getText(), "KICK NOTE");

    const auto& children = editor->getChildren();
    EXPECT_GT (children.indexOf (&editor->knapp), children.indexOf (editor->panel.get()));
}

TEST_F (Editor, ClosingBeforeThePostedRebuildIsHarmless)
{
    auto editor = open();
    const bool before = sprak::engelska();
    editor->knapp.onClick();
    editor.reset();
    pump (50);
    EXPECT_NE (sprak::engelska(), before);

    auto reopened = open();
    EXPECT_EQ (sprak::engelska(), ! before) << "the choice was stored";
}

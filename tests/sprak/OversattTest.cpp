// Translating a freshly built panel, and the language button's face.
#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"
#include "sprak/Knapp.h"
#include "sprak/Ordlista.h"
#include "sprak/Oversatt.h"
#include "tests/editor/GuiTest.h"

using guitest::Language;
using guitest::near;
using sprak::utf8;

namespace
{
// Counts every change that would reach a listener or an attachment.
struct Listeners : juce::Label::Listener, juce::ComboBox::Listener
{
    void labelTextChanged (juce::Label*) override { ++calls; }
    void comboBoxChanged (juce::ComboBox*) override { ++calls; }
    // One count for labels and boxes together, since the test only asks whether it is still 0.
    int calls = 0;
};

struct BuiltPanel : ::testing::Test
{
    BultaProcessor processor;
    // Built from processor, so it must be declared after it; members are destroyed in reverse
    // order, which takes the panel down first.
    BultaPanel panel { processor };
    Listeners listeners;

    // Runs once the panel is complete, so the texts set while building it are not counted.
    void SetUp() override
    {
        panel.kicknote->label.addListener (&listeners);
        panel.duckSrcBox.addListener (&listeners);
        panel.presetBox.addListener (&listeners);
    }
};
} // namespace

TEST_F (BuiltPanel, EnglishTranslatesHeldTextsQuietly)
{
    // Switched on after the fixture built the panel, so the components already hold their Swedish
    // texts and the call below has to replace them.
    const Language english (true);
    const auto ducksrcBefore = processor.apvts.getRawParameterValue ("ducksrc")->load();

    sprak::oversattAllt (panel);

    EXPECT_EQ (panel.kicknote->label.getText(), "KICK NOTE");
    EXPECT_EQ (panel.flask->label.getText(), "MEAT");
    EXPECT_EQ (panel.cutoff->label.getText(), "CUTOFF");

    // Asserted because the following lines index both items.
    ASSERT_EQ (panel.duckSrcBox.getNumItems(), 2);
    EXPECT_EQ (panel.duckSrcBox.getItemId (0), 1);
    EXPECT_EQ (panel.duckSrcBox.getItemText (0), "DUCK: KICK NOTE / SIDECHAIN");
    EXPECT_EQ (panel.duckSrcBox.getItemId (1), 2);
    EXPECT_EQ (panel.duckSrcBox.getItemText (1), "DUCK: EVERY BEAT + KICK");
    // The selection survives the new texts. ID 2 is choice 1, the default of ducksrc, because JUCE
    // keeps ID 0 for nothing selected.
    EXPECT_EQ (panel.duckSrcBox.getSelectedId(), 2);
    EXPECT_EQ (panel.duckSrcBox.getText(), "DUCK: EVERY BEAT + KICK");
    EXPECT_EQ (panel.presetBox.getSelectedId(), 1);
    // Preset names stay Swedish in the English panel.
    EXPECT_EQ (panel.presetBox.getText(), utf8 ("Träkällare 45"));

    EXPECT_EQ (panel.diceKropp.getTooltip(), "Randomize the section");
    // The tooltip is translated, but the button's own text is not touched.
    EXPECT_EQ (panel.diceKropp.getButtonText(), "dice");
    EXPECT_EQ (panel.tight->slider.getTooltip(),
               "Cleaner and tighter: tames snap, meat, click, resonance and tail");
    EXPECT_TRUE (panel.duckSrcBox.getTooltip().startsWith ("What pushes the bass aside."));

    // Texts must be replaced without notification. A box change that reached the attachment could
    // write to ducksrc, which the next line rules out as well.
    EXPECT_EQ (listeners.calls, 0);
    EXPECT_EQ (processor.apvts.getRawParameterValue ("ducksrc")->load(), ducksrcBefore);
}

TEST_F (BuiltPanel, SwedishLeavesEverythingAsBuilt)
{
    const Language swedish (false);
    sprak::oversattAllt (panel);

    EXPECT_EQ (panel.kicknote->label.getText(), "KICK-NOT");
    EXPECT_EQ (panel.flask->label.getText(), utf8 ("FLÄSK"));
    EXPECT_EQ (panel.duckSrcBox.getText(), "DUCK: VARJE TAKTSLAG + KICK");
    EXPECT_EQ (panel.diceSub.getTooltip(), "Slumpa sektionen");
}

TEST (Retranslation, ReachesComponentsAtAnyDepth)
{
    const Language english (true);
    juce::Component top, middle, inner;
    juce::Label deep, shallow;
    deep.setText ("KROPP", juce::dontSendNotification);
    shallow.setText ("UT", juce::dontSendNotification);
    // addChildComponent leaves a child hidden, so this also requires the walk to reach components
    // that are not showing. deep ends up three levels below top.
    inner.addChildComponent (deep);
    middle.addChildComponent (inner);
    top.addChildComponent (middle);
    top.addChildComponent (shallow);

    sprak::oversattAllt (top);

    EXPECT_EQ (deep.getText(), "BODY");
    EXPECT_EQ (shallow.getText(), "OUT");
}

namespace
{
// Whether the area holds a mostly opaque pixel of the colour: letters are
// antialiased, so only their cores carry the colour at full strength.
bool shows (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
{
    // The right and bottom edges are exclusive: an area at 2 with width 16 covers x from 2 to 17.
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = image.getPixelAt (x, y);
            // The pixel takes on the colour's alpha before the comparison, so only red, green and
            // blue decide once it is at least half opaque.
            if (p.getAlpha() >= 0x80 && near (p.withAlpha (colour.getAlpha()), colour, 30))
                return true;
        }
    return false;
}
} // namespace

TEST (LanguageButton, ShowsTheActiveLanguageAndTheHover)
{
    sprak::Knapp knapp;
    knapp.setSize (38, 14);
    // The two halves cover x 2 to 17 and 20 to 35, clear of column 0, where the border is sampled.
    const juce::Rectangle<int> sv (2, 2, 16, 10), en (20, 2, 16, 10);

    for (const bool english : { false, true })
    {
        const Language language (english);
        const auto image = guitest::render (knapp);
        // The active colour must be in one half and absent from the other, so drawing both halves
        // as active fails too.
        EXPECT_EQ (shows (image, en, knapp.aktiv), english);
        EXPECT_EQ (shows (image, sv, knapp.aktiv), ! english);
        EXPECT_EQ (shows (image, en, knapp.passiv), ! english);
        EXPECT_TRUE (near (image.getPixelAt (0, 7), knapp.ram));
    }

    knapp.setState (juce::Button::buttonOver);
    // Under the mouse the border changes from ram to the active colour at alpha 0xb2, which is 178
    // of 255 or about 70 percent.
    EXPECT_TRUE (near (guitest::render (knapp).getPixelAt (0, 7), knapp.aktiv.withAlpha ((juce::uint8) 0xb2)));
    knapp.setState (juce::Button::buttonDown);
    // Pressing keeps the hover look, so the border does not flicker during a click.
    EXPECT_TRUE (near (guitest::render (knapp).getPixelAt (0, 7), knapp.aktiv.withAlpha ((juce::uint8) 0xb2)));
}

// Zoom: the whole panel scales as one picture, stays sharp, multiplies with
// the host's scale, keeps its aspect ratio at the corner, and the choice is
// remembered per user beside the language.
#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"
#include "sprak/Oversatt.h"
#include "tests/editor/GuiTest.h"

using guitest::pump;

namespace
{
// Fixture shared by the zoom tests. Each test opens editors on the one processor, closes them and
// opens new ones, so a zoom can pass from one editor to the next only through the settings file.
struct Zoom : guitest::SettingsFolder
{
    BultaProcessor processor;

    std::unique_ptr<BultaEditor> open() { return std::make_unique<BultaEditor> (processor); }

    juce::String stored (const char* key)
    {
        // A new PropertiesFile is built for each call, so the value comes from disk and not from
        // an editor's memory. The fallback "<absent>" tells a missing key from one stored as
        // empty.
        juce::PropertiesFile file (settingsFile(), sprak::installningar());
        return file.getValue (key, "<absent>");
    }

    // Pixels of two images of the same size that differ in any channel by
    // more than the tolerance, inside an area.
    static int differing (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area, int tolerance = 0)
    {
        // Keep the area inside both images: getPixelAt gives transparent black outside an image,
        // so pixels beyond both would count as equal.
        int n = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (! guitest::near (a.getPixelAt (x, y), b.getPixelAt (x, y), tolerance))
                    ++n;
        return n;
    }
};
} // namespace

TEST_F (Zoom, EveryStepScalesTheWholePanelAndIsRememberedPerUser)
{
    storeChoice ("en");
    for (const auto procent : BultaEditor::kZoomsteg)
    {
        {
            // The inner scope closes this editor before the file is read, and the one opened below
            // has to find its zoom there.
            auto editor = open();
            editor->valjZoom (procent);
        }
        EXPECT_EQ (stored ("zoom"), juce::String (procent));
        EXPECT_EQ (stored ("sprak"), "en") << "the language's key stays as it was";

        auto editor = open();
        const auto z = (float) procent / 100.0f;
        // Integer arithmetic is exact for these steps: 125 % gives 980 * 125 / 100 = 1225 and 460
        // * 125 / 100 = 575.
        EXPECT_EQ (editor->getWidth(), 980 * procent / 100);
        EXPECT_EQ (editor->getHeight(), 460 * procent / 100);
        EXPECT_FLOAT_EQ (editor->zoom(), z);

        // A transform of the same 980 x 460 layout, not a new layout.
        EXPECT_EQ (editor->panel->getBounds(), juce::Rectangle<int> (0, 0, 980, 460));
        // The slider keeps its unscaled place at every step; a layout redone for the new size
        // would move it.
        EXPECT_EQ (editor->panel->cutoff->slider.getBounds(), juce::Rectangle<int> (640, 114, 100, 133));
        for (juce::Component* c : { (juce::Component*) editor->panel.get(), (juce::Component*) &editor->knapp,
                                    (juce::Component*) &editor->angraKnapp, (juce::Component*) &editor->zoomKnapp,
                                    (juce::Component*) &editor->midiKnapp })
            EXPECT_EQ (c->getTransform(), juce::AffineTransform::scale (z)) << procent;
        EXPECT_EQ (editor->zoomKnapp.getButtonText(), juce::String (procent) + " %");
    }
}

TEST_F (Zoom, AMissingOrStrangeStoredZoomMeansHundred)
{
    // Covers text, numbers beyond either end of the steps (300, 50), a negative and a fraction.
    // None is rounded or clamped to a step, so 300 opens at 100 % and not at 200 %.
    for (const juce::String value : { "", "abc", "300", "50", "-125", "12.5" })
    {
        store ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"zoom\" val=\"" + value
               + "\"/>\n</PROPERTIES>\n");
        auto editor = open();
        EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 980, 460)) << value;
    }
    settingsFile().deleteFile();
    EXPECT_EQ (open()->getBounds(), juce::Rectangle<int> (0, 0, 980, 460));
}

TEST_F (Zoom, MenuOffersTheStepsWithThePresentOneTicked)
{
    const guitest::Language english (true);
    auto editor = open();
    editor->valjZoom (150);

    std::vector<int> ids;
    juce::String header;
    // Kept in a local because the iterator walks the menu's own items, which must outlive the
    // loop.
    const auto menu = editor->zoomMeny();
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSectionHeader)
            header = item.text;
        else
        {
            // The item id is the percentage itself, so id 150 must carry the text "150 %" and,
            // after the choice above, the only tick.
            ids.push_back (item.itemID);
            EXPECT_EQ (item.isTicked, item.itemID == 150) << item.itemID;
            EXPECT_EQ (item.text, juce::String (item.itemID) + " %");
        }
    }
    EXPECT_EQ (ids, (std::vector<int> { 75, 100, 125, 150, 200 }));
    EXPECT_EQ (header, "Size");
}

TEST_F (Zoom, CornerKeepsTheAspectRatioWithinTheStepsAndIsStoredOnceItRests)
{
    auto editor = open();
    ASSERT_TRUE (editor->isResizable());
    auto* constrainer = editor->getConstrainer();
    ASSERT_NE (constrainer, nullptr);

    struct Drag
    {
        juce::Rectangle<int> asked;
        int width, height;
    };
    // The first drag widens the editor by a quarter and leaves the height, which must follow: 1225
    // * 460 / 980 = 575. The other two go past the ends and stop at 75 % (735 x 345) and 200 %
    // (1960 x 920).
    const Drag drags[] {
        { { 0, 0, 1225, 460 }, 1225, 575 },
        { { 0, 0, 400, 200 }, 735, 345 },
        { { 0, 0, 4000, 2000 }, 1960, 920 },
    };
    for (const auto& d : drags)
    {
        // The flags stand for the top, left, bottom and right edges, so this is a drag of the
        // bottom right corner. It goes through the constrainer, which applies the limits and the
        // ratio.
        constrainer->setBoundsForComponent (editor.get(), d.asked, false, false, true, true);
        EXPECT_EQ (editor->getWidth(), d.width);
        EXPECT_EQ (editor->getHeight(), d.height);
    }
    // Closing must write the waiting zoom at once. The last drag ended at 1960 wide, hence 200.
    editor.reset(); // closed before the drag rested
    EXPECT_EQ (stored ("zoom"), "200");

    editor = open();
    EXPECT_EQ (editor->getWidth(), 1960);
    editor->getConstrainer()->setBoundsForComponent (editor.get(), { 0, 0, 1225, 575 }, false, false, true, true);
    EXPECT_EQ (stored ("zoom"), "200") << "not while the corner moves";
    // Runs the message loop past the saving delay, with 300 ms to spare, so that the delayed write
    // can happen.
    pump (BultaEditor::kZoomSparasEfterMs + 300);
    EXPECT_EQ (stored ("zoom"), "125");
}

TEST_F (Zoom, HostScaleMultipliesWithTheZoom)
{
    auto editor = open();
    editor->valjZoom (150);
    editor->setScaleFactor (2.0f);

    // getLocalPoint applies the panel's transform (the zoom) but not the editor's own, which holds
    // the host's scale. That one is applied by hand on the next line, giving 980 * 1.5 * 2 = 2940.
    auto corner = editor->getLocalPoint (editor->panel.get(), juce::Point<float> (980.0f, 460.0f));
    editor->getTransform().transformPoint (corner.x, corner.y);
    EXPECT_FLOAT_EQ (corner.x, 980.0f * 1.5f * 2.0f);
    EXPECT_FLOAT_EQ (corner.y, 460.0f * 1.5f * 2.0f);
}

TEST_F (Zoom, HundredPercentIsThePanelsOwnPictureOutsideTheNewButtons)
{
    auto editor = open();
    BultaPanel bare (processor);
    sprak::oversattAllt (bare);
    bare.setBounds (0, 0, 980, 460);
    pump (80);
    const auto withEditor = guitest::render (*editor);
    const auto alone = guitest::render (bare);

    // Copies, since a juce::Image is a handle to shared pixels: blacking out the buttons directly
    // would also change the picture of the bare panel that is read again below.
    juce::Image masked = withEditor.createCopy(), maskedAlone = alone.createCopy();
    for (auto* img : { &masked, &maskedAlone })
    {
        juce::Graphics g (*img);
        g.setColour (juce::Colours::black);
        for (auto* b : std::initializer_list<juce::Component*> { &editor->knapp, &editor->angraKnapp, &editor->gorOmKnapp,
                                                                 &editor->zoomKnapp, &editor->midiKnapp })
            g.fillRect (b->getBounds());
    }
    // Tolerance 0: outside the masked buttons each pixel must be identical.
    EXPECT_EQ (differing (masked, maskedAlone, { 0, 0, 980, 460 }), 0);

    // The new buttons lie where the panel draws nothing but its header.
    for (auto* b : std::initializer_list<juce::Component*> { &editor->angraKnapp, &editor->gorOmKnapp, &editor->zoomKnapp,
                                                             &editor->midiKnapp })
        for (int y = b->getY(); y < b->getBottom(); ++y)
            for (int x = b->getX(); x < b->getRight(); ++x)
                ASSERT_EQ (alone.getPixelAt (x, y), BultaColours::panel) << x << ", " << y;
}

TEST_F (Zoom, ScaledPanelIsRedrawnSharpNotAnEnlargedBitmap)
{
    auto editor = open();
    editor->valjZoom (200);
    const auto zoomed = guitest::render (*editor);

    // The same panel painted straight at twice the scale, and the 100 %
    // picture enlarged as a bitmap.
    BultaPanel bare (processor);
    sprak::oversattAllt (bare);
    bare.setBounds (0, 0, 980, 460);
    juce::Image vector (juce::Image::ARGB, 1960, 920, true);
    {
        juce::Graphics g (vector);
        // Set before painting, so shapes and text are drawn at the doubled size instead of being
        // enlarged afterwards.
        g.addTransform (juce::AffineTransform::scale (2.0f));
        bare.paintEntireComponent (g, true);
    }
    const auto bitmap = guitest::render (bare).rescaled (1960, 920, juce::Graphics::highResamplingQuality);

    // The SUB section with its heading, knobs and value texts.
    const juce::Rectangle<int> area (40, 150, 600, 340);
    EXPECT_EQ (differing (zoomed, vector, area, 2), 0);
    // The counterpart of the check above: if the enlarged bitmap also matched, the area would
    // prove nothing about sharpness. More than 500 of its 204000 pixels must differ clearly.
    EXPECT_GT (differing (zoomed, bitmap, area, 24), 500);
}

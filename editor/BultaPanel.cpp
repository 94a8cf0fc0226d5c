/*
 * Builds, lays out and paints the synth's editor surface and keeps it in step with the processor.
 * The constructor creates the knobs, binds them to processor parameters and finishes with
 * setSize(), which runs resized(); that fills the section rectangles which paint() later frames.
 * From then on a timer polls the processor's levels for the meters. User edits reach the
 * parameters through the attachments or the dice buttons, each wrapped in an Inspelning that is
 * closed with klar().
 */
#include "editor/BultaPanel.h"

#include "editor/BultaColours.h"
#include "editor/Inspelning.h"
#include "processor/PluginProcessor.h"
#include "sprak/Ordlista.h"

namespace ids = bulta::ids;
using sprak::tr;
using sprak::utf8;

namespace
{
constexpr int kHeaderHojd = 58;
constexpr int kMellanrum = 12;
constexpr int kEtikettHojd = 18;

// Cuts the knobs' cells out of a section and puts each label over its slider.
void laggUtKnappar (juce::Rectangle<int> omrade, std::initializer_list<Knob*> rad)
{
    // The 22 pixels trimmed from the top leave room for the section heading that paint() draws.
    auto inre = omrade.withTrimmedLeft (8).withTrimmedRight (8).withTrimmedTop (22).withTrimmedBottom (6);
    // The list must not be empty, as its size is the divisor. Integer division leaves any
    // remainder unused at the right: a 330 wide section gives 314 / 4 = 78 per cell, with 2 pixels
    // over.
    const auto cw = inre.getWidth() / (int) rad.size();
    for (auto* k : rad)
    {
        auto cell = inre.removeFromLeft (cw).withTrimmedLeft (2).withTrimmedRight (2);
        k->label.setBounds (cell.removeFromTop (kEtikettHojd));
        k->slider.setBounds (cell);
    }
}

// Takes the area as given, so the caller trims away heading and margins first.
void laggUtEnKnapp (Knob& k, juce::Rectangle<int> omrade)
{
    k.label.setBounds (omrade.removeFromTop (kEtikettHojd));
    k.slider.setBounds (omrade);
}

juce::Rectangle<int> diceBounds (juce::Rectangle<int> sektion)
{
    return { sektion.getRight() - 32, sektion.getY() + 4, 24, 24 };
}
} // namespace

// Every knob has to exist before setSize() at the end, because resized() dereferences the knob
// pointers without checking them.
BultaPanel::BultaPanel (BultaProcessor& p) : processor (p)
{
    setLookAndFeel (&lnf);

    octave = addKnob (ids::octave, "OCTAVE", false);
    wave = addKnob (ids::wave, "WAVE", false);
    flask = addKnob (ids::flask, tr (utf8 ("FLÄSK")), false);
    decay = addKnob (ids::decay, "DECAY", false);
    material = addKnob (ids::material, "MATERIAL", false);
    click = addKnob (ids::click, "CLICK", false);
    snap = addKnob (ids::snap, "SNAP", false);
    cutoff = addKnob (ids::cutoff, "CUTOFF", false);
    qbite = addKnob (ids::qbite, "Q-BITE", false);
    duck = addKnob (ids::duck, "DUCK", false);
    kicknote = addKnob (ids::kicknote, "KICK-NOT", false);
    stress = addKnob (ids::stress, "STRESS", true);
    output = addKnob (ids::output, "OUTPUT", false);
    tight = addKnob (ids::tight, "TIGHT", false);

    // Material names are looked up each time the value box is redrawn, so the
    // box follows the active language; typed names in either language are read
    // by the parameter itself.
    if (auto visa = material->slider.textFromValueFunction)
    {
        material->slider.textFromValueFunction = [visa] (double v) { return tr (visa (v)); };
        material->slider.updateText();
    }

    tight->slider.setTooltip (tr (utf8 ("Renare och tightare: tämjer snap, fläsk, klick, resonans och svans")));

    // Item ids start at 1 because a ComboBox uses 0 for "nothing selected". The items go in before
    // the attachment is made, since the attachment selects the parameter's current choice as soon
    // as it is created.
    if (auto* val = dynamic_cast<juce::AudioParameterChoice*> (p.apvts.getParameter (ids::ducksrc)))
        duckSrcBox.addItemList (val->choices, 1);

    duckSrcBox.setTooltip (tr (utf8 ("Vad som trycker undan basen. VARJE TAKTSLAG: duckar på varje fjärdedel när "
                                     "DAW:en spelar, ingen routing behövs. Sidechain: välj KVARTS som sidechain i "
                                     "Bitwig.")));
    if (p.apvts.getParameter (ids::ducksrc) != nullptr)
        duckSrcAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (
            p.apvts, ids::ducksrc, duckSrcBox);
    addAndMakeVisible (duckSrcBox);

    diceSub.onClick = [this] { randomise ({ { ids::wave, 0.0f, 0.6f }, { ids::flask, 0.05f, 0.6f }, { ids::decay, 0.1f, 0.6f } }); };
    diceAttack.onClick = [this] { randomise ({ { ids::material, 0.0f, 1.0f }, { ids::click, 0.2f, 0.75f }, { ids::snap, 0.1f, 0.85f } }); };
    diceKropp.onClick = [this] { randomise ({ { ids::cutoff, 0.15f, 0.6f }, { ids::qbite, 0.1f, 0.85f } }); };
    diceSamspel.onClick = [this] { randomise ({ { ids::duck, 0.35f, 0.9f } }); };
    for (auto* d : { &diceSub, &diceAttack, &diceKropp, &diceSamspel })
        addAndMakeVisible (*d);

    addAndMakeVisible (ljud);
    addAndMakeVisible (subMeter);
    addAndMakeVisible (duckMeter);

    // Slider value boxes and selector texts copy their colours from the look
    // and feel when they are created, before they join the panel; let them
    // take the palette now that they are children.
    sendLookAndFeelChange();

    setSize (980, 460);
    // 33 ms gives about 30 meter updates a second.
    startTimer (33);
}

BultaPanel::~BultaPanel()
{
    stopTimer();
    // A knob dragged while the panel goes would report the drag's end after
    // the recording has been destroyed.
    for (auto& k : knobs)
        k->slider.onDragStart = k->slider.onDragEnd = nullptr;
    // The components must let go of lnf before it is destroyed along with the panel's members.
    setLookAndFeel (nullptr);
}

// Creates a knob, binds it if the parameter exists and hands ownership to knobs. With an unknown
// id the knob is still shown but controls nothing, and its slider.parameter is not set here.
Knob* BultaPanel::addKnob (const char* paramId, const juce::String& labelText, bool large)
{
    auto k = std::make_unique<Knob>();

    k->slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    k->slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, large ? 90 : 70, 16);
    // Pixels of drag for the full range, so the large knob moves more finely.
    k->slider.setMouseDragSensitivity (large ? 320 : 220);

    if (auto* param = processor.apvts.getParameter (paramId))
    {
        k->attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (
            processor.apvts, paramId, k->slider);
        // The default is stored normalised while the slider works in the parameter's own units,
        // hence the conversion.
        k->slider.setDoubleClickReturnValue (true, param->convertFrom0to1 (param->getDefaultValue()));
        k->slider.parameter = param;
    }

    // A drag, a typed value, a reset or a wheel run is one step of the history.
    k->slider.onDragStart = [this, s = &k->slider] { pagaende.emplace (processor, s->parameter); };
    k->slider.onDragEnd = [this] {
        // The recording is closed with klar() before reset() destroys it; a drag end without a
        // recording in progress does nothing.
        if (pagaende)
            pagaende->klar();
        pagaende.reset();
    };

    k->label.setText (labelText, juce::dontSendNotification);
    k->label.setJustificationType (juce::Justification::centred);
    k->label.setFont (juce::FontOptions (large ? 16.0f : 11.0f, juce::Font::bold));
    k->label.setColour (juce::Label::textColourId, large ? BultaColours::amber : BultaColours::text);

    addAndMakeVisible (k->slider);
    addAndMakeVisible (k->label);

    knobs.push_back (std::move (k));
    // k is empty after the move, so the pointer is read back from the vector. It stays valid when
    // the vector grows, because only the unique_ptrs move, not the knobs.
    return knobs.back().get();
}

// One recording spans the whole roll, so all parameters of a dice button are changed between its
// start and the single klar() at the end.
void BultaPanel::randomise (std::initializer_list<RandomRange> parametrar)
{
    const Inspelning steg (processor);
    for (const auto& s : parametrar)
    {
        auto* param = processor.apvts.getParameter (s.id);
        if (param == nullptr)
            continue;

        // nextFloat() is at least 0 and below 1. For fläsk, 0.05 to 0.6, a draw of 0.5 gives 0.05
        // + 0.5 * 0.55 = 0.325.
        const auto r = random.nextFloat();
        // The gesture pair tells the host where the change starts and ends, as it expects around a
        // user's edit when recording automation.
        param->beginChangeGesture();
        // These parameters span 0..1, so the plain value is also the normalised one.
        param->setValueNotifyingHost (s.lo + r * (s.hi - s.lo));
        param->endChangeGesture();
    }
    steg.klar();
}

void BultaPanel::timerCallback()
{
    // The gain of 1.6 makes the meter read full from a level of 0.625; a level of 0.5 shows as
    // 0.8.
    const auto a = juce::jlimit (0.0f, 1.0f, processor.outputLevel.load() * 1.6f);
    // Changes of 0.005 or less are skipped to save repaints. The comparison is with the last value
    // shown, so a slow drift still gets through once it adds up.
    if (std::abs (a - subMeter.level) > 0.005f)
    {
        subMeter.level = a;
        subMeter.repaint();
    }

    const auto b = processor.duckLevel.load();
    if (std::abs (b - duckMeter.level) > 0.005f)
    {
        duckMeter.level = b;
        duckMeter.repaint();
    }

    ljud.folj();
}

// The jmax, jmin and jlimit calls keep sizes from going negative when the panel is very small. At
// 980 x 460 the body is 940 x 370, split into columns of 330, 256 and 330 with gaps of 12.
void BultaPanel::resized()
{
    const auto W = getWidth();
    const auto H = getHeight();
    const auto hh = juce::jmin (H, kHeaderHojd);

    const auto ljudBredd = juce::jmin (W, 460);
    ljud.setBounds (W - ljudBredd + 20, 15, juce::jmax (ljudBredd - 36, 0), juce::jmax (hh - 30, 0));

    juce::Rectangle<int> kropp (20, hh + 16, juce::jmax (W - 40, 0), juce::jmax (H - hh - 32, 0));
    auto vanster = kropp.removeFromLeft (330);
    kropp.removeFromLeft (kMellanrum);
    auto hoger = kropp.removeFromRight (330);
    kropp.removeFromRight (kMellanrum);
    auto mitten = kropp;

    // Two equal rows with one gap between them: (370 - 12) / 2 = 179.
    const auto rh = juce::jlimit (0, vanster.getHeight(), (vanster.getHeight() - kMellanrum) / 2);
    subArea = vanster.removeFromTop (rh);
    vanster.removeFromTop (kMellanrum);
    // The lower section takes whatever remains, so an odd pixel from the halving ends up here.
    attackArea = vanster;
    kroppArea = hoger.removeFromTop (rh);
    hoger.removeFromTop (kMellanrum);
    samspelArea = hoger;

    utArea = mitten.removeFromBottom (130);
    mitten.removeFromBottom (kMellanrum);
    tryckArea = mitten;

    diceSub.setBounds (diceBounds (subArea));
    diceAttack.setBounds (diceBounds (attackArea));
    diceKropp.setBounds (diceBounds (kroppArea));
    diceSamspel.setBounds (diceBounds (samspelArea));

    laggUtKnappar (subArea, { octave, wave, flask, decay });
    laggUtKnappar (attackArea, { material, click, snap });
    laggUtKnappar (kroppArea, { cutoff, qbite, tight });
    laggUtKnappar (samspelArea, { duck, kicknote });

    // The box starts 96 pixels in, clear of the heading, and ends 40 before the right edge, which
    // leaves 8 pixels to the dice button.
    duckSrcBox.setBounds (samspelArea.getX() + 96, samspelArea.getY() + 4, samspelArea.getWidth() - 136, 22);

    laggUtEnKnapp (*stress, tryckArea.withTrimmedLeft (20).withTrimmedRight (20).withTrimmedTop (24).withTrimmedBottom (14));

    auto ut = utArea.withTrimmedLeft (10).withTrimmedRight (10).withTrimmedTop (24).withTrimmedBottom (8);
    // Slices come off the right edge in turn, so the duck meter is outermost, the sub meter beside
    // it, and the output knob gets the rest.
    duckMeter.setBounds (ut.removeFromRight (34));
    ut.removeFromRight (4);
    subMeter.setBounds (ut.removeFromRight (34));
    laggUtEnKnapp (*output, ut);
}

// Draws only the background; knobs, meters and buttons are child components that paint themselves
// on top. The section frames use the rectangles from the latest resized().
void BultaPanel::paint (juce::Graphics& g)
{
    const auto W = getWidth();
    const auto H = getHeight();
    const auto hh = juce::jmin (H, kHeaderHojd);

    g.fillAll (BultaColours::bg);
    g.setColour (BultaColours::panel);
    g.fillRect (0, 0, W, hh);
    if (W > 0)
    {
        g.setColour (BultaColours::edge);
        g.drawHorizontalLine (hh, 0.0f, (float) W);
    }

    g.setColour (BultaColours::amber);
    g.setFont (juce::FontOptions (34.0f, juce::Font::bold));
    g.drawText (tr ("BULTA"), juce::Rectangle<float> (22.0f, 0.0f, 170.0f, (float) hh),
                juce::Justification::centredLeft, true);

    const auto sektion = [&g] (juce::Rectangle<int> r, const juce::String& t) {
        const auto f = r.toFloat();
        g.setColour (BultaColours::panel);
        g.fillRoundedRectangle (f, 6.0f);
        g.setColour (BultaColours::edge);
        // The half pixel inset centres the one pixel stroke on whole pixels and keeps it inside
        // the section.
        g.drawRoundedRectangle (f.getX() + 0.5f, f.getY() + 0.5f, juce::jmax (0.0f, f.getWidth() - 1.0f),
                                juce::jmax (0.0f, f.getHeight() - 1.0f), 6.0f, 1.0f);
        g.setColour (BultaColours::amber);
        g.setFont (juce::FontOptions (11.0f, juce::Font::bold));
        // The heading is translated at each paint, so a repaint is enough to show it in another
        // language.
        g.drawText (tr (t), juce::Rectangle<float> (f.getX() + 12.0f, f.getY(), juce::jmax (0.0f, f.getWidth() - 12.0f), 24.0f),
                    juce::Justification::centredLeft, true);
    };

    sektion (subArea, "SUB");
    sektion (attackArea, "ATTACK");
    sektion (kroppArea, "KROPP");
    sektion (samspelArea, "SAMSPEL");
    sektion (tryckArea, "TRYCK");
    sektion (utArea, "UT");

    g.setColour (BultaColours::edge);
    // Each dot is 6 wide, so W - 14 leaves the same 8 pixel margin on the right as on the left; 66
    // is 8 below the 58 high header.
    for (const auto& [x, y] : { std::pair { 8, 66 }, std::pair { W - 14, 66 }, std::pair { 8, H - 14 }, std::pair { W - 14, H - 14 } })
        g.fillEllipse ((float) x, (float) y, 6.0f, 6.0f);
}

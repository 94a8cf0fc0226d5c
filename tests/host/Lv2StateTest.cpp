// States coming back through LV2 (host-stored documents, truncated or
// foreign blocks) get what VST3 restores get: a bad one changes nothing and
// crashes nothing.
#include "HostedPlugin.h"
#include "Lv2StateText.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// The byte count leaves out the terminating null, so the block holds the text's characters and
// nothing more.
juce::MemoryBlock fromText (const juce::String& text)
{
    return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
}

// Copies the leading bytes, rounding an odd size down, and leaves the source whole. It cuts both
// the Turtle document and the decoded block below.
juce::MemoryBlock firstHalf (const juce::MemoryBlock& block)
{
    return { block.getData(), block.getSize() / 2 };
}

// Puts the pending parameter changes through to the plug-in, which an LV2
// host does with the next block, and checks the audio stays finite.
void playABlock (juce::AudioPluginInstance& plugin)
{
    juce::AudioBuffer<float> buffer (2, 256);
    buffer.clear();
    juce::MidiBuffer midi;
    // The note gives the finite check a voice to look at instead of a silent buffer.
    midi.addEvent (juce::MidiMessage::noteOn (1, 40, (juce::uint8) 100), 3);
    plugin.processBlock (buffer, midi);
    // A failed ASSERT returns from this helper only; the calling test carries on.
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)));
}

// Compares as XML text what the plug-in saves. The fallback text differs from any real state, so
// losing the state shows up as a mismatch.
juce::String ownState (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock state;
    plugin.getStateInformation (state);
    const auto xml = bultahost::embeddedXml (state);
    return xml != nullptr ? xml->toString() : juce::String ("(no BULTA state in the LV2 state)");
}

TEST (Lv2States, MalformedStatesChangeNothing)
{
    juce::String error;
    auto* loaded = bultahost::load ("LV2", error);
    ASSERT_NE (loaded, nullptr) << error;
    auto& lv2 = *loaded->instance;

    lv2.prepareToPlay (48000.0, 256);
    // The parameter moves after the program is chosen, so the state to preserve is not just a
    // stored program. The block must run before the state is read, to put both changes through.
    lv2.setCurrentProgram (bultahost::programIndex (lv2, 3));
    bultahost::parameter (lv2, 7).setValueNotifyingHost (0.4f);
    playABlock (lv2);

    juce::MemoryBlock good;
    lv2.getStateInformation (good);
    // The cases below are built from this block, so an empty one ends the test here.
    const auto goodBlock = bultahost::decodeBase64 (bultahost::embeddedBlockText (good));
    ASSERT_GT (goodBlock.getSize(), 0u) << good.toString();
    const auto before = ownState (lv2);

    // Valid XML in JUCE's binary form with a familiar parameter ID, but under another root tag.
    juce::XmlElement foreign ("OTHER");
    foreign.createNewChildElement ("PARAM")->setAttribute ("id", "cutoff");
    juce::MemoryBlock foreignBlock;
    juce::AudioProcessor::copyXmlToBinary (foreign, foreignBlock);

    // The fixed seed yields the same bytes on each run.
    juce::MemoryBlock garbage (3000);
    juce::Random (17).fillBitsRandomly (garbage.getData(), garbage.getSize());

    const auto uri = juce::String (BULTA_LV2_URI);
    // Swaps the whole block property for a program index, leaving no embedded block to restore
    // from.
    const auto outOfRangeProgram = good.toString().replace (
        uri + ":StateString> \"" + bultahost::embeddedBlockText (good) + "\"",
        uri + ":Program> \"99\"^^<http://www.w3.org/2001/XMLSchema#int>");

    const struct
    {
        const char* name;
        juce::MemoryBlock state;
    } cases[] = {
        { "empty", {} },
        { "garbage bytes", garbage },
        { "truncated document", firstHalf (good) },
        { "document for another plug-in", fromText (good.toString().replace (uri, "urn:example:another")) },
        { "block cut in half", bultahost::withEmbeddedBlockText (good, firstHalf (goodBlock).toBase64Encoding()) },
        { "block of another plug-in's XML", bultahost::withEmbeddedBlockText (good, foreignBlock.toBase64Encoding()) },
        { "block text not in base 64", bultahost::withEmbeddedBlockText (good, "#### not base 64 ####") },
        { "block text empty", bultahost::withEmbeddedBlockText (good, "") },
        { "program index out of range", fromText (outOfRangeProgram) },
    };

    // The cases share one instance, so damage done by one would also show in those after it.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        lv2.setStateInformation (c.state.getData(), (int) c.state.getSize());
        playABlock (lv2);
        EXPECT_EQ (ownState (lv2), before);
    }

    // The good state still restores after all that.
    lv2.setCurrentProgram (bultahost::programIndex (lv2, 6));
    // Moves away from the saved state first, so the final comparison holds only if the restore
    // takes effect.
    playABlock (lv2);
    lv2.setStateInformation (good.getData(), (int) good.getSize());
    playABlock (lv2);
    EXPECT_EQ (ownState (lv2), before);

    lv2.releaseResources();
    lv2.setCurrentProgram (bultahost::programIndex (lv2, 0));
}
} // namespace

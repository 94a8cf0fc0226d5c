// What an LV2 host reads from BULTA.lv2's description, queried with lilv (the
// library LV2 hosts use, compiled into JUCE's LV2 hosting): an instrument
// with a MIDI input, a stereo output, a sidechain input that is neither the
// main input nor required, fifteen parameters (whole-number ones with integer
// values, the duck source with its entries), eight presets and an editor.
#include "HostedPlugin.h"

#include <gtest/gtest.h>

#define LILV_STATIC
#include <lilv/lilv.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace
{
constexpr auto kLv2 = "http://lv2plug.in/ns/lv2core#";
constexpr auto kPortGroups = "http://lv2plug.in/ns/ext/port-groups#";

// Lets unique_ptr release nodes with lilv_node_free. Wrap just the nodes that lilv hands over to
// the caller; those borrowed from a port or a collection, such as a port's symbol, must stay plain
// pointers or they would be freed twice.
struct NodeFree
{
    void operator() (LilvNode* node) const { lilv_node_free (node); }
};
using Node = std::unique_ptr<LilvNode, NodeFree>;

// Holds one lilv world for the whole suite, so the bundle's Turtle is parsed once rather than per
// test, while the plug-in URI and pointer are looked up afresh for each test. The tests add data
// to that shared world but remove none, so they don't depend on the order they run in.
class Lv2Description : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        world = lilv_world_new();
        // LV2 bundle URIs name a directory and must end in a slash. Without the separator lilv
        // would resolve the manifest's relative paths against the parent directory.
        const auto bundle = juce::File::addTrailingSeparator (bultahost::bundlePath ("LV2"));
        Node bundleUri { lilv_new_file_uri (world, nullptr, bundle.toRawUTF8()) };
        lilv_world_load_bundle (world, bundleUri.get());
        // The plug-in's own data (dsp.ttl) loads on demand; load it now, as
        // the queries below go to the world directly.
        Node plugin { lilv_new_uri (world, BULTA_LV2_URI) };
        lilv_world_load_resource (world, plugin.get());
    }

    // Runs after the last fixture object is gone. That order matters because pluginUri and the
    // other nodes belong to this world and have to be freed before it.
    static void TearDownTestSuite()
    {
        lilv_world_free (world);
        world = nullptr;
    }

    void SetUp() override
    {
        pluginUri.reset (lilv_new_uri (world, BULTA_LV2_URI));
        // The plug-in list and the LilvPlugin are owned by the world, so neither is freed here and
        // the pointer stays usable until the suite is torn down.
        plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), pluginUri.get());
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use
        // plugin without checking it again.
        ASSERT_NE (plugin, nullptr) << "no " << BULTA_LV2_URI << " in " << bultahost::bundlePath ("LV2");
    }

    // Returns an owning node. Used inline as uri (...).get(), the temporary lives until the end of
    // the full expression, long enough for the lilv call it is passed to; a pointer kept beyond
    // that statement would dangle.
    static Node uri (const juce::String& text) { return Node { lilv_new_uri (world, text.toRawUTF8()) }; }

    // The one object of (subject, predicate), or null.
    static Node get (const LilvNode* subject, const juce::String& predicate)
    {
        // The null object is the wildcard that lilv_world_get fills in. The result is a new node
        // owned by the caller, which may be kept after the collection that supplied the subject
        // has been freed.
        return Node { lilv_world_get (world, subject, uri (predicate).get(), nullptr) };
    }

    static juce::String text (const Node& node)
    {
        // A missing value becomes a visible placeholder, so a failed comparison prints "(none)"
        // instead of crashing on a null node.
        return node != nullptr ? juce::String::fromUTF8 (lilv_node_as_string (node.get())) : juce::String ("(none)");
    }

    // The fallback lies outside all values these tests expect, which run from -24 to 127, so a
    // missing number can't pass for a real one such as 0.
    static float number (const Node& node) { return node != nullptr ? lilv_node_as_float (node.get()) : -1000.0f; }

    static LilvWorld* world;
    Node pluginUri;
    const LilvPlugin* plugin = nullptr;
};

LilvWorld* Lv2Description::world = nullptr;

// Checks identity on two levels: LV2's own minor and micro version numbers, which hosts compare to
// choose between installed copies, and the readable release string. Here 4 and 0 go with "1.4.0".
TEST_F (Lv2Description, NamesAnInstrumentByRuvaltInVersionOnePointTwo)
{
    // A plug-in usually has several rdf:type values, so the test looks for one in the collection
    // rather than comparing a single value. The collection belongs to the caller and is freed
    // below.
    auto* types = lilv_plugin_get_value (plugin, uri ("http://www.w3.org/1999/02/22-rdf-syntax-ns#type").get());
    EXPECT_TRUE (lilv_nodes_contains (types, uri (juce::String (kLv2) + "InstrumentPlugin").get()));
    lilv_nodes_free (types);
    EXPECT_EQ (text (Node { lilv_plugin_get_name (plugin) }), "BULTA");
    EXPECT_EQ (text (Node { lilv_plugin_get_author_name (plugin) }), "Ruvalt AUDIO");
    EXPECT_EQ (text (Node { lilv_plugin_get_author_homepage (plugin) }), "https://ruvalt.audio");
    EXPECT_EQ (text (Node { lilv_plugin_get_author_email (plugin) }), "mailto:plugins@ruvalt.audio");
    EXPECT_EQ (number (get (pluginUri.get(), juce::String (kLv2) + "minorVersion")), 4.0f);
    EXPECT_EQ (number (get (pluginUri.get(), juce::String (kLv2) + "microVersion")), 0.0f);
    // The revision hangs on a node of its own, so it takes two steps: from the plug-in to its
    // release, then from the release to the revision. The assertion stops the test before the
    // second query could use a null subject.
    const auto release = get (pluginUri.get(), "http://usefulinc.com/ns/doap#release");
    ASSERT_NE (release, nullptr);
    EXPECT_EQ (text (get (release.get(), "http://usefulinc.com/ns/doap#revision")), "1.4.0");
}

// Sorts the ports by their declared classes and counts each kind. LV2 audio ports are mono, so a
// stereo bus shows up as two ports joined by a port group.
TEST_F (Lv2Description, HasAMidiInputAStereoOutputAndASidechainInput)
{
    const auto audio = uri (juce::String (kLv2) + "AudioPort");
    const auto input = uri (juce::String (kLv2) + "InputPort");
    const auto output = uri (juce::String (kLv2) + "OutputPort");
    const auto sideChain = uri (juce::String (kLv2) + "isSideChain");
    const auto optional = uri (juce::String (kLv2) + "connectionOptional");
    const auto midiEvent = uri ("http://lv2plug.in/ns/ext/midi#MidiEvent");

    int sideChainInputs = 0, mainOutputs = 0, midiInputs = 0;
    // Ports that fit none of the three branches, such as control ports, are passed over without a
    // failure. The totals after the loop are what catches a missing or extra audio or MIDI port.
    for (uint32_t i = 0; i < lilv_plugin_get_num_ports (plugin); ++i)
    {
        const auto* port = lilv_plugin_get_port_by_index (plugin, i);
        // The symbol is borrowed from the port and must not be freed, unlike the result of
        // lilv_port_get further down, which is wrapped in a Node.
        const auto symbol = juce::String (lilv_node_as_string (lilv_port_get_symbol (plugin, port)));
        SCOPED_TRACE (symbol);
        if (lilv_port_is_a (plugin, port, audio.get()) && lilv_port_is_a (plugin, port, input.get()))
        {
            // A host that doesn't know about sidechains must be able to leave these ports
            // unconnected, so each of the pair needs both properties; marking one channel alone
            // would not do.
            EXPECT_TRUE (lilv_port_has_property (plugin, port, sideChain.get()));
            EXPECT_TRUE (lilv_port_has_property (plugin, port, optional.get()));
            EXPECT_EQ (text (Node { lilv_port_get (plugin, port, uri (juce::String (kPortGroups) + "group").get()) }),
                       juce::String (BULTA_LV2_URI) + ":input_group_1");
            ++sideChainInputs;
        }
        else if (lilv_port_is_a (plugin, port, audio.get()) && lilv_port_is_a (plugin, port, output.get()))
        {
            EXPECT_FALSE (lilv_port_has_property (plugin, port, sideChain.get()));
            EXPECT_FALSE (lilv_port_has_property (plugin, port, optional.get()));
            ++mainOutputs;
        }
        else if (lilv_port_is_a (plugin, port, input.get()) && lilv_port_supports_event (plugin, port, midiEvent.get()))
        {
            ++midiInputs;
        }
    }
    EXPECT_EQ (sideChainInputs, 2);
    EXPECT_EQ (mainOutputs, 2);
    EXPECT_EQ (midiInputs, 1);

    // The sidechain group is named as such and is not the main input.
    const auto group = uri (juce::String (BULTA_LV2_URI) + ":input_group_1");
    EXPECT_EQ (text (get (group.get(), juce::String (kLv2) + "name")), "Sidechain");
    // With no main input declared, a host has no reason to treat the sidechain as the signal to be
    // processed and can insert the plug-in as a plain instrument.
    EXPECT_EQ (get (pluginUri.get(), juce::String (kPortGroups) + "mainInput"), nullptr);
    EXPECT_EQ (text (get (pluginUri.get(), juce::String (kPortGroups) + "mainOutput")),
               juce::String (BULTA_LV2_URI) + ":output_group_1");
}

TEST_F (Lv2Description, DeclaresTheFifteenParametersWithTheirRangesAndDefaults)
{
    struct Expected
    {
        const char* id;
        const char* label; // UTF-8
        float minimum, maximum, defaultValue;
    };
    const Expected expected[] = {
        { "octave", "Octave", -2, 0, -1 },
        { "wave", "Wave", 0, 1, 0 },
        { "flask", "Fläsk", 0, 1, 0.15f },
        { "decay", "Decay", 0, 1, 0.3f },
        { "material", "Material", 0, 1, 0 },
        { "click", "Click", 0, 1, 0.5f },
        { "snap", "Snap", 0, 1, 0.35f },
        { "cutoff", "Cutoff", 0, 1, 0.3f },
        { "qbite", "Q-Bite", 0, 1, 0.2f },
        { "duck", "Duck", 0, 1, 0.7f },
        { "kicknote", "Kick Note", 0, 127, 36 },
        { "stress", "Stress", 0, 1, 0 },
        { "tight", "Tight", 0, 1, 0.5f },
        { "ducksrc", "Duck på", 0, 1, 1 },
        { "output", "Output", -24, 6, 0 },
    };

    const auto writable = uri ("http://lv2plug.in/ns/ext/patch#writable");
    auto* all = lilv_world_find_nodes (world, pluginUri.get(), writable.get(), nullptr);
    // The count works together with the loop below: fifteen writable parameters in total, plus
    // each of the fifteen distinct ids being found, means that no undeclared extra can slip in. A
    // new parameter needs a row here and in the next test's table.
    EXPECT_EQ (lilv_nodes_size (all), std::size (expected));
    lilv_nodes_free (all);

    for (const auto& e : expected)
    {
        SCOPED_TRACE (e.id);
        const auto parameter = uri (juce::String (BULTA_LV2_URI) + ":" + e.id);
        EXPECT_TRUE (lilv_world_ask (world, pluginUri.get(), writable.get(), parameter.get()));
        EXPECT_EQ (text (get (parameter.get(), "http://www.w3.org/2000/01/rdf-schema#label")), juce::String::fromUTF8 (e.label));
        // Compared with a small tolerance, since decimal text such as 0.15 has no exact binary
        // form and may be rounded differently on its way through lilv.
        EXPECT_FLOAT_EQ (number (get (parameter.get(), juce::String (kLv2) + "minimum")), e.minimum);
        EXPECT_FLOAT_EQ (number (get (parameter.get(), juce::String (kLv2) + "maximum")), e.maximum);
        EXPECT_FLOAT_EQ (number (get (parameter.get(), juce::String (kLv2) + "default")), e.defaultValue);
    }
}

TEST_F (Lv2Description, GivesWholeNumberParametersIntegerValuesAndTheDuckSourceItsEntries)
{
    // A host takes a parameter's value type from rdfs:range: Ardour steps an
    // atom:Int parameter by whole numbers and sends it atom:Int values. A
    // choice is an lv2:enumeration whose scale points ("value=text", in
    // value order) are its entries.
    struct Expected
    {
        const char* id;
        const char* range;
        bool enumeration;
        const char* scalePoints; // UTF-8
    };
    const Expected expected[] = {
        { "octave", "Int", false, "" },
        { "wave", "Float", false, "" },
        { "flask", "Float", false, "" },
        { "decay", "Float", false, "" },
        { "material", "Float", false, "" },
        { "click", "Float", false, "" },
        { "snap", "Float", false, "" },
        { "cutoff", "Float", false, "" },
        { "qbite", "Float", false, "" },
        { "duck", "Float", false, "" },
        { "kicknote", "Int", false, "" },
        { "stress", "Float", false, "" },
        { "tight", "Float", false, "" },
        { "ducksrc", "Int", true, "0=DUCK: KICK-NOT / SIDECHAIN|1=DUCK: VARJE TAKTSLAG + KICK" },
        { "output", "Float", false, "" },
    };

    const auto portProperty = uri (juce::String (kLv2) + "portProperty");
    const auto enumeration = uri (juce::String (kLv2) + "enumeration");
    const auto scalePoint = uri (juce::String (kLv2) + "scalePoint");
    for (const auto& e : expected)
    {
        SCOPED_TRACE (e.id);
        const auto parameter = uri (juce::String (BULTA_LV2_URI) + ":" + e.id);
        EXPECT_EQ (text (get (parameter.get(), "http://www.w3.org/2000/01/rdf-schema#range")),
                   juce::String ("http://lv2plug.in/ns/ext/atom#") + e.range);
        EXPECT_EQ (lilv_world_ask (world, parameter.get(), portProperty.get(), enumeration.get()), e.enumeration);

        // Collected as pairs because the store returns scale points in no promised order; sorting
        // pairs orders them by value first. Points found as 1 and then 0 are thus still written
        // with the 0 entry ahead of the 1 entry.
        std::vector<std::pair<float, juce::String>> points;
        std::vector<Node> numbers;
        auto* found = lilv_world_find_nodes (world, parameter.get(), scalePoint.get(), nullptr);
        LILV_FOREACH (nodes, it, found)
        {
            const auto* point = lilv_nodes_get (found, it);
            // The node is kept as well as its float value, because the check for an integer
            // literal below needs the literal's type, which is lost in the conversion.
            numbers.push_back (get (point, "http://www.w3.org/1999/02/22-rdf-syntax-ns#value"));
            points.emplace_back (number (numbers.back()), text (get (point, "http://www.w3.org/2000/01/rdf-schema#label")));
        }
        lilv_nodes_free (found);
        std::sort (points.begin(), points.end());
        juce::StringArray written;
        for (const auto& [value, label] : points)
            written.add (juce::String (value) + "=" + label);
        EXPECT_EQ (written.joinIntoString ("|"), juce::String::fromUTF8 (e.scalePoints));

        // Every number an atom:Int parameter declares is an integer literal.
        if (juce::String (e.range) == "Int")
        {
            // Adds the three bounds to the scale point values already gathered. The duck source
            // therefore has five literals checked, two entries and three bounds, while octave has
            // just its three bounds.
            for (const auto* bound : { "default", "minimum", "maximum" })
                numbers.push_back (get (parameter.get(), juce::String (kLv2) + bound));
            for (const auto& n : numbers)
                EXPECT_TRUE (n != nullptr && lilv_node_is_int (n.get())) << text (n);
        }
    }
}

// Compares preset names as a set, as a host's preset menu would find them, then checks that
// exactly one editor is offered and that it is an X11 one.
TEST_F (Lv2Description, OffersTheEightFactoryProgramsAsPresetsAndAnEditor)
{
    auto* presets = lilv_plugin_get_related (plugin, uri ("http://lv2plug.in/ns/ext/presets#Preset").get());
    juce::StringArray labels;
    LILV_FOREACH (nodes, it, presets)
    {
        const auto* preset = lilv_nodes_get (presets, it);
        // The manifest may do no more than point to a preset's own file, so that file is loaded
        // before its label is asked for; otherwise the label could read as "(none)".
        lilv_world_load_resource (world, preset);
        labels.add (text (get (preset, "http://www.w3.org/2000/01/rdf-schema#label")));
    }
    lilv_nodes_free (presets);
    auto expected = juce::StringArray::fromTokens (
        juce::String::fromUTF8 ("Träkällare 45|Klibbig Studs|Djuptryck 32|Rökig Bubbla|Torr Puls|Gummigolv|Nattskift|Rostig Drone"), "|", "");
    // lilv gives no promise about preset order, so both lists are sorted the same way and a
    // difference then means a wrong, missing or extra name.
    labels.sort (false);
    expected.sort (false);
    EXPECT_EQ (labels, expected);

    auto* uis = lilv_plugin_get_uis (plugin);
    ASSERT_EQ (lilv_uis_size (uis), 1u);
    // The editor is borrowed from the collection, so the collection may be freed only after the
    // last use of ui.
    const auto* ui = lilv_uis_get (uis, lilv_uis_begin (uis));
    EXPECT_TRUE (lilv_ui_is_a (ui, uri ("http://lv2plug.in/ns/extensions/ui#X11UI").get()));
    lilv_uis_free (uis);
}
} // namespace

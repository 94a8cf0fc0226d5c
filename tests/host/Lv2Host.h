// A small LV2 host on lilv that runs BULTA.lv2 the way a real LV2 host does:
// it instantiates the plug-in with the features and options hosts pass,
// connects every port it finds in the description, and feeds the atom input
// with MIDI notes and time:Position objects at chosen frames of each run.
// JUCE's own LV2 hosting cannot do this: it makes its own positions from a
// juce::AudioPlayHead, once per block and always with time:beat.
#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace bultahost
{
// One time:Position object as a host forges it: only the fields it has, each
// with the atom type hosts use for it.
struct Lv2Position
{
    std::optional<float> speed;          // Float: 0 stopped, 1 rolling
    std::optional<int64_t> bar;          // Long
    std::optional<float> barBeat;        // Float, beats of beatUnit into the bar
    std::optional<double> beat;          // Double, beats of beatUnit since the start
    std::optional<int32_t> beatUnit;     // Int: 4 quarter notes, 8 eighths
    std::optional<float> beatsPerBar;    // Float
    std::optional<float> beatsPerMinute; // Float, quarter notes per minute
    std::optional<int64_t> frame;        // Long, the transport's sample position
};

// An event at a frame of its run: MIDI bytes or a position.
struct Lv2Event
{
    uint32_t frame = 0;
    std::vector<uint8_t> midi;
    std::optional<Lv2Position> position;
};

// A patch:Set for one of BULTA's parameter properties, as a host's property
// lane sends it: the parameter's ID and a float value.
struct Lv2PatchSet
{
    std::string parameter;
    float value = 0.0f;
};

// One call of the plug-in's run(): its length and its input events, in the
// order they go into the atom sequence; the control port values the host sets
// before it (by symbol; they keep their values until set again) and the
// patch:Sets it sends (at frame 0, before the events).
struct Lv2Run
{
    uint32_t length = 0;
    std::vector<Lv2Event> events;
    // Bytes put after the events as they are, the sequence's size grown to
    // cover them: what a faulty host might send (a multiple of 8 bytes).
    std::vector<uint8_t> rawTail;
    std::vector<std::pair<std::string, float>> ports;
    std::vector<Lv2PatchSet> patchSets;
};

using Lv2Script = std::vector<Lv2Run>;

// Renders a script through a fresh instance of the built BULTA.lv2 (so it
// starts at program 0 and the parameters' defaults) at the given rate, with
// the sidechain ports left unconnected and the parameters' control ports
// connected at their defaults. Returns output channel 0, all runs one
// after the other; on failure, nothing and the reason in error.
//
// watch, when given, is called on the rendering thread right before (true) and
// right after (false) each call of the plug-in's run(), with the run's index:
// for tests of what run() does on its thread.
using Lv2RunWatch = std::function<void (size_t run, bool entering)>;
std::vector<float> renderLv2 (const Lv2Script& script, double sampleRate, juce::String& error,
                              const Lv2RunWatch& watch = {});

// One instance of the built BULTA.lv2 kept across calls, as a host keeps a
// plug-in in a session: its control ports connected (at their defaults) or
// not, runs one after the other, and the state saved and restored as lilv
// hosts do it (the plug-in's state and, beside it, the port values).
class Lv2Player
{
public:
    Lv2Player (double sampleRate, uint32_t longestRun, bool connectControls = true);
    ~Lv2Player();

    // Empty when the player works, else why not.
    juce::String error() const;

    // Runs the plug-in over one run; returns output channel 0.
    std::vector<float> run (const Lv2Run& run);
    std::vector<float> play (const Lv2Script& script);

    // The parameters' control ports by symbol: the value the host holds, and
    // where it connects the port (nullptr: unconnected; back to its own
    // value with connectOwn).
    void setPort (const std::string& symbol, float value);
    float port (const std::string& symbol) const;
    void connectPort (const std::string& symbol, float* data);
    void connectOwn (const std::string& symbol);

    // The patch:Sets the plug-in wrote in its output in the last run:
    // parameter ID and value.
    std::vector<Lv2PatchSet> written() const;

    // The state as a host saves it (Turtle), with the control ports' values
    // when the host saves those; and back into this instance, setting the
    // ports' values from it when asked.
    std::string saveState (bool withPortValues = true);
    bool restoreState (const std::string& turtle, bool setPortValues = true);

    // The instance and its ports (Lv2Host.cpp).
    struct Impl;

private:
    std::unique_ptr<Impl> impl;
};
} // namespace bultahost

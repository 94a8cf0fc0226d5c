#pragma once
// Helpers for tests of components: running the message loop, reading pixels,
// and scoped changes to the environment and the process-wide language.
#include "sprak/Sprakval.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

namespace juce::detail
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace guitest
{
// Delivers posted messages and timer callbacks for the given time.
inline void pump (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    while (juce::Time::getMillisecondCounter() < end)
        if (! juce::detail::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}

// A mouse event on c at a point of c, as the mouse would deliver it.
inline juce::MouseEvent mouse (juce::Component& c, juce::Point<float> at, juce::ModifierKeys mods = {},
                               int clicks = 1, juce::Point<float> downAt = {})
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, mods,
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, downAt,
                             now, clicks, at != downAt);
}

// One notch of a mouse wheel, up (toward larger values) or down.
inline juce::MouseWheelDetails notch (bool up)
{
    juce::MouseWheelDetails w {};
    w.deltaY = up ? 0.2f : -0.2f;
    return w;
}

// Records the host's view of parameter gestures: begin and end by index.
struct Gestures : juce::AudioProcessorListener
{
    explicit Gestures (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~Gestures() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int i) override { log.push_back (i); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int i) override { log.push_back (-1 - i); }

    int begun() const
    {
        return (int) std::count_if (log.begin(), log.end(), [] (int i) { return i >= 0; });
    }
    int ended() const { return (int) log.size() - begun(); }

    juce::AudioProcessor& processor;
    std::vector<int> log;
};

inline juce::Image render (juce::Component& c)
{
    juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g (image);
    c.paintEntireComponent (g, true);
    return image;
}

// Colours match when every channel is within the tolerance; antialiasing and
// gradient dithering never move a fully covered pixel further than this.
inline ::testing::AssertionResult near (juce::Colour actual, juce::Colour expected, int tolerance = 6)
{
    const auto d = [] (juce::uint8 a, juce::uint8 b) { return std::abs ((int) a - (int) b); };
    if (d (actual.getRed(), expected.getRed()) <= tolerance && d (actual.getGreen(), expected.getGreen()) <= tolerance
        && d (actual.getBlue(), expected.getBlue()) <= tolerance
        && d (actual.getAlpha(), expected.getAlpha()) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "colour " << actual.toDisplayString (true) << ", expected "
                                         << expected.toDisplayString (true);
}

// Sets environment variables for a scope and restores them afterwards.
class Env
{
public:
    ~Env()
    {
        for (const auto& [name, value] : saved)
            value ? setenv (name.c_str(), value->c_str(), 1) : unsetenv (name.c_str());
    }

    void set (const std::string& name, const char* value)
    {
        if (saved.count (name) == 0)
        {
            const char* old = std::getenv (name.c_str());
            saved[name] = old ? std::optional<std::string> (old) : std::nullopt;
        }
        value ? setenv (name.c_str(), value, 1) : unsetenv (name.c_str());
    }

private:
    std::map<std::string, std::optional<std::string>> saved;
};

// Puts the process into a language for a scope, as if it had been loaded.
class Language
{
public:
    explicit Language (bool english) : oldLoaded (sprak::laddat()), oldEnglish (sprak::lage())
    {
        sprak::laddat() = true;
        sprak::lage() = english;
    }
    ~Language()
    {
        sprak::laddat() = oldLoaded;
        sprak::lage() = oldEnglish;
    }

private:
    bool oldLoaded, oldEnglish;
};

// A fresh, empty settings folder and a neutral locale for one test.
class SettingsFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("bulta-sprak", "");
        folder.createDirectory();
        env.set ("XDG_CONFIG_HOME", folder.getFullPathName().toRawUTF8());
        for (const auto* name : { "LC_ALL", "LC_MESSAGES", "LANG", "LANGUAGE" })
            env.set (name, nullptr);
        sprak::laddat() = false;
        sprak::lage() = false;
    }

    void TearDown() override
    {
        sprak::laddat() = false;
        sprak::lage() = false;
        folder.deleteRecursively();
    }

    juce::File settingsFile() const { return folder.getChildFile ("Ruvalt/SMEDJAN.settings"); }

    void store (const juce::String& xml) const
    {
        settingsFile().getParentDirectory().createDirectory();
        settingsFile().replaceWithText (xml, false, false, "\n");
    }

    void storeChoice (const juce::String& value) const
    {
        store ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"sprak\" val=\"" + value
               + "\"/>\n</PROPERTIES>\n");
    }

    juce::String storedChoice() const
    {
        auto xml = juce::parseXML (settingsFile());
        if (xml == nullptr)
            return "<unreadable>";
        for (auto* v : xml->getChildWithTagNameIterator ("VALUE"))
            if (v->getStringAttribute ("name") == "sprak")
                return v->getStringAttribute ("val");
        return "<absent>";
    }

    juce::File folder;
    Env env;
};
} // namespace guitest

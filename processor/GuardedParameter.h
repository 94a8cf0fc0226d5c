#pragma once

#include "processor/Parameters.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cmath>
#include <type_traits>
#include <vector>

namespace bulta::params
{
// What the processor needs of a guarded parameter: whether it has put back
// a valid value that the host has not been told of yet.
struct Guard
{
    virtual ~Guard() = default;
    // True once after each correction (then false until the next).
    bool takeCorrection() noexcept { return corrected.exchange (false, std::memory_order_acq_rel); }

protected:
    std::atomic<bool> corrected { false };
};

// A JUCE parameter type (Float, Int or Choice) extended in two ways.
// Typed text is read by the parameter's own parser, and text that cannot be
// read keeps the current value instead of jumping to whatever the leading
// digits say. A value that is not valid for the parameter (a non-finite
// float, an integer or index outside the range, as a misbehaving host can
// send) is replaced at once by the last valid value, so it never reaches the
// audio thread or a saved state. Values arrive on the audio thread (a host's
// automation) as well as on the message thread (the edit controller,
// programs), so the last valid value is atomic like the parameter's own.
//
// The host sent the bad value, so it still shows it: plug-in wrappers do not
// pass on a change made inside their own call that set the value. The
// parameter marks the correction, and HostCorrections tells the host later,
// on the message thread.
template <class Base, class Value>
class Guarded final : public Base, public Guard
{
public:
    template <class... Args>
    Guarded (Parser p, Value initial, Args&&... args) : Base (std::forward<Args> (args)...), parse (p), lastValid (initial)
    {
    }

private:
    static constexpr bool isFloat = std::is_same_v<Base, juce::AudioParameterFloat>;
    static constexpr bool isInt = std::is_same_v<Base, juce::AudioParameterInt>;

    float getValueForText (const juce::String& text) const override
    {
        const auto v = parse (text);
        if constexpr (isFloat)
            return this->convertTo0to1 (v ? *v : this->get());
        else if constexpr (isInt)
            return this->convertTo0to1 (v ? std::round (*v) : (float) this->get());
        else
            return this->convertTo0to1 (v ? *v : (float) this->getIndex());
    }

    bool isValid (Value v) const noexcept
    {
        if constexpr (isFloat)
            return std::isfinite (v);
        else if constexpr (isInt)
            return v >= (int) this->getNormalisableRange().start && v <= (int) this->getNormalisableRange().end;
        else
            return v >= 0 && v < this->choices.size();
    }

    void valueChanged (Value newValue) override
    {
        if (isValid (newValue))
            lastValid.store (newValue, std::memory_order_relaxed);
        else
        {
            Base::operator= (lastValid.load (std::memory_order_relaxed));
            corrected.store (true, std::memory_order_release);
        }
    }

    Parser parse;
    std::atomic<Value> lastValid;
};

// Tells the host the values its guarded parameters put back, from a timer on
// the message thread: the parameter sends its present value as a change of
// its own, which the wrappers pass on. Without a message thread (an offline
// tool) nobody shows the values, and nothing runs.
class HostCorrections final : private juce::Timer
{
public:
    explicit HostCorrections (const juce::Array<juce::AudioProcessorParameter*>& parameters)
    {
        for (auto* p : parameters)
            if (auto* guard = dynamic_cast<Guard*> (p))
                guarded.push_back ({ p, guard });
        if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
            startTimerHz (10);
    }
    ~HostCorrections() override { stopTimer(); }

    // Tells the host of every correction not yet told (message thread).
    void tellHost()
    {
        for (const auto& [parameter, guard] : guarded)
            if (guard->takeCorrection())
                parameter->setValueNotifyingHost (parameter->getValue());
    }

private:
    void timerCallback() override { tellHost(); }

    struct Entry
    {
        juce::AudioProcessorParameter* parameter;
        Guard* guard;
    };
    std::vector<Entry> guarded;
};
} // namespace bulta::params

// The LV2 plug-in's own record of the host's transport: how time:Position
// updates become quarter notes and tempo, how the position carries on between
// updates, and that absurd updates leave everything as it was.
#include "processor/Lv2Transport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using bulta::lv2::HostTransport;
using bulta::lv2::PositionUpdate;

constexpr double kRate = 48000.0;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// What Ardour sends when its transport starts at bar `bar`, beat `barBeat`.
PositionUpdate ardourStart (double bar, double barBeat, double bpm = 120.0, double beatsPerBar = 4.0, double beatUnit = 4.0)
{
    PositionUpdate u;
    u.speed = 1.0;
    u.bar = bar;
    u.barBeat = barBeat;
    u.beatUnit = beatUnit;
    u.beatsPerBar = beatsPerBar;
    u.beatsPerMinute = bpm;
    u.frame = 0;
    return u;
}

PositionUpdate speedOnly (double speed)
{
    PositionUpdate u;
    u.speed = speed;
    return u;
}

PositionUpdate beatAt (double beat)
{
    PositionUpdate u;
    u.speed = 1.0;
    u.beat = beat;
    return u;
}

PositionUpdate with (PositionUpdate u, std::optional<double> PositionUpdate::*field, double value)
{
    u.*field = value;
    return u;
}

TEST (HostTransport, KnowsNoPositionUntilTheHostGivesOne)
{
    HostTransport transport (kRate);
    EXPECT_FALSE (transport.now().has_value());
    transport.advance (48000);
    EXPECT_TRUE (transport.apply (speedOnly (1.0))); // rolling, but from where?
    EXPECT_FALSE (transport.now().has_value());
}

struct CarryCase
{
    const char* name;
    PositionUpdate update;
    std::int64_t advance;
    bool playing;
    double ppq; // after the advance
    double bpm; // quarter notes per minute as they pass
};

class CarriesForward : public ::testing::TestWithParam<CarryCase>
{
};

TEST_P (CarriesForward, QuarterNotesAndTempo)
{
    const auto& c = GetParam();
    HostTransport transport (kRate);
    ASSERT_TRUE (transport.apply (c.update));
    transport.advance (c.advance);
    const auto now = transport.now();
    ASSERT_TRUE (now.has_value());
    EXPECT_EQ (now->playing, c.playing);
    EXPECT_NEAR (now->ppq, c.ppq, 1e-12);
    EXPECT_DOUBLE_EQ (now->bpm, c.bpm);
}

PositionUpdate withSpeed (PositionUpdate u, double speed)
{
    u.speed = speed;
    return u;
}

PositionUpdate withoutTempo (PositionUpdate u)
{
    u.beatsPerMinute.reset();
    return u;
}

INSTANTIATE_TEST_SUITE_P (
    Updates, CarriesForward,
    ::testing::Values (
        CarryCase { "BarsAndBeats", ardourStart (2, 1.5), 24000, true, 10.5, 120.0 },
        CarryCase { "RunningBeat", beatAt (10.0), 48000, true, 12.0, 120.0 },
        // 6/8 at 120 quarter notes a minute: bar 1 beat 3 is the 9th eighth,
        // 4.5 quarter notes; a second is two quarter notes.
        CarryCase { "EighthNoteBeats", ardourStart (1, 3, 120.0, 6.0, 8.0), 48000, true, 6.5, 120.0 },
        CarryCase { "HalfSpeed", withSpeed (ardourStart (0, 0), 0.5), 48000, true, 1.0, 60.0 },
        CarryCase { "Stopped", withSpeed (ardourStart (3, 0), 0.0), 48000, false, 12.0, 120.0 },
        CarryCase { "NoTempoIs120", withoutTempo (ardourStart (0, 0, 90.0)), 24000, true, 1.0, 120.0 }),
    [] (const auto& row) { return std::string (row.param.name); });

TEST (HostTransport, AFieldLeftOutKeepsItsLastValue)
{
    HostTransport transport (kRate);
    ASSERT_TRUE (transport.apply (ardourStart (0, 0, 90.0)));
    transport.advance (32000); // one quarter note at 90
    ASSERT_TRUE (transport.apply (speedOnly (0.0)));
    transport.advance (100000);
    auto now = transport.now();
    ASSERT_TRUE (now.has_value());
    EXPECT_FALSE (now->playing);
    EXPECT_DOUBLE_EQ (now->ppq, 1.0);
    EXPECT_DOUBLE_EQ (now->bpm, 90.0);

    ASSERT_TRUE (transport.apply (speedOnly (1.0))); // restart where it stopped
    transport.advance (32000);
    now = transport.now();
    EXPECT_TRUE (now->playing);
    EXPECT_DOUBLE_EQ (now->ppq, 2.0);
}

TEST (HostTransport, TrustsTheSamplePositionOnlyWhileTheHostHasGivenIt)
{
    // The sample position is carried on with the transport. After a locate
    // the host gave none for, a later report at the counted sample position
    // is not taken for a transport that rolled on: its position stands.
    HostTransport transport (kRate);
    ASSERT_TRUE (transport.apply (ardourStart (0, 0)));
    transport.advance (1000);
    EXPECT_EQ (transport.now()->frame, 1000);
    ASSERT_TRUE (transport.apply (with (speedOnly (1.0), &PositionUpdate::beatsPerMinute, 90.0)));
    transport.advance (24);
    EXPECT_EQ (transport.now()->frame, 1024) << "a tempo change keeps it";
    ASSERT_TRUE (transport.apply (with (beatAt (17.0), &PositionUpdate::beatsPerMinute, 90.0)));
    transport.advance (1000);
    auto report = with (beatAt (20.0), &PositionUpdate::beatsPerMinute, 90.0);
    report.frame = transport.now()->frame;
    ASSERT_TRUE (transport.apply (report));
    EXPECT_EQ (transport.now()->ppq, 20.0);
}

TEST (HostTransport, KeepsItsPositionWhileTheHostReportsATransportThatRolledOn)
{
    // Ardour sends the position of every cycle with its time:frame. In 4/4 it
    // rounds it to its tick (1/1920 quarter note); in 6/8 it counts whole
    // eighths in time:barBeat but their fraction in quarter notes. While the
    // frame runs on with the transport, the exact carried position stands; a
    // report from another frame is a locate, however close its position.
    struct Metre
    {
        const char* name;
        double beatsPerBar, beatUnit;
        // Ardour's bar and barBeat at a position in quarter notes.
        std::pair<double, double> (*report) (double ppq);
    };
    const Metre metres[] {
        { "4/4, rounded to ticks", 4.0, 4.0,
          [] (double ppq) {
              const double q = std::round (ppq * 1920.0) / 1920.0;
              return std::pair { std::floor (q / 4.0), q - 4.0 * std::floor (q / 4.0) };
          } },
        { "6/8, quarter-note fractions", 6.0, 8.0,
          [] (double ppq) {
              const double eighths = 2.0 * ppq, whole = std::floor (eighths);
              const double bar = std::floor (whole / 6.0);
              return std::pair { bar, whole - 6.0 * bar + (eighths - whole) / 2.0 };
          } },
    };
    const double t = 120.0 / 60.0 / kRate;
    for (const auto& metre : metres)
    {
        SCOPED_TRACE (metre.name);
        const auto report = [&] (std::int64_t frame, double ppq) {
            const auto [bar, barBeat] = metre.report (ppq);
            auto u = ardourStart (bar, barBeat, 120.0, metre.beatsPerBar, metre.beatUnit);
            u.frame = frame;
            return u;
        };
        HostTransport transport (kRate);
        ASSERT_TRUE (transport.apply (report (0, 0.0)));
        for (std::int64_t frame = 1024; frame <= 102400; frame += 1024)
        {
            transport.advance (1024);
            EXPECT_FALSE (transport.wouldMove (report (frame, static_cast<double> (frame) * t)));
            ASSERT_TRUE (transport.apply (report (frame, static_cast<double> (frame) * t)));
            ASSERT_EQ (transport.now()->ppq, static_cast<double> (frame) * t) << frame;
        }
        transport.advance (1024);
        const auto elsewhere = report (5000000, 103424 * t);
        EXPECT_TRUE (transport.wouldMove (elsewhere));
        ASSERT_TRUE (transport.apply (elsewhere));
        const auto [bar, barBeat] = metre.report (103424 * t);
        EXPECT_EQ (transport.now()->ppq, (bar * metre.beatsPerBar + barBeat) * 4.0 / metre.beatUnit);
    }
}

TEST (HostTransport, CarriesOnAsAHostCountingSamplesWould)
{
    // A VST3 host reports anchor + samples × bpm / 60 / rate for each block:
    // the carried position must land on the same bits, block after block, so
    // both formats put every beat on the same sample.
    HostTransport transport (kRate);
    const double bpm = 137.5;
    ASSERT_TRUE (transport.apply (ardourStart (0, 0, bpm)));
    std::int64_t samples = 0;
    for (int block = 0; block < 40000; ++block)
    {
        transport.advance (253);
        samples += 253;
    }
    EXPECT_EQ (transport.now()->ppq, static_cast<double> (samples) * (bpm / 60.0 / kRate));
}

struct BadCase
{
    const char* name;
    PositionUpdate update;
};

class IgnoresAbsurdUpdates : public ::testing::TestWithParam<BadCase>
{
};

TEST_P (IgnoresAbsurdUpdates, TheLastSoundStateStands)
{
    HostTransport transport (kRate);
    ASSERT_TRUE (transport.apply (ardourStart (1, 0, 128.0)));
    transport.advance (1000);
    const auto before = *transport.now();

    EXPECT_FALSE (transport.wouldMove (GetParam().update));
    EXPECT_FALSE (transport.apply (GetParam().update));
    const auto after = *transport.now();
    EXPECT_EQ (after.playing, before.playing);
    EXPECT_EQ (after.ppq, before.ppq);
    EXPECT_EQ (after.bpm, before.bpm);

    HostTransport fresh (kRate);
    EXPECT_FALSE (fresh.apply (GetParam().update));
    EXPECT_FALSE (fresh.now().has_value()); // no position: no beats
}

INSTANTIATE_TEST_SUITE_P (
    Updates, IgnoresAbsurdUpdates,
    ::testing::Values (BadCase { "TempoZero", with (ardourStart (0, 0), &PositionUpdate::beatsPerMinute, 0.0) },
                       BadCase { "TempoHuge", with (ardourStart (0, 0), &PositionUpdate::beatsPerMinute, 1e9) },
                       BadCase { "TempoNegative", with (ardourStart (0, 0), &PositionUpdate::beatsPerMinute, -120.0) },
                       BadCase { "TempoNaN", with (ardourStart (0, 0), &PositionUpdate::beatsPerMinute, kNaN) },
                       BadCase { "SpeedNaN", with (ardourStart (0, 0), &PositionUpdate::speed, kNaN) },
                       BadCase { "SpeedHuge", with (ardourStart (0, 0), &PositionUpdate::speed, 1e6) },
                       BadCase { "BarNegative", ardourStart (-3, 0) },
                       BadCase { "BarHuge", ardourStart (1e18, 0) },
                       BadCase { "BarBeatNegative", ardourStart (2, -1) },
                       BadCase { "BeatInfinite", beatAt (kInf) },
                       BadCase { "BeatHuge", beatAt (1e300) },
                       BadCase { "BeatUnitZero", with (ardourStart (0, 0), &PositionUpdate::beatUnit, 0.0) },
                       BadCase { "BeatsPerBarZero", with (ardourStart (0, 0), &PositionUpdate::beatsPerBar, 0.0) }),
    [] (const auto& row) { return std::string (row.param.name); });

TEST (HostTransport, MovesOnlyWhenTheBeatsWouldMove)
{
    HostTransport transport (kRate);
    ASSERT_TRUE (transport.apply (ardourStart (0, 0)));
    transport.advance (12000); // a quarter of a second: half a quarter note

    struct Case
    {
        const char* name;
        PositionUpdate update;
        bool moves;
    };
    const Case cases[] = {
        { "confirms where it is", beatAt (0.5), false },
        { "confirms with bar and beat", ardourStart (0, 0.5), false },
        { "nothing but the speed it has", speedOnly (1.0), false },
        { "locates", beatAt (7.25), true },
        { "changes tempo", with (ardourStart (0, 0.5), &PositionUpdate::beatsPerMinute, 121.0), true },
        { "stops", speedOnly (0.0), true },
        { "absurd", with (ardourStart (0, 0.5), &PositionUpdate::beatsPerMinute, 0.0), false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (transport.wouldMove (c.update), c.moves) << c.name;

    ASSERT_TRUE (transport.apply (speedOnly (0.0)));
    EXPECT_FALSE (transport.wouldMove (with (speedOnly (0.0), &PositionUpdate::beat, 40.0)))
        << "a locate while stopped moves no beat";
    EXPECT_TRUE (transport.wouldMove (speedOnly (1.0))) << "a restart does";
}
} // namespace

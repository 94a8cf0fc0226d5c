#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <string>
#include <unordered_map>

namespace sprak
{
// One row of the word list: a Swedish interface text and its English form,
// both UTF-8 with precomposed letters.
struct Rad
{
    const char* svenska;
    const char* engelska;
};

// Swedish texts are matched byte for byte and case-sensitively. No English
// text is also a Swedish text, so translating twice equals translating once.
inline constexpr std::array<Rad, 35> kOrdlista { {
    { "FLÄSK", "MEAT" },
    { "KICK-NOT", "KICK NOTE" },
    { "Renare och tightare: tämjer snap, fläsk, klick, resonans och svans",
      "Cleaner and tighter: tames snap, meat, click, resonance and tail" },
    { "Vad som trycker undan basen. VARJE TAKTSLAG: duckar på varje fjärdedel när DAW:en spelar, "
      "ingen routing behövs. Sidechain: välj KVARTS som sidechain i Bitwig.",
      "What pushes the bass aside. EVERY BEAT: ducks on every quarter when the DAW plays, "
      "no routing needed. Sidechain: choose KVARTS as the sidechain in your DAW." },
    { "KROPP", "BODY" },
    { "SAMSPEL", "INTERPLAY" },
    { "TRYCK", "PRESSURE" },
    { "UT", "OUT" },
    { "Slumpa sektionen", "Randomize the section" },
    { "Fläsk", "Meat" },
    { "Trä", "Wood" },
    { "Relä", "Relay" },
    { "Luft", "Air" },
    { "Duck på", "Duck on" },
    { "DUCK: KICK-NOT / SIDECHAIN", "DUCK: KICK NOTE / SIDECHAIN" },
    { "DUCK: VARJE TAKTSLAG + KICK", "DUCK: EVERY BEAT + KICK" },
    { "Ångra", "Undo" },
    { "Gör om", "Redo" },
    { "Panelens storlek", "Panel size" },
    { "Storlek", "Size" },
    { "MIDI-inställningar", "MIDI settings" },
    { "MIDI-inställningar: böjomfång, sustainpedal och kanaler", "MIDI settings: bend range, sustain pedal and channels" },
    { "Böjomfång", "Bend range" },
    { "Hur långt pitch bend böjer tonen, i halvtoner åt vardera hållet. Av: tonen böjs inte.",
      "How far pitch bend bends the note, in semitones each way. Off: the note does not bend." },
    { "Sustainpedal", "Sustain pedal" },
    { "Controller 64: släppta toner klingar tills pedalen släpps. Kicknoten hålls aldrig.",
      "Controller 64: released notes sound until the pedal comes up. The kick note is never held." },
    { "Baskanal", "Bass channel" },
    { "Kanalen som spelar basen, med sin pitch bend och pedal: alla eller 1–16.",
      "The channel that plays the bass, with its pitch bend and pedal: any or 1–16." },
    { "Kickkanal", "Kick channel" },
    { "Kanalen vars kicknot duckar basen: alla eller 1–16.", "The channel whose kick note ducks the bass: any or 1–16." },
    { "alla", "any" },
    { "av", "off" },
    { "på", "on" },
    { "halvton", "semitone" },
    { "halvtoner", "semitones" },
} };

// Swedish bytes to English text; built once on first use, never changed.
const std::unordered_map<std::string, const char*>& karta();

// The text in the active language. Message thread only.
juce::String tr (const juce::String& text);

// A UTF-8 literal as JUCE text (a plain const char* would be read as ASCII).
inline juce::String utf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}
} // namespace sprak

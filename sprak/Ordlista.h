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
inline constexpr std::array<Rad, 20> kOrdlista { {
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

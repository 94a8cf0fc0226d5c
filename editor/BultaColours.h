#pragma once

#include <juce_graphics/juce_graphics.h>

// The editor's palette: dark grey with amber accents and near-white values.
namespace BultaColours
{
inline const juce::Colour bg { 0xff121214 };       // panel background, pressed die's pips
inline const juce::Colour panel { 0xff1a1a1d };    // header, sections, boxes, menus, tooltips
inline const juce::Colour edge { 0xff2a2a2e };     // frames, lines, knob track, unlit LEDs, dots
inline const juce::Colour amber { 0xffd9a441 };    // headings, value arc, arrows, top LEDs
inline const juce::Colour amberDim { 0xff6e5424 }; // menu highlight, hovered die
inline const juce::Colour led { 0xfff2f2ee };      // values, pointer, lit LEDs, pips
inline const juce::Colour text { 0xffb8b8b2 };     // knob labels, meter captions
} // namespace BultaColours

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace sprak
{
// Puts every text held by c and its descendants (button texts, label texts,
// combo box items and texts, tooltips) into English when English is active.
// Sends no change notifications, so attachments and listeners stay quiet.
void oversattAllt (juce::Component& c);
} // namespace sprak

#pragma once

#include "engine/MidiSettings.h"

class BultaProcessor;

// Sets the processor's MIDI settings as one step of its undo history, like
// the panel's own edits; nothing is recorded when they would not change.
// Undoing the step sets the settings from before it, redoing sets them again.
// Message thread only.
void midiSteg (BultaProcessor&, const bulta::MidiSettings&);

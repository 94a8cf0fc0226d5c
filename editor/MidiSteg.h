#pragma once

#include "engine/MidiSettings.h"
#include "processor/QualityChoice.h"

class BultaProcessor;

// Set the processor's settings of the setup view, the MIDI settings or the
// quality, as one step of its undo history, like the panel's own edits;
// nothing is recorded when they would not change. Undoing the step sets the
// setting from before it, redoing sets it again. Message thread only.
void midiSteg (BultaProcessor&, const bulta::MidiSettings&);
void kvalitetSteg (BultaProcessor&, bulta::QualityChoice);

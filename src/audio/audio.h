#pragma once
// The audio services of the start-up mask that have no header of their own elsewhere: the
// music player (audio/music.h) and the MIDI stream (audio/midi_stream.h).
#include "audio/midi_stream.h"
#include "audio/music.h"

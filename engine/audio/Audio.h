#pragma once
// Sound: synthesized sound assets, music loops, the mixer and the world's audio system.

#include "engine/audio/AudioSystem.h"
#include "engine/audio/Mixer.h"
#include "engine/audio/Music.h"
#include "engine/audio/Sound.h"
#include "engine/audio/Wav.h"

// The inside of the music part of the platform layer (platform/audio.cpp),
// for its tests and benchmarks. The viewer itself uses only the music
// functions of platform/platform.h.
#pragma once
#include <cstddef>
#include <cstdint>

// Version numbers in libopenmpt's form: major << 24 | minor << 16 | patch.
// A library of `runtime` serves code built against `built` when the major
// numbers agree and its minor number is not older (libopenmpt keeps its
// interface backwards compatible within a major version; the patch level
// does not matter).
bool platform_music_version_compatible(uint32_t built, uint32_t runtime);

// The version of libopenmpt's interface this program was built against.
uint32_t platform_music_built_version();

// The running library's version. Tests point it at their own function to
// play a library of another version; null means libopenmpt's answer.
extern uint32_t (*platform_music_library_version)();

// The rate the audio output was opened at, or 0 when it is closed.
int platform_audio_rate();

// Renders `frames` stereo frames of the playing module into `out` (16-bit,
// interleaved), as the audio callback does, holding the device lock; silence
// when nothing plays. The module advances: the callback hears the rest.
void platform_music_render(int16_t* out, size_t frames);

// Stereo frames handed to the output by the audio callback since the output
// was opened (tests wait on it instead of on the clock).
uint64_t platform_audio_frames_delivered();

// true while a module is loaded (and, with the output open, heard).
bool platform_music_playing();

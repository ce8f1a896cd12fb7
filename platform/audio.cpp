// Music on the platform: tracker modules decoded by libopenmpt and heard
// through SDL's audio output.
//
// SDL calls audio_callback on its own thread whenever the output wants more
// sound; the callback renders straight from the current module. The main
// thread loads a module completely (which may take a while) before it takes
// the device lock, and then only swaps one pointer under the lock, so the
// callback never sees a half-replaced module and the main loop never waits
// for more than one callback. The module that was replaced is destroyed after
// the lock is released.
#include "platform/audio.h"

#include <SDL.h>
#include <libopenmpt/libopenmpt.h>
#include <libopenmpt/libopenmpt_version.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/platform.h"
#include "platform/sdl_internal.h"

namespace {

struct AudioState {
    SDL_AudioDeviceID device = 0;   // 0: the output is closed
    // Paused, silent and locked by the main thread until the process ends.
    bool left_for_exit = false;
    int rate = 0;                   // the rate we render at
    openmpt_module* module = nullptr;  // the playing module; swapped under the lock
    bool muted = false;             // silenced by the reader; changed under the lock
};

AudioState audio;
std::atomic<uint64_t> frames_delivered{0};

void destroy_module(openmpt_module* module) {
    if (module) openmpt_module_destroy(module);
}

// Runs on SDL's audio thread, with the device lock held by SDL.
void render_locked(int16_t* out, size_t frames) {
    size_t done = 0;
    // Silenced, the module stands still, so it goes on where it was.
    if (audio.module && audio.rate > 0 && !audio.muted) {
        // libopenmpt renders in pieces; it returns 0 only at the end of the
        // song, which a module repeating forever never reaches.
        while (done < frames) {
            size_t got = openmpt_module_read_interleaved_stereo(
                audio.module, audio.rate, frames - done, out + done * 2);
            if (got == 0) break;
            done += got;
        }
    }
    if (done < frames) std::memset(out + done * 2, 0, (frames - done) * 2 * sizeof(int16_t));
}

void SDLCALL audio_callback(void*, Uint8* stream, int length) {
    size_t frames = size_t(length) / (2 * sizeof(int16_t));
    render_locked(reinterpret_cast<int16_t*>(stream), frames);
    frames_delivered += frames;
}

// Sets up a freshly loaded module for background music.
void prepare_module(openmpt_module* module) {
    openmpt_module_set_repeat_count(module, -1);  // loop forever
    // Volume ramping softens the clicks of notes that start and stop; -1 is
    // libopenmpt's recommended strength (0 would turn it off).
    openmpt_module_set_render_param(module, OPENMPT_MODULE_RENDER_VOLUMERAMPING_STRENGTH, -1);
}

// Puts `module` in place of the playing one (null: silence) and releases the
// old one once the callback can no longer reach it.
void swap_module(openmpt_module* module) {
    openmpt_module* old;
    if (audio.device) SDL_LockAudioDevice(audio.device);
    old = audio.module;
    audio.module = module;
    if (audio.device) SDL_UnlockAudioDevice(audio.device);
    destroy_module(old);
}

openmpt_module* load_from_memory(const void* data, size_t size) {
    if (!data || size == 0) return nullptr;
    int error = 0;
    return openmpt_module_create_from_memory2(data, size, openmpt_log_func_silent, nullptr,
                                              openmpt_error_func_ignore, nullptr, &error,
                                              nullptr, nullptr);
}

uint32_t library_version_of_libopenmpt() { return openmpt_get_library_version(); }

}  // namespace

uint32_t (*platform_music_library_version)() = nullptr;

bool platform_music_version_compatible(uint32_t built, uint32_t runtime) {
    uint32_t built_major = built >> 24, built_minor = (built >> 16) & 0xFF;
    uint32_t major = runtime >> 24, minor = (runtime >> 16) & 0xFF;
    return major == built_major && minor >= built_minor;
}

uint32_t platform_music_built_version() { return OPENMPT_API_VERSION; }

bool platform_music_version_ok() {
    uint32_t runtime = platform_music_library_version ? platform_music_library_version()
                                                      : library_version_of_libopenmpt();
    return platform_music_version_compatible(OPENMPT_API_VERSION, runtime);
}

bool platform_audio_open(int rate) {
    platform_audio_close();
    if (rate <= 0) return false;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;

    SDL_AudioSpec want{};
    want.freq = rate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    // About 23 ms of sound per callback at every rate: short enough that a
    // new module is heard at once, long enough to be cheap.
    want.samples = Uint16(rate >= 44100 ? 1024 : rate >= 22050 ? 512 : 256);
    want.callback = audio_callback;
    SDL_AudioSpec have{};
    // No changes allowed: SDL converts to whatever the hardware wants, so we
    // always render exactly `rate` Hz, 16-bit stereo.
    SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    audio.device = device;
    audio.rate = rate;
    frames_delivered = 0;
    SDL_PauseAudioDevice(device, 0);
    return true;
}

bool platform_audio_is_open() { return audio.device != 0; }

int platform_audio_rate() { return audio.device ? audio.rate : 0; }

void platform_audio_close() {
    if (audio.device) {
        // The audio thread must be able to see that it is to end.
        if (audio.left_for_exit) SDL_UnlockAudioDevice(audio.device);
        // Closing waits for the callback to finish; after it nothing renders.
        SDL_CloseAudioDevice(audio.device);
        audio.device = 0;
        audio.left_for_exit = false;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    destroy_module(audio.module);
    audio.module = nullptr;
    audio.rate = 0;
}

void platform_audio_silence_for_exit() {
    if (audio.device && !audio.left_for_exit) {
        // Taking the device lock lets a callback in progress finish; then the
        // lock stays with this thread, so SDL's audio thread stops before its
        // next buffer: nothing more reaches the output, not even silence, as
        // when the output is closed. Paused, it calls back no more should the
        // lock ever be given up (platform_audio_close does, to close).
        SDL_LockAudioDevice(audio.device);
        SDL_PauseAudioDevice(audio.device, 1);
        audio.left_for_exit = true;
    }
    destroy_module(audio.module);
    audio.module = nullptr;
}

bool platform_audio_left_for_exit() { return audio.device && audio.left_for_exit; }

bool platform_music_play_memory(const void* data, size_t size) {
    // Without an output there is nothing to play into: the module is refused,
    // as a library that was never initialised refuses it.
    if (!audio.device) return false;
    openmpt_module* module = load_from_memory(data, size);
    if (!module) {
        swap_module(nullptr);
        return false;
    }
    prepare_module(module);
    swap_module(module);
    return true;
}

bool platform_music_play_file(const char* path) {
    if (!audio.device || !path) return false;
    // The whole file is read first: libopenmpt copies what it needs while
    // loading, so the bytes are dropped right after.
    std::vector<unsigned char> bytes;
    if (FILE* file = std::fopen(path, "rb")) {
        unsigned char chunk[65536];
        size_t got;
        while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
            bytes.insert(bytes.end(), chunk, chunk + got);
        std::fclose(file);
    }
    return platform_music_play_memory(bytes.data(), bytes.size());
}

void platform_music_stop() { swap_module(nullptr); }

void platform_music_set_muted(bool muted) {
    if (audio.device) SDL_LockAudioDevice(audio.device);
    audio.muted = muted;
    if (audio.device) SDL_UnlockAudioDevice(audio.device);
}

bool platform_music_muted() { return audio.muted; }

void platform_music_render(int16_t* out, size_t frames) {
    if (audio.device) SDL_LockAudioDevice(audio.device);
    render_locked(out, frames);
    if (audio.device) SDL_UnlockAudioDevice(audio.device);
}

uint64_t platform_audio_frames_delivered() { return frames_delivered; }

bool platform_music_playing() {
    if (audio.device) SDL_LockAudioDevice(audio.device);
    bool playing = audio.module != nullptr;
    if (audio.device) SDL_UnlockAudioDevice(audio.device);
    return playing;
}

// Background music: one tracker module plays, looping, while the magazine is
// read. The module named by the setting "music" starts with the program; a
// link to another module replaces it. The sound itself is made by the
// platform layer (platform_audio_*, platform_music_*).
#include "app/music.h"

#include <cstdio>
#include <string>

#include "app/links.h"
#include "app/settings.h"
#include "app/shell.h"
#include "app/viewer.h"
#include "platform/platform.h"
#include "vdisk/vfile.h"

namespace {

// The name of the module playing now, as its link named it; empty when
// nothing plays.

void error_box(const char* text) { platform_message_box("Error", text); }

}  // namespace

int music_check_version() {
    if (platform_music_version_ok()) return 1;
    error_box("BASS version 0.8 was not loaded");
    viewer.sound_enabled = 0;
    return 0;
}

void music_start() {
    if (viewer.sound_enabled == 1 && !platform_audio_open(viewer.settings.sample_rate)) {
        error_box("Can't initialize sound!");
        viewer.sound_enabled = 0;
    }
    // The setting names a link target; when it is a module the dispatcher
    // comes back through music_play. Anything else is not followed: a value a
    // magazine stored (reg://music#...) must not open a page, a URL or a
    // program at every start of the viewer.
    if (viewer.sound_enabled != 1) return;
    const char* music = viewer.settings.music_file;
    if (link_is_module_only(music))
        open_link(music);
    else if (music[0])
        std::fprintf(stderr, "zanto: the setting \"music\" [%s] is not a module; it is not opened\n", music);
}

int music_play(const char* target) {
    VFile* file = vfile_open(target, "rb");
    // A module that is not there changes nothing: the current one plays on.
    if (!file) return 1;

    platform_music_stop();
    viewer.music_name.clear();

    // An archive member is played from its bytes in the mounted archive; a
    // real file is read by its name.
    bool playing = file->is_host
                       ? platform_music_play_file(target)
                       : platform_music_play_memory(file->data, size_t(file->size > 0 ? file->size : 0));
    if (!playing) {
        // The old module is already gone: what follows is silence.
        error_box("Can't play music!");
        vfile_close(file);
        return 0;
    }
    viewer.music_name = target;
    vfile_close(file);
    return 1;
}

const char* music_current_name() { return viewer.music_name.empty() ? nullptr : viewer.music_name.c_str(); }

void music_shutdown() {
    platform_audio_close();
    viewer.music_name.clear();
}

// The run ends: the sound stops at once, without waiting for SDL's audio
// thread to drain (see platform_audio_silence_for_exit).
void music_shutdown_for_exit() {
    platform_audio_silence_for_exit();
    viewer.music_name.clear();
}

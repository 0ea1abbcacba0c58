// Plays one tune through the client's own music path: the event bus and the archives started,
// then the music player and the MIDI stream (FluidSynth into SDL audio, whichever driver
// SDL_AUDIODRIVER names) through the start-up table's optional services, the volume at full,
// loop off. It prints "music ID playing" once the tune is requested and "music ID ended" when
// the stream reports its end; after SECONDS (when given) it stops the tune instead and, under
// SDL's disk driver, prints "music ID stopped at frame N": the frames the music device had
// written to its capture when the stop was asked, so a test can find the stop in it. Run
// without arguments it plays the meadow tune aloud where audio and a soundfont exist.
//
//   music_harness [ASSETS_DIR ID [SECONDS]]
// Exit code 0 when the tune played (to its end, or for SECONDS), 2 when no MIDI device
// opened, 1 otherwise.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/startup.h"
#include "assets/assets.h"
#include "assets/cache.h"
#include "audio/midi_stream.h"
#include "audio/music.h"
#include "base/event_bus.h"
#include "base/thread.h"

namespace {

int32_t g_tune;
int g_ended;

void on_event(uint32_t event, const void* data) {
  if (event == EVENT_MUSIC_ENDED && data && ((const EventMusic*)data)->id == g_tune) g_ended = 1;
}

}  // namespace

int main(int argc, char** argv) {
  const char* assets_dir = argc > 2 ? argv[1] : HARNESS_ASSETS_DIR;
  g_tune = argc > 2 ? (int32_t)strtol(argv[2], nullptr, 0) : 1;
  double seconds = argc > 3 ? atof(argv[3]) : 0.0;
  const PlatformServices* services = platform_real_services();
  const int player_bit = 3, midi_bit = 5;

  event_bus_start();
  event_subscribe(on_event);
  assets_startup(assets_dir);
  services->optional_start[player_bit]();
  services->optional_start[midi_bit]();
  int status = 1;
  if (!midi_running()) {
    fprintf(stderr, "music_harness: no MIDI device opened\n");
    status = 2;
  } else {
    AssetHandle handle;
    asset_request_wait(&handle, ASSET_MUSIC, (uint32_t)g_tune);
    event_dispatch();
    if (!music_is_loaded(g_tune)) {
      fprintf(stderr, "music_harness: tune %d not loaded\n", g_tune);
    } else {
      music_set_volume(1.0f, 1.0f);
      music_set_loop(0);
      music_play(g_tune);
      printf("music %d playing\n", g_tune);
      fflush(stdout);
      int limit_ms = seconds > 0 ? (int)(seconds * 1000) : 600000;
      int waited = 0;
      for (; !g_ended && waited < limit_ms; waited += 5) {
        event_dispatch();
        sleep_ms(5);
      }
      if (g_ended) {
        sleep_ms(500);  // the last notes ring out
        printf("music %d ended\n", g_tune);
        status = 0;
      } else if (seconds > 0) {
        // The disk driver writes one device period at a time, paced in real time, so the
        // capture's size now is where the stop lands in it, within a period.
        const char* capture = getenv("SDL_DISKAUDIOFILE");
        struct stat written = {};
        int known = capture && stat((std::string(capture) + ".music").c_str(), &written) == 0;
        music_stop();
        sleep_ms(400);
        if (known)
          printf("music %d stopped at frame %lld\n", g_tune, (long long)written.st_size / 4);
        else
          printf("music %d stopped\n", g_tune);
        status = 0;
      } else {
        fprintf(stderr, "music_harness: tune %d never ended\n", g_tune);
      }
    }
  }
  services->optional_stop[midi_bit]();
  services->optional_stop[player_bit]();
  event_dispatch();
  assets_shutdown();
  event_unsubscribe(on_event);
  event_bus_stop();
  return status;
}

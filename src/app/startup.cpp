/*
 * Starts and stops the platform layer in a fixed order through a table of service functions, which
 * platform_set_services can replace wholesale. platform_startup brings up the event bus, checks
 * the backend, creates and shows the window and installs the renderer. Once the window exists, any
 * failure backs out through one shared path. Only after all of that does it mark the platform
 * started and bring up assets, locale, input, the device, the random source, drawing and the
 * optional slots the mask selects. platform_shutdown undoes these in reverse, and the
 * PlatformState flags let each function run at most once per installed table.
 */
#include "app/startup.h"

#include "assets/assets.h"
#include "assets/cache.h"
#include "assets/locale.h"
#include "assets/mesh.h"
#include "audio/audio.h"
#include "audio/mixer.h"
#include "audio/wave_output.h"
#include "base/arena.h"
#include "base/event_bus.h"
#include "base/intmap.h"
#include "base/random.h"
#include "input/input.h"
#include "input/mouse.h"
#include "net/crypto.h"
#include "net/socket.h"
#include "platform/clock.h"
#include "platform/message_box.h"
#include "render/draw.h"
#include "render/render.h"
#include "render/texture_prep.h"
#include "scene/labels.h"
#include "ui/ui_draw.h"

// Texts handed to message_error, one for each start-up step that can fail.
const char MSG_BACKEND_UNSUPPORTED[] =
    "Your system does not appear to support the rendering backend you have selected.";
const char MSG_WINDOW_FAILED[] =
    "Failed to create window, check to make sure display settings are supported by your monitor. If "
    "that fails, try again with windowed mode. Note: Some 3D accelerators do not support windowed mode. "
    "In that case, try adjusting the bitdepth of your desktop to a lower amount (for example 32 -> 16) / "
    "changing the resolution to something small, such as 640x480.";
const char MSG_RESOLUTION_UNSUPPORTED[] =
    "The renderer does not support your chosen resolution, please choose another resolution such as "
    "640x480.";
const char MSG_CONTEXT_FAILED[] =
    "Failed to create the rendering context. This could be because your system doesn't support the "
    "chosen backend or due to incorrect settings. Double check your configuration and try selecting a "
    "small well known resolution to start such as 640x480 and 16 bit color on Windows. Ideally "
    "configure your desktop to use the same settings. Use fullscreen mode. Also ensure that you have "
    "the latest drivers installed.";

// The reserved keyed cache of mask bit 0: created and released, used by nothing.
static IntMap* g_reserved_map;
static NodePool* g_reserved_pool;
static void reserved_cache_start(void) {
  g_reserved_map = intmap_create(32);
  g_reserved_pool = pool_create(16);
}
// The handles are cleared after release, so a later start begins again from null.
static void reserved_cache_stop(void) {
  intmap_destroy(g_reserved_map, nullptr);
  pool_destroy(g_reserved_pool);
  g_reserved_map = nullptr;
  g_reserved_pool = nullptr;
}

// Sockets and the random source report their own problems; start-up goes on without them.
static void sockets_start(void) { sock_startup(); }

// A texture that fails to load draws as the magenta fallback, made in the format the
// installed backend gives its class, so the archives start after the backend; a mesh that
// fails draws as the unit cube.
static void assets_start(const char* dir) {
  asset_set_placeholder(ASSET_TEXTURE, texture_fallback());
  asset_set_placeholder(ASSET_MESH, (void*)mesh_unit_cube());
  assets_startup(dir);
}
static void sockets_stop(void) { sock_cleanup(); }
static void random_source_start(void) { secure_random_open(); }

// The mouse layer reads the window created during start-up.
static void mouse_start_for_window(void) { mouse_start(platform_window()); }

// A positional initialiser, so entries must stay in the order of the PlatformServices fields. For
// example, window_set_display_mode_or_fallback fills the window_set_display_mode slot and
// assets_start fills assets_startup. The last two rows are the optional_start and optional_stop
// arrays: index i answers to mask bit i, so a slot's start and stop share a position.
static const PlatformServices REAL_SERVICES = {
    event_bus_start,
    event_bus_stop,
    event_dispatch,
    render_probe,
    window_create,
    render_check_resolution,
    window_set_display_mode_or_fallback,
    window_place_and_show,
    render_install,
    render_uninstall,
    display_restore,
    message_error,
    window_destroy,
    random_seed,
    clock_us,
    assets_start,
    assets_shutdown,
    locale_load,
    locale_unload,
    mouse_start_for_window,
    mouse_stop,
    input_start,
    input_stop,
    render_init_device,
    render_shutdown_device,
    random_source_start,
    secure_random_close,
    draw_startup,
    draw_shutdown,
    ui_draw_startup,
    ui_draw_shutdown,
    {reserved_cache_start, labels_start, mixer_start, music_start, waveout_start, midi_start, sockets_start},
    {reserved_cache_stop, labels_stop, mixer_stop, music_stop_player, waveout_stop, midi_stop, sockets_stop},
};

// start_attempted blocks a second platform_startup even after a failed one. started and shut_down
// gate platform_shutdown. mask records which optional slots were started, so shutdown stops
// exactly those.
struct PlatformState {
  bool start_attempted;
  bool started;
  bool window_created;
  bool shut_down;
  uint32_t mask;
};

static const PlatformServices* g_services = &REAL_SERVICES;
static PlatformState g_platform;
static Window g_window;

const PlatformServices* platform_real_services(void) { return &REAL_SERVICES; }

// A null table restores the real services. The state is reset so that startup and shutdown can run
// again against the new table.
void platform_set_services(const PlatformServices* services) {
  g_services = services ? services : &REAL_SERVICES;
  g_platform = PlatformState{};
}

// The window is one static object, so its address is the same whether or not creation succeeded.
Window* platform_window(void) { return &g_window; }

// Failure once the window exists: desktop mode back, message, window gone.
static int platform_fail_with_window(const char* message) {
  const PlatformServices* s = g_services;
  s->display_restore();
  s->message_error(message);
  s->window_destroy(&g_window);
  // The event bus was started first, so it is stopped last. Returning 0 lets callers return this
  // call directly as the start-up result.
  s->event_bus_stop();
  return 0;
}

int platform_startup(const StartupParams* p) {
  // A second call returns 0 without doing anything, whether the first call succeeded or failed.
  if (g_platform.start_attempted) return 0;
  g_platform.start_attempted = true;
  const PlatformServices* s = g_services;
  s->event_bus_start();
  // Before a window exists, a failure only needs the message and the event bus stopped.
  if (!s->render_probe(p->backend)) {
    s->message_error(MSG_BACKEND_UNSUPPORTED);
    s->event_bus_stop();
    return 0;
  }
  if (!s->window_create(&g_window, p->width, p->height, p->bit_depth, p->refresh, p->display_mode, p->monitor,
                        p->vsync, p->title)) {
    s->message_error(MSG_WINDOW_FAILED);
    s->event_bus_stop();
    return 0;
  }
  // Only backend 1 gets this check. It tests the values stored in the window after creation, not
  // the requested parameters.
  if (p->backend == 1 && !s->render_check_resolution(p->backend, g_window.width, g_window.height,
                                                     g_window.bit_depth, g_window.refresh))
    return platform_fail_with_window(MSG_RESOLUTION_UNSUPPORTED);
  if (!s->window_set_display_mode(&g_window)) return platform_fail_with_window(MSG_WINDOW_FAILED);
  s->window_place_and_show(&g_window);
  if (!s->render_install(&g_window, p->backend)) return platform_fail_with_window(MSG_CONTEXT_FAILED);

  // Only now is the start recorded. A failure above leaves started false, so platform_shutdown
  // does nothing and the failure path alone has cleaned up.
  g_platform.window_created = true;
  g_platform.started = true;
  g_platform.mask = p->mask;
  s->random_seed(s->clock_us());
  // These later steps are not checked: once the renderer is installed, start-up returns 1.
  s->assets_startup(p->assets_dir);
  s->locale_load(p->assets_dir, p->language);
  s->mouse_start();
  s->input_start();
  s->render_init_device();
  s->secure_random_open();
  s->draw_startup();
  s->ui_draw_startup();
  // Mask bits 0 to 6 pick the seven optional slots in table order, and higher bits are ignored;
  // mask 0b101 starts the reserved cache (bit 0) and the mixer (bit 2).
  for (int bit = 0; bit < 7; bit++)
    if (p->mask & (1u << bit)) s->optional_start[bit]();
  return 1;
}

void platform_shutdown(void) {
  // Runs only after a successful start, and only once; a failed or never-run start leaves nothing
  // to stop.
  if (g_platform.shut_down || !g_platform.started) return;
  g_platform.shut_down = true;
  const PlatformServices* s = g_services;
  // Queued events are dispatched once before anything is stopped.
  s->event_dispatch();
  // The optional slots stop in reverse bit order, using the mask saved at start-up, before the
  // core services are stopped.
  for (int bit = 6; bit >= 0; bit--)
    if (g_platform.mask & (1u << bit)) s->optional_stop[bit]();
  s->ui_draw_shutdown();
  s->draw_shutdown();
  s->secure_random_close();
  s->render_shutdown_device();
  s->input_stop();
  s->mouse_stop();
  s->locale_unload();
  s->assets_shutdown();
  // window_created is set together with started, so in the code shown this test holds whenever
  // shutdown gets this far.
  if (g_platform.window_created) {
    s->render_uninstall(&g_window);
    s->window_destroy(&g_window);
  }
  s->event_bus_stop();
  // started goes false but shut_down stays true, so a later call still returns early.
  g_platform.started = false;
}

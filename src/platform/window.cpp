/*
 * Creates, places and destroys the client's top-level window through whichever WindowSystem table
 * is installed, and drives full-screen mode changes through the display module. Calls are expected
 * in order: window_create, then window_set_display_mode or its fallback, then
 * window_place_and_show, and window_destroy last. Two file-level values are shared by every
 * function here: the installed system table, chosen lazily, and a copy of the renderer hooks that
 * the window procedure's resize and suspend calls go through. The placement arithmetic works in
 * 96-dpi units and scales by the window's DPI.
 */
#include "platform/window.h"

#include <cstdio>
#include <cstring>

#include "base/fatal.h"
#include "platform/display.h"
#include "platform/sdl_window.h"

// Null until installed; the first window_system call then picks the SDL table.
static const WindowSystem* g_system;
// Held by value, so the caller's struct need not outlive the call; all-null hooks make the two
// forwarders do nothing.
static WindowRendererHooks g_hooks;

void window_set_system(const WindowSystem* system) { g_system = system; }

const WindowSystem* window_system(void) {
  if (!g_system) g_system = sdl_window_system();
  return g_system;
}

void window_set_renderer_hooks(const WindowRendererHooks* hooks) {
  if (hooks)
    g_hooks = *hooks;
  else
    g_hooks = WindowRendererHooks{};
}

void window_renderer_resize(int width, int height) {
  if (g_hooks.resize) g_hooks.resize(width, height);
}

void window_renderer_suspend(Window* window, int flag) {
  if (g_hooks.suspend) g_hooks.suspend(window, flag);
}

int window_create(Window* window, int width, int height, int bit_depth, int refresh, int display_mode,
                  int monitor, int vsync, const char* title) {
  // Every field starts at zero, so held buttons and key state never carry over, and on failure the
  // handle stays null, which makes window_destroy return at once.
  memset(window, 0, sizeof *window);
  void* handle = window_system()->create(title, display_mode == DISPLAY_FULL_SCREEN);
  if (!handle) return 0;
  window->handle = handle;
  // Sizes below 320 x 200 are raised to it: 100 x 50 becomes 320 x 200.
  window->width = width < 320 ? 320 : width;
  window->height = height < 200 ? 200 : height;
  window->bit_depth = bit_depth;
  window->refresh = refresh;
  window->display_mode = display_mode;
  window->monitor = monitor;
  window->vsync = vsync;
  display_set_window(handle);
  fatal_set_display_restore(display_restore);
  return 1;
}

// Multiplies and divides with rounding, as a DPI scale does.
static int mul_div(int value, int numerator, int denominator) {
  // The product is taken in 64 bits so large sizes at high DPI cannot overflow; adding or
  // subtracting half the denominator rounds halves away from zero, e.g. 101 x 120 / 96 = 126.25
  // gives 126.
  int64_t product = (int64_t)value * numerator;
  int64_t half = denominator / 2;
  return (int)(product >= 0 ? (product + half) / denominator : (product - half) / denominator);
}

Rect window_windowed_rect(int width, int height, int dpi, Rect frame, Rect work) {
  int client_w = mul_div(width, dpi, 96);
  int client_h = mul_div(height, dpi, 96);
  int outer_w = client_w + frame.left + frame.right;
  int outer_h = client_h + frame.top + frame.bottom;
  int work_w = work.right - work.left;
  int work_h = work.bottom - work.top;
  // Clamping before centring keeps the window from starting left of or above the work area.
  // Example: 640 x 480 with frame {4, 24, 4, 4} in a 1280 x 1000 work area gives 648 x 508, placed
  // at (1280 - 648) / 2 = 316 and (1000 - 508) / 2 = 246.
  if (outer_w > work_w) outer_w = work_w;
  if (outer_h > work_h) outer_h = work_h;
  int x = work.left + (work_w - outer_w) / 2;
  int y = work.top + (work_h - outer_h) / 2;
  return Rect{x, y, x + outer_w, y + outer_h};
}

void window_minimum_client_size(int dpi, int* width, int* height) {
  *width = mul_div(320, dpi, 96);
  *height = mul_div(200, dpi, 96);
}

void monitor_rects(Window* window, int monitor, Rect* monitor_rect, Rect* work_rect) {
  const WindowSystem* sys = window_system();
  // A negative monitor skips straight to the monitor nearest the window.
  if (monitor >= 0 && sys->monitor_rects(monitor, monitor_rect, work_rect)) return;
  int nearest = window && window->handle ? sys->monitor_of_window(window->handle) : 0;
  // Fallbacks in turn: the nearest monitor, monitor 0, then a fixed 640 x 480 rectangle.
  if (!sys->monitor_rects(nearest, monitor_rect, work_rect) &&
      !sys->monitor_rects(0, monitor_rect, work_rect)) {
    *monitor_rect = Rect{0, 0, 640, 480};
    *work_rect = *monitor_rect;
  }
  // An empty work area means the system did not report one: use the whole monitor.
  if (work_rect->right <= work_rect->left || work_rect->bottom <= work_rect->top) *work_rect = *monitor_rect;
}

// The client rectangle inside an outer rectangle.
static Rect client_of(Rect outer, Rect frame) {
  return Rect{outer.left + frame.left, outer.top + frame.top, outer.right - frame.right,
              outer.bottom - frame.bottom};
}

int window_set_display_mode(Window* window) {
  // Only full screen changes the display mode.
  if (window->display_mode != DISPLAY_FULL_SCREEN) return 1;
  DisplayMode modes[DISPLAY_MODES_MAX];
  int count = window_system()->list_modes(window->handle, modes, DISPLAY_MODES_MAX);
  DisplayMode desktop = display_current_mode();
  DisplayMode request = {window->width, window->height, window->bit_depth, window->refresh};
  // display_match_mode may rewrite the request's depth and refresh (to the desktop's, or to 0 for
  // size only); 0 when no listed mode has that size.
  if (!display_match_mode(modes, count, desktop, &request)) return 0;
  window->width = request.width;
  window->height = request.height;
  // Tried in turn: the matched mode, the desktop's depth and refresh, then size alone.
  if (display_apply(request.width, request.height, request.bit_depth, request.refresh)) return 1;
  if (display_apply(request.width, request.height, desktop.bit_depth, desktop.refresh)) return 1;
  if (desktop.bit_depth == 0 && desktop.refresh == 0) return 1;
  if (display_apply(request.width, request.height, 0, 0)) return 1;
  // Every attempt failed: the desktop mode is put back before reporting failure.
  display_restore();
  return 0;
}

int window_set_display_mode_or_fallback(Window* window) {
  if (window_set_display_mode(window)) return 1;
  // The requested size is kept for the message, because the monitor's size overwrites it below.
  const int width = window->width, height = window->height;
  window->display_mode = DISPLAY_BORDERLESS;
  monitor_rects(window, window->monitor, &window->monitor_rect, &window->work_rect);
  // Borderless over the whole monitor, not just its work area.
  window->width = window->monitor_rect.right - window->monitor_rect.left;
  window->height = window->monitor_rect.bottom - window->monitor_rect.top;
  fprintf(stderr, "Full screen at %d x %d is not available; using the desktop's %d x %d instead.\n", width,
          height, window->width, window->height);
  return 1;
}

void window_place_and_show(Window* window) {
  const WindowSystem* sys = window_system();
  void* h = window->handle;
  if (window->display_mode == DISPLAY_BORDERLESS) {
    monitor_rects(window, window->monitor, &window->monitor_rect, &window->work_rect);
    // Borderless: the frame is removed and the client area covers the whole monitor.
    sys->set_bordered(h, 0);
    sys->set_client_rect(h, window->monitor_rect);
  } else if (window->display_mode == DISPLAY_FULL_SCREEN) {
    sys->set_topmost(h, 1);
    // Full screen: the client sits at the origin at the mode's size.
    sys->set_client_rect(h, Rect{0, 0, window->width, window->height});
  } else {
    int dpi = sys->dpi(h);
    // A DPI the system does not report counts as 96, a scale of 1.
    if (dpi <= 0) dpi = 96;
    Rect frame = {0, 0, 0, 0};
    // frame is zeroed first so that a system that writes nothing leaves no frame.
    sys->frame(h, &frame);
    Rect monitor, work;
    // Only the work area is used for a windowed placement; the monitor rectangle is ignored here.
    monitor_rects(window, window->monitor, &monitor, &work);
    Rect outer = window_windowed_rect(window->width, window->height, dpi, frame, work);
    int min_w, min_h;
    window_minimum_client_size(dpi, &min_w, &min_h);
    sys->set_minimum_client_size(h, min_w, min_h);
    sys->set_client_rect(h, client_of(outer, frame));
  }
  sys->show(h);
}

void window_destroy(Window* window) {
  if (!window->handle) return;
  // The desktop mode is put back before the window goes, and the display module then forgets the
  // window.
  display_restore();
  window_system()->destroy(window->handle);
  display_set_window(nullptr);
  window->handle = nullptr;
}

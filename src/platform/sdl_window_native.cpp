// Kept apart from the window table: the system window header brings the window system's own
// headers, whose types and macros (X11's Window, None and Bool) must not meet the rest of the
// SDL code.
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

#include <cstdint>

#include "platform/sdl_window_native.h"

void* sdl_window_native(void* handle) {
  if (!handle) return nullptr;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo((SDL_Window*)handle, &info)) return nullptr;
  switch (info.subsystem) {
#if defined(SDL_VIDEO_DRIVER_WINDOWS)
    case SDL_SYSWM_WINDOWS:
      return (void*)info.info.win.window;
#endif
#if defined(SDL_VIDEO_DRIVER_X11)
    case SDL_SYSWM_X11:
      return (void*)(uintptr_t)info.info.x11.window;
#endif
    default:
      return nullptr;
  }
}

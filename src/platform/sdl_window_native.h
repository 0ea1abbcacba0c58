#pragma once
// Apart from sdl_window.h: its user includes the window system's headers, whose Window type
// would clash with ours.
// The system's own handle of a window the SDL table created, for renderers that drive the
// system's graphics interfaces themselves: the HWND on Windows, the X11 window id under X11.
// Null when the window system gives none (a null handle, or a driver without one).
void* sdl_window_native(void* handle);

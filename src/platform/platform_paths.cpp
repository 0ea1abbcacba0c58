/*
 * Finds the program's and the user's directories through SDL, and makes or tests single paths.
 * Paths from SDL come back through one helper that frees them. It answers 1 when copied, 0 with no
 * path or no room, and -1 when too long. Directory creation counts an existing directory as
 * success.
 */
#include "platform/platform_paths.h"

#include <SDL.h>
#include <errno.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstring>

// Copies an SDL-owned path without its trailing separator and frees it.
static int platform_take_sdl_path(char* sdl_path, char* out, size_t size) {
  if (!out || size == 0) {
    SDL_free(sdl_path);
    return 0;
  }
  out[0] = 0;
  if (!sdl_path) return 0;
  size_t n = strlen(sdl_path);
  while (n > 1 && (sdl_path[n - 1] == '/' || sdl_path[n - 1] == '\\')) n--;
  int result = n == 0 ? 0 : (n < size ? 1 : -1);
  if (result == 1) {
    memcpy(out, sdl_path, n);
    out[n] = 0;
  }
  SDL_free(sdl_path);
  return result;
}

int platform_base_dir(char* out, size_t size) { return platform_take_sdl_path(SDL_GetBasePath(), out, size); }

int platform_user_data_dir(char* out, size_t size) {
  return platform_take_sdl_path(SDL_GetPrefPath(nullptr, "Ostrevane"), out, size);
}

#ifdef _WIN32
// Windows has no permission bits to give and no symbolic links to leave unfollowed.
static int make_one_dir(const char* path) { return mkdir(path); }
static int stat_unfollowed(const char* path, struct stat* info) { return stat(path, info); }
#else
static int make_one_dir(const char* path) { return mkdir(path, 0755); }
static int stat_unfollowed(const char* path, struct stat* info) { return lstat(path, info); }
#endif

int platform_make_dir(const char* path) {
  if (!path || !path[0]) return 0;
  if (make_one_dir(path) == 0) return 1;
  struct stat info;
  // A directory that already exists counts as made. stat follows links here, so a link to a
  // directory passes, but a file of that name fails.
  return errno == EEXIST && stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

int platform_path_exists(const char* path) {
  if (!path || !path[0]) return 0;
  struct stat info;
  if (stat_unfollowed(path, &info) == 0) return 1;
  // Only a definite absence answers 0; other errors, such as permission denied, count as present.
  return !(errno == ENOENT || errno == ENOTDIR);
}

/*
 * Windows versions of the POSIX calls mkdtemp, fmemopen, setenv and unsetenv, compiled only when
 * _WIN32 is defined.
 */
#ifdef _WIN32
#include "support/win32_compat.h"

#include <direct.h>
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <windows.h>

// Rejects a null pattern, or one that does not end in XXXXXX, with EINVAL. Otherwise it makes up
// to 1000 attempts, each filling the last six characters from the 36-character set and rewriting
// the pattern in place. It returns the pattern when _mkdir succeeds, gives up at once on any error
// other than EEXIST, and returns null after 1000 collisions.
char* mkdtemp(char* pattern) {
  size_t n = pattern ? strlen(pattern) : 0;
  if (n < 6 || strcmp(pattern + n - 6, "XXXXXX") != 0) {
    errno = EINVAL;
    return nullptr;
  }
  static const char LETTERS[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  unsigned seed = (unsigned)GetTickCount() ^ (unsigned)GetCurrentProcessId() << 16;
  for (int attempt = 0; attempt < 1000; attempt++) {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    unsigned v = seed ^ (unsigned)now.QuadPart ^ (unsigned)attempt * 2654435761u;
    for (int i = 0; i < 6; i++) {
      pattern[n - 6 + i] = LETTERS[v % 36];
      v = v / 36 + (unsigned)attempt * 7919u + (unsigned)i;
    }
    if (_mkdir(pattern) == 0) return pattern;
    if (errno != EEXIST) return nullptr;
  }
  return nullptr;
}

// Only modes starting with 'r' are accepted. The bytes are written to a fresh temporary file that
// is rewound to its start; a size of 0 skips the write.
FILE* fmemopen(void* bytes, size_t size, const char* mode) {
  if (!mode || mode[0] != 'r') {
    errno = EINVAL;
    return nullptr;
  }
  char folder[MAX_PATH], path[MAX_PATH];
  if (!GetTempPathA(MAX_PATH, folder) || !GetTempFileNameA(folder, "mem", 0, path)) return nullptr;
  // D: the C runtime deletes the file when the stream is closed.
  FILE* file = fopen(path, "w+bD");
  if (!file) return nullptr;
  if ((size && fwrite(bytes, 1, size, file) != size) || fseek(file, 0, SEEK_SET) != 0) {
    fclose(file);
    return nullptr;
  }
  return file;
}

// With overwrite 0 and the name already set, the value is left unchanged and 0 is returned.
int setenv(const char* name, const char* value, int overwrite) {
  if (!overwrite && getenv(name)) return 0;
  return _putenv_s(name, value) == 0 ? 0 : -1;
}

// An empty value removes the variable from the C runtime's environment.
int unsetenv(const char* name) { return _putenv_s(name, "") == 0 ? 0 : -1; }
#endif

#include <windows.h>

#include "platform/lib_system.h"

void* lib_system_open(const char* name) {
  // A library that is missing or fails to load answers null; Windows must not ask the user
  // to insert a disk or report the failure in a box of its own.
  UINT previous = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  HMODULE module = LoadLibraryA(name);
  SetErrorMode(previous);
  return (void*)module;
}

void* lib_system_symbol(void* handle, const char* symbol) {
  return (void*)GetProcAddress((HMODULE)handle, symbol);
}

void lib_system_close(void* handle) { FreeLibrary((HMODULE)handle); }

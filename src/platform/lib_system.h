#pragma once
// The system's loader under lib_open (lib.h): dlopen on POSIX (lib_posix.cpp), LoadLibraryA
// on Windows (lib_win32.cpp), chosen by the build. Handles are opaque; null is failure.
void* lib_system_open(const char* name);
void* lib_system_symbol(void* handle, const char* symbol);
void lib_system_close(void* handle);

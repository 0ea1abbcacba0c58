/*
 * Maps onto dlopen, dlsym and dlclose, resolving all symbols at load time and keeping them local
 * to the handle.
 */
#include <dlfcn.h>

#include "platform/lib_system.h"

void* lib_system_open(const char* name) { return dlopen(name, RTLD_NOW | RTLD_LOCAL); }
void* lib_system_symbol(void* handle, const char* symbol) { return dlsym(handle, symbol); }
void lib_system_close(void* handle) { dlclose(handle); }

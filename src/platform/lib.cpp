/*
 * Opens a library by name from a fixed registry of fakes when the name is registered, and
 * otherwise through the system loader, wrapping either in a heap Lib. Each Lib holds exactly one
 * of a registry entry or a loader handle, and lib_symbol and lib_close branch on which one it
 * holds. An atomic counter tracks the Libs not yet closed.
 */
#include "platform/lib.h"

#include <atomic>
#include <cstring>

#include "base/mem.h"
#include "base/strings.h"
#include "platform/lib_system.h"

namespace {

struct FakeLib {
  const char* name;
  const FakeLibSymbol* symbols;
  int count;
};

constexpr int FAKE_LIB_LIMIT = 16;
FakeLib g_fakes[FAKE_LIB_LIMIT];
int g_fake_count;
std::atomic<int> g_open_count;

const FakeLib* fake_find(const char* name) {
  for (int i = 0; i < g_fake_count; i++)
    if (string_icase_equal(g_fakes[i].name, name) == 0) return &g_fakes[i];
  return nullptr;
}

}  // namespace

struct Lib {
  // Points into g_fakes, so replacing that entry changes what an open Lib answers.
  const FakeLib* fake;
  void* handle;
};

Lib* lib_open(const char* name) {
  if (!name || !*name) return nullptr;
  const FakeLib* fake = fake_find(name);
  void* handle = nullptr;
  if (!fake) {
    handle = lib_system_open(name);
    if (!handle) return nullptr;
  }
  Lib* lib = (Lib*)mem_alloc(sizeof(Lib));
  lib->fake = fake;
  lib->handle = handle;
  g_open_count++;
  return lib;
}

void* lib_symbol(Lib* lib, const char* symbol) {
  if (!lib || !symbol) return nullptr;
  if (lib->fake) {
    for (int i = 0; i < lib->fake->count; i++)
      if (strcmp(lib->fake->symbols[i].name, symbol) == 0) return lib->fake->symbols[i].address;
    return nullptr;
  }
  return lib_system_symbol(lib->handle, symbol);
}

void lib_close(Lib* lib) {
  if (!lib) return;
  // Fakes carry no handle, so only real libraries reach the loader.
  if (lib->handle) lib_system_close(lib->handle);
  mem_free(lib);
  g_open_count--;
}

int lib_register_fake(const char* name, const FakeLibSymbol* symbols, int count) {
  if (!name || count < 0) return 0;
  for (int i = 0; i < g_fake_count; i++) {
    // A name equal in any case replaces its entry in place, so a full registry still accepts it.
    if (string_icase_equal(g_fakes[i].name, name) == 0) {
      g_fakes[i] = FakeLib{name, symbols, count};
      return 1;
    }
  }
  if (g_fake_count >= FAKE_LIB_LIMIT) return 0;
  g_fakes[g_fake_count++] = FakeLib{name, symbols, count};
  return 1;
}

void lib_clear_fakes(void) { g_fake_count = 0; }

int lib_open_count(void) { return g_open_count.load(); }

/*
 * Tests the library layer both ways. A registered fake opens under a name in another case and
 * answers only its own symbols; real system libraries come from the loader while missing names
 * fail; and the registry stops at 16 entries. Tests that register fakes clear them at the end.
 */
#include "platform/lib.h"

#include <gtest/gtest.h>

namespace {

int fake_answer(void) { return 42; }

TEST(Lib, FakeLibrariesResolveTheirSymbolsWhateverTheCaseOfTheName) {
  static const FakeLibSymbol symbols[] = {{"Direct3DCreate9", (void*)fake_answer}};
  ASSERT_TRUE(lib_register_fake("d3d9.dll", symbols, 1));
  // Checked as a difference, so the test holds whatever the count was before.
  int before = lib_open_count();
  Lib* lib = lib_open("D3D9.DLL");
  ASSERT_NE(lib, nullptr);
  EXPECT_EQ(lib_open_count(), before + 1);
  EXPECT_EQ(lib_symbol(lib, "Direct3DCreate9"), (void*)fake_answer);
  EXPECT_EQ(lib_symbol(lib, "direct3dcreate9"), nullptr) << "symbols are matched exactly";
  EXPECT_EQ(lib_symbol(lib, "Missing"), nullptr);
  lib_close(lib);
  EXPECT_EQ(lib_open_count(), before);
  lib_clear_fakes();
#ifdef _WIN32
  // Windows has a d3d9.dll of its own: once the fake is gone, the real one answers.
  Lib* real = lib_open("d3d9.dll");
  ASSERT_NE(real, nullptr);
  EXPECT_NE(lib_symbol(real, "Direct3DCreate9"), nullptr);
  EXPECT_NE(lib_symbol(real, "Direct3DCreate9"), (void*)fake_answer);
  lib_close(real);
#else
  EXPECT_EQ(lib_open("d3d9.dll"), nullptr) << "no such library exists on this system";
#endif
}

#ifdef _WIN32
const char* const REAL_LIBRARY = "kernel32.dll";
const char* const REAL_SYMBOL = "GetTickCount";
const char* const MISSING[] = {"Glide3x.dll", "", "C:\\nonexistent\\libx.dll"};
#else
const char* const REAL_LIBRARY = "libz.so.1";
const char* const REAL_SYMBOL = "crc32";
// The empty name is refused by lib_open itself, before the loader is asked.
const char* const MISSING[] = {"Glide3x.dll", "ddraw.dll", "", "/nonexistent/libx.so"};
#endif

TEST(Lib, RealLibrariesComeFromTheDynamicLoader) {
  Lib* lib = lib_open(REAL_LIBRARY);
  ASSERT_NE(lib, nullptr);
  EXPECT_NE(lib_symbol(lib, REAL_SYMBOL), nullptr);
  EXPECT_EQ(lib_symbol(lib, "no_such_symbol_here"), nullptr);
  lib_close(lib);
  // Nothing is opened for the missing names, so no close follows.
  for (const char* name : MISSING) EXPECT_EQ(lib_open(name), nullptr) << name;
  EXPECT_EQ(lib_open(nullptr), nullptr);
  EXPECT_EQ(lib_symbol(nullptr, "crc32"), nullptr);
  lib_close(nullptr);
}

TEST(Lib, TheRegistryIsBounded) {
  static const char* names[] = {"a0", "a1", "a2", "a3", "a4", "a5", "a6", "a7", "a8",
                                "a9", "b0", "b1", "b2", "b3", "b4", "b5", "b6"};
  int accepted = 0;
  // Seventeen names with no symbols: the first 16 fill the registry and the last is refused.
  for (const char* name : names) accepted += lib_register_fake(name, nullptr, 0);
  EXPECT_EQ(accepted, 16);
  EXPECT_TRUE(lib_register_fake("A0", nullptr, 0)) << "replacing an entry needs no room";
  lib_clear_fakes();
}

}  // namespace

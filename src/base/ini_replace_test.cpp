// Saving over a file that exists, on every platform: Windows's own rename refuses an existing
// destination, so the finished copy must replace the file another way there.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/ini.h"
#include "support/test_files.h"

TEST(IniReplace, EverySaveReplacesTheFileAndLeavesNoCopy) {
  TestTempDir dir("ini_replace");
  std::string path = dir / "settings.ini";
  // A copy left by an interrupted save must not block the next one either.
  test_write_file(path + ".tmp", "leftover");
  IniDocument* doc = ini_create();
  for (int value : {1, 2, 3}) {
    ASSERT_EQ(ini_set_int(doc, "Display", "DISPLAY_WIDTH", value), 1);
    ASSERT_EQ(ini_save(doc, path.c_str()), 1) << "save " << value;
    IniDocument* saved = ini_load(path.c_str());
    int width = 0;
    EXPECT_EQ(ini_get_int(saved, "Display", "DISPLAY_WIDTH", &width, 0), 1);
    EXPECT_EQ(width, value);
    ini_destroy(saved);
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
  }
  ini_destroy(doc);
}

#include "support/locale_blob.h"

#include <vector>

#include "assets/locale.h"

int test_locale_load_texts(const std::map<uint32_t, std::string>& texts) {
  std::vector<uint8_t> blob;
  auto put = [&](uint32_t v) {
    for (int i = 0; i < 4; i++) blob.push_back((uint8_t)(v >> (8 * i)));
  };
  put(LOCALE_VERSION);
  put(0);
  put((uint32_t)texts.size());
  std::string strings;
  uint32_t index = 0;  // the map's order is the key order the table keeps
  for (const auto& [key, text] : texts) {
    put(key);
    put(LOCALE_TEXT);
    put(index++);
    strings += text;
    strings += '\0';
  }
  blob.insert(blob.end(), strings.begin(), strings.end());
  return locale_load_blob(blob.data(), blob.size(), 1);
}

int test_locale_load_assets(const std::map<uint32_t, uint32_t>& assets) {
  std::vector<uint8_t> blob;
  auto put = [&](uint32_t v) {
    for (int i = 0; i < 4; i++) blob.push_back((uint8_t)(v >> (8 * i)));
  };
  put(LOCALE_VERSION);
  put(0);
  put((uint32_t)assets.size());
  for (const auto& [key, id] : assets) {
    put(key);
    put(LOCALE_ASSET);
    put(id);
  }
  return locale_load_blob(blob.data(), blob.size(), 1);
}

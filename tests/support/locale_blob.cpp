/*
 * Serializes key maps into a locale blob and loads it through locale_load_blob. The header is
 * three little-endian words: the version, 0 and the record count. Then comes one three-word record
 * per entry, and last the zero-terminated texts in record order. The texts-only and assets-only
 * entry points pass an empty map for the other side.
 */
#include "support/locale_blob.h"

#include <vector>

#include "assets/locale.h"

int test_locale_load_texts(const std::map<uint32_t, std::string>& texts) { return test_locale_load(texts, {}); }

int test_locale_load(const std::map<uint32_t, std::string>& texts, const std::map<uint32_t, uint32_t>& assets) {
  std::vector<uint8_t> blob;
  auto put = [&](uint32_t v) {
    for (int i = 0; i < 4; i++) blob.push_back((uint8_t)(v >> (8 * i)));
  };
  put(LOCALE_VERSION);
  put(0);
  put((uint32_t)(texts.size() + assets.size()));
  std::string strings;
  uint32_t index = 0;
  // Records in key order, as the table keeps them.
  auto t = texts.begin();
  auto a = assets.begin();
  while (t != texts.end() || a != assets.end()) {
    // Merges the two sorted maps. When a key is in both, the asset record is written first and the
    // text record follows with the same key. For example, texts {5:"x"} and assets {3:9} give an
    // asset record for key 3 holding 9, then a text record for key 5 holding 0.
    if (a == assets.end() || (t != texts.end() && t->first < a->first)) {
      put(t->first);
      put(LOCALE_TEXT);
      // Counts text records only, so the value is the text's position among the strings appended
      // below.
      put(index++);
      strings += t->second;
      strings += '\0';
      ++t;
    } else {
      put(a->first);
      put(LOCALE_ASSET);
      put(a->second);
      ++a;
    }
  }
  blob.insert(blob.end(), strings.begin(), strings.end());
  return locale_load_blob(blob.data(), blob.size(), 1);
}

int test_locale_load_assets(const std::map<uint32_t, uint32_t>& assets) { return test_locale_load({}, assets); }

#pragma once
// A locale table made in memory from key -> text pairs (every record a text), loaded as the
// client's locale: what tests, fuzz targets and benchmarks use instead of the built archive.
#include <cstdint>
#include <map>
#include <string>

// locale_load_blob's answer: 1 when loaded.
int test_locale_load_texts(const std::map<uint32_t, std::string>& texts);
// The same with asset records (key -> asset id) beside the texts.
int test_locale_load(const std::map<uint32_t, std::string>& texts, const std::map<uint32_t, uint32_t>& assets);
// The same with every record an asset id (key -> id).
int test_locale_load_assets(const std::map<uint32_t, uint32_t>& assets);

// The definition caches beside plain references in the same run:
// - look-up hits on 10,000 stored item ids, random and clustered (i << 16, ids that share
//   their low bits), beside std::unordered_map::find on the same ids;
// - storing 10,000 definitions with 32-byte names (record, name and text copied into the
//   arena and filed under the id), beside malloc and memcpy of the same bytes, and beside the
//   same copies filed in a std::unordered_map.
// Items processed: look-ups or definitions.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <unordered_map>
#include <vector>

#include "game/definitions.h"
#include "net/net.h"

namespace {

constexpr int kCount = 10000;

void no_send(uint16_t, const uint8_t*, uint32_t) {}

std::vector<int32_t> ids_of(int clustered) {
  std::vector<int32_t> ids;
  std::mt19937 rng(7);
  for (int i = 0; i < kCount; i++) ids.push_back(clustered ? (int32_t)((i + 1) << 16) : (int32_t)(rng() | 1));
  return ids;
}

std::vector<int32_t> shuffled(std::vector<int32_t> ids) {
  std::mt19937 rng(11);
  std::shuffle(ids.begin(), ids.end(), rng);
  return ids;
}

MsgDefItem item_named(int32_t id, const char* name) {
  MsgDefItem d = {};
  d.id = id;
  d.name = name;
  d.text = "Fresh from the oven.";
  d.a[0] = 3;
  return d;
}

const char kName[] = "An item with a thirty-two name.";  // 31 letters and the end: 32 bytes

void BM_DefinitionLookUp(benchmark::State& state) {
  net_set_world_send_hook(no_send);
  defs_init();
  const std::vector<int32_t> ids = ids_of((int)state.range(0));
  for (int32_t id : ids) {
    const MsgDefItem d = item_named(id, kName);
    item_def_store(id, &d);
  }
  const std::vector<int32_t> order = shuffled(ids);
  for (auto _ : state)
    for (int32_t id : order) benchmark::DoNotOptimize(item_def(id));
  state.SetItemsProcessed(state.iterations() * kCount);
  defs_shutdown();
  net_set_world_send_hook(nullptr);
}
BENCHMARK(BM_DefinitionLookUp)->Arg(0)->Arg(1)->ArgName("clustered");

void BM_ReferenceUnorderedMapFind(benchmark::State& state) {
  const std::vector<int32_t> ids = ids_of((int)state.range(0));
  std::unordered_map<int32_t, MsgDefItem*> map;
  std::vector<MsgDefItem> records(kCount);
  for (int i = 0; i < kCount; i++) map[ids[i]] = &records[i];
  const std::vector<int32_t> order = shuffled(ids);
  for (auto _ : state)
    for (int32_t id : order) benchmark::DoNotOptimize(map.find(id)->second);
  state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_ReferenceUnorderedMapFind)->Arg(0)->Arg(1)->ArgName("clustered");

void BM_DefinitionStore(benchmark::State& state) {
  net_set_world_send_hook(no_send);
  const std::vector<int32_t> ids = ids_of(0);
  for (auto _ : state) {
    state.PauseTiming();
    defs_init();
    state.ResumeTiming();
    for (int32_t id : ids) {
      const MsgDefItem d = item_named(id, kName);
      benchmark::DoNotOptimize(item_def_store(id, &d));
    }
    state.PauseTiming();
    defs_shutdown();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kCount);
  net_set_world_send_hook(nullptr);
}
BENCHMARK(BM_DefinitionStore);

// The same bytes one malloc and copy each: the record, its name and its text.
void BM_ReferenceMallocAndCopy(benchmark::State& state) {
  const std::vector<int32_t> ids = ids_of(0);
  std::vector<void*> blocks;
  blocks.reserve(3 * kCount);
  const char* text = "Fresh from the oven.";
  for (auto _ : state) {
    for (int32_t id : ids) {
      const MsgDefItem d = item_named(id, kName);
      void* r = malloc(sizeof d);
      memcpy(r, &d, sizeof d);
      void* n = malloc(sizeof kName);
      memcpy(n, kName, sizeof kName);
      void* t = malloc(strlen(text) + 1);
      memcpy(t, text, strlen(text) + 1);
      blocks.push_back(r);
      blocks.push_back(n);
      blocks.push_back(t);
    }
    state.PauseTiming();
    for (void* b : blocks) free(b);
    blocks.clear();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_ReferenceMallocAndCopy);

// The same work with the standard library: the copies above, each record filed under its id
// in a std::unordered_map that starts empty, as the cache's map does.
void BM_ReferenceMallocCopyAndFile(benchmark::State& state) {
  const std::vector<int32_t> ids = ids_of(0);
  std::vector<void*> blocks;
  blocks.reserve(3 * kCount);
  const char* text = "Fresh from the oven.";
  for (auto _ : state) {
    std::unordered_map<int32_t, MsgDefItem*> map;
    for (int32_t id : ids) {
      MsgDefItem d = item_named(id, kName);
      MsgDefItem* r = (MsgDefItem*)malloc(sizeof d);
      char* n = (char*)malloc(sizeof kName);
      memcpy(n, kName, sizeof kName);
      char* t = (char*)malloc(strlen(text) + 1);
      memcpy(t, text, strlen(text) + 1);
      d.name = n;
      d.text = t;
      memcpy(r, &d, sizeof d);
      map.emplace(id, r);
      blocks.push_back(r);
      blocks.push_back(n);
      blocks.push_back(t);
    }
    state.PauseTiming();
    for (void* b : blocks) free(b);
    blocks.clear();
    map = {};
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_ReferenceMallocCopyAndFile);

}  // namespace

// Visual effects under arbitrary scripts: the effect messages 45 to 48 with any durations,
// elapsed times, abilities and targets (NaN and infinities included), ability definitions with
// any preset, special kind and projectile speed (stored as answers, and 145 payloads from the
// input's own bytes), spawns and removals of a few ids, world replacements and frames with any
// frame time, with dynamic lights on. At most 64 instances may run, and no instance may name a
// light entity that is gone.
#include <cstdint>
#include <cstring>

#include "fuzz_bytes.h"
#include "game/catalogue.h"
#include "game/definitions.h"
#include "game/effects.h"
#include "game/game_world.h"
#include "game/lights.h"
#include "game/object_effects.h"
#include "game/spawn.h"
#include "net/dispatch.h"
#include "net/opcodes.h"
#include "scene/render_layers.h"
#include "settings/settings.h"

namespace {

struct Input : FuzzBytes {
  uint32_t id(void) { return byte() % 6 + 1; }
  float coord(void) { return (float)(int8_t)byte() / 4.0f; }
  // Mostly ordinary values, sometimes any bit pattern.
  float value(void) {
    const uint8_t b = byte();
    return b < 200 ? (float)b / 50.0f - 0.5f : raw();
  }
};

void spawn(Input* in) {
  const uint8_t kind = in->byte() % 3;
  if (kind == 0) {
    SpawnObject s = {};
    s.id = in->id();
    s.scale = 1;
    s.position[0] = in->coord(), s.position[2] = in->coord();
    spawn_object(&s);
    return;
  }
  SpawnCharacter s = {};
  s.id = kind == 2 ? 1 : in->id();
  s.scale = 1;
  s.appearance = 1;
  s.flags = in->byte() & 1 ? 0x40 : 0;
  s.position[0] = s.motion.a[0] = s.motion.b[0] = s.motion.c[0] = in->coord();
  s.position[2] = s.motion.a[2] = s.motion.b[2] = s.motion.c[2] = in->coord();
  if (kind == 2)
    spawn_local_player(&s);
  else
    spawn_creature(&s);
}

void message(Input* in, uint16_t opcode) {
  uint8_t payload[20];
  const uint32_t words[3] = {in->id(), in->byte() & 1 ? in->id() : 0, (uint32_t)(in->byte() % 5)};
  memcpy(payload, words, sizeof words);
  const float times[2] = {in->value(), in->value()};
  memcpy(payload + 12, times, sizeof times);
  const uint32_t length = opcode == MSG_CREATURE_EFFECT_START || opcode == MSG_CREATURE_EFFECT_B ? 20 : 12;
  net_dispatch_payload(opcode, payload, length);
}

void definition(Input* in) {
  if (in->byte() & 1) {
    uint8_t payload[96];
    const size_t length = in->byte() % sizeof payload;
    for (size_t i = 0; i < length; i++) payload[i] = in->byte();
    net_dispatch_payload(MSG_DEF_ABILITY, payload, (uint32_t)length);
    return;
  }
  MsgDefAbility a = {};
  a.id = in->byte() % 5;
  a.name = "a";
  a.text = "";
  a.a[1] = (int32_t)(in->byte() % 90) - 2;
  a.byte = in->byte() % 4;
  a.c[3] = in->value() * 20;
  a.g[0] = in->byte();
  if (a.id) ability_def_store(a.id, &a);
}

void check(void) {
  FUZZ_CHECK(effects_running() <= EFFECT_SLOTS);
  EntityWorld* world = game_world();
  for (int i = 0; i < EFFECT_SLOTS; i++) {
    const EffectInstance& e = effect_slots()[i];
    if (e.preset && e.light) FUZZ_CHECK(world && entity_component(world, COMPONENT_POINT_LIGHT, e.light));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = false;
  if (!ready) {
    settings_load("/nonexistent-ostrevane-fuzz/settings.ini");
    defs_init();
    render_layers_startup();
    ready = true;
  }
  setting_set_dynamic_lights(1);
  game_world_replace(catalogue_world_create(1, nullptr));
  game_objects_start();
  lights_listen();
  effects_startup();
  effects_listen();
  Input in{{data, size}};
  for (int step = 0; in.left && step < 4096; step++) {
    const uint8_t op = in.byte() % 12;
    switch (op) {
      case 0:
      case 1:
        spawn(&in);
        break;
      case 2:
        entity_remove_by_id(in.id());
        break;
      case 3:
        message(&in, MSG_CREATURE_EFFECT_START);
        break;
      case 4:
        message(&in, (uint16_t)(MSG_CREATURE_EFFECT_START + 1 + in.byte() % 3));
        break;
      case 5:
        definition(&in);
        break;
      case 6:
        game_world_replace(catalogue_world_create(2, nullptr));
        break;
      case 7:
      case 8: {
        // Read in order: a call's arguments are evaluated in no fixed order.
        const uint32_t on = in.id(), other = in.id(), value = in.byte();
        if (op == 7)
          effect_attack(on, other, value);
        else
          effect_hit(other, on, (int32_t)(value % 5));
        break;
      }
      case 9:
        setting_set_dynamic_lights(in.byte() & 1);
        break;
      default: {
        const uint8_t b = in.byte();
        render_layers_empty();
        effects_frame(b < 240 ? b / 100.0f : in.raw());
        break;
      }
    }
    check();
  }
  render_layers_empty();
  effects_shutdown_all();
  lights_uninstall();
  game_objects_shutdown();
  game_world_shutdown();
  return 0;
}

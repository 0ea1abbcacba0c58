#include "app/module_slots.h"

#include "audio/game_sound.h"
#include "audio/mixer.h"
#include "game/definitions.h"
#include "game/effects.h"
#include "game/game_world.h"
#include "game/lights.h"
#include "game/model_bounds.h"
#include "game/object_effects.h"
#include "game/sound_world.h"
#include "input/input.h"
#include "input/keybind.h"
#include "input/mouse.h"
#include "net/dispatch.h"
#include "platform/clock.h"
#include "render/render.h"
#include "scene/animation.h"
#include "scene/environment.h"
#include "scene/frame.h"
#include "scene/sprite_props.h"
#include "scene/water.h"
#include "scene/zone_stream.h"
#include "settings/settings.h"
#include "ui/ui_draw_list.h"

// The input layer cannot see the game world, so its world-reset listener lives here.
static void input_on_world_reset(EntityWorld*) {
  input_reset();
  keybind_reset();
}

void defcache_setup(void) { defs_init(); }
void ui_icons_setup(void) {}
void keybindings_setup(void) { keybind_init(); }
void lights_setup(void) { lights_install(); }
// The game's sound sees the world through its table (audio sits below game); a world event
// carries the new world's tag, 1 when there is none.
static void sound_on_world_reset(EntityWorld* world) { sound_on_world(world ? world->tag : 1); }
void game_sound_setup(void) {
  sound_set_game(sound_world_table());
  sound_init();
}
void effects_setup(void) { effects_startup(); }
// The frame's interface item: the interface sits above the frame, so it is installed here.
static void draw_interface(void) { ui_draw_list(nullptr); }

void frame_layers_setup(void) {
  frame_startup();
  frame_set_interface_draw(draw_interface);
  net_effects()->world_clock = env_on_world_clock;
  water_set_colour_grid_source(water_light_grid);
}

void keybindings_start(void) {
  keybind_start();
  game_world_listen(input_on_world_reset);
}
// Until cursor images exist this slot only hands the mouse its sensitivity.
void cursor_start(void) { mouse_set_sensitivity(setting_mouse_sensitivity()); }
void lights_start(void) { lights_listen(); }
void game_sound_start(void) { game_world_listen(sound_on_world_reset); }
void effects_start(void) { effects_listen(); }
void combat_text_start(void) {}
void world_labels_start(void) {}

void mouse_frame(void) { mouse_update(); }
void input_frame(void) { input_update(); }
void keybindings_frame(void) { keybind_frame(); }
void zone_cells_frame(void) { zone_stream_update(); }
void cursor_frame(void) {}
void environment_frame(void) { env_update(); }
void lights_frame(void) { carried_light_frame(frame_delta()); }
void game_sound_frame(void) {
  mixer_frame();
  sound_frame(frame_delta());
}
void animation_frame(void) { anim_update_all(); }
void prop_textures_frame(void) { sprite_props_animate(); }
void effects_frame(void) { effects_frame(frame_delta()); }
void combat_text_frame(void) {}
void healthbars_frame(void) {}
void world_labels_frame(void) {}
void model_bounds_frame(void) { model_bounds_update(game_world(), frame_delta()); }
void frame_draw_and_present(Window* window) { frame_render(window); }

// Animation has no shut-down slot of its own: its palettes go with the frame.
void frame_layers_shutdown(void) {
  anim_shutdown();
  frame_set_interface_draw(nullptr);
  water_set_colour_grid_source(nullptr);
  frame_shutdown();
}
void effects_shutdown(void) { effects_shutdown_all(); }
void game_sound_shutdown(void) {
  game_world_unlisten(sound_on_world_reset);
  sound_shutdown();
  sound_set_game(nullptr);
}
void lights_shutdown(void) { lights_uninstall(); }
void keybindings_shutdown(void) {
  game_world_unlisten(input_on_world_reset);
  keybind_shutdown();
}
void defcache_shutdown(void) { defs_shutdown(); }

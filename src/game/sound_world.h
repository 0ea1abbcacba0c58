#pragma once
// What the game's sound needs from the world, as the SoundGame table (audio/game_sound.h):
// the current world's tag, the local player's position and eye height (from its appearance),
// the camera's eye, the zone music of the loaded cell holding a point (the cell map's
// reserved word; a word above 2^31 - 1 reads as none) and an item's use-sound key from the
// definition caches. Main thread only.
struct SoundGame;

const SoundGame* sound_world_table(void);

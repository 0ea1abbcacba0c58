#pragma once
// What the headless run shows of the world: one line per server entity
// ("entity ID SPACE X Y Z HEADING STATE MESH SX SY SZ") and a closing count per space. STATE is
// the motion byte playback shows for players, 2 (walking) or 1 (standing) for creatures by
// whether they follow a path, 0 for objects; MESH the mesh id and SX SY SZ the size of the
// world bounds the last bounds pass gave (zeros before any). A skinned entity's line is
// followed by "anim ID SET BONES MOVED KEY...": its animation set, the bone count of its pose
// (0 without one: drawn static), 1 when the pose is not the rest pose, and the tracks its
// channels play, highest layer first. The entity lines end with "footsteps N", the footsteps
// sounded so far. Reads the current game world; main thread.
#include <cstdint>

typedef void (*HeadlessLine)(const char* line);

// One line per entity of the local player's, players', creatures' and objects' spaces.
void headless_report_entities(HeadlessLine out);
// "lights X Y Z N" (the local player's position, %.9g; none: no line) and then the ranked point
// lights in their order, "light HANDLE X Y Z RADIUS R G B SCORE".
void headless_report_lights(HeadlessLine out);
// "count local N players N creatures N objects N".
void headless_report_counts(HeadlessLine out);

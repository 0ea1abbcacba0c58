// Bodies of the scene modules still to be built: each is empty here and moves to its own
// file when its module is written.
#include "scene/labels.h"
#include "scene/overlays.h"

void labels_start(void) {}
void labels_stop(void) {}
void bubble_place(uint32_t) {}
void overlay_consider(uint32_t) {}

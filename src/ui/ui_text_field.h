#pragma once
// Editing a text field ahead of its declaring (the field itself: ui_text_field in ui/ui.h).
//
// A key that acts on a field's text (Enter sends a chat line or logs in) may come in the same
// frame as the last characters typed before it. Before acting, the screen edits the field as
// its declaring would, in the font of `style`, from the typed stream up to and including the
// first press of `key`, and slot 9 sees the buffer; the field's declaring later in the frame
// edits only what came after the key. With no press of `key` ahead (the key's press came in an
// earlier frame, so all of this frame's typing followed it), nothing is edited or read.
// 1 when it stopped at the key. Main thread only.
#include <cstdint>

#include "ui/ui.h"

int32_t ui_text_field_edit_before(uint32_t id, UiTextBuffer* buffer, const UiStyle* style,
                                  const UiCallbacks* callbacks, uint32_t key);

/*
 * Builds the interface skin by cutting each interface image into a nine-patch frame, then turning
 * every row of UI_SKIN_STYLES into a style registered under the row's id. frame_of registers one
 * frame and sets its UVs. style_of maps a row's look onto those frames and the locale's fonts.
 * ui_skin_setup runs both steps in that order, so every frame handle exists before any style takes
 * it.
 */
#include "ui/ui_skin.h"

#include "assets/locale.h"
#include "assets/locale_keys.h"
#include "ui/ninepatch.h"
#include "ui/ui_style.h"

namespace {

// An interface image and the nine-patch borders it is cut at (all sides alike).
struct SkinImage {
  int32_t texture, width, height, border;
};

// Returns the new handle, or 0 when registration fails; a 0 handle skips the UV step, and a style
// that takes it gets no image.
uint32_t frame_of(const SkinImage& image) {
  NinePatchDesc d = {};
  d.texture = image.texture;
  d.texture_width = image.width;
  d.texture_height = image.height;
  // One border for all four sides: a 32×32 image with border 8 keeps 8-pixel corners and leaves a
  // 16×16 centre to stretch, while border 0 makes the whole image the centre.
  d.bottom = d.top = d.left = d.right = image.border;
  uint32_t handle = ninepatch_register(&d);
  if (handle) ninepatch_set_uv(handle, &d);
  return handle;
}

constexpr UiColour TEXT = {0.92f, 0.9f, 0.82f, 1};
constexpr UiColour TITLE_TEXT = {1.0f, 0.86f, 0.45f, 1};

// The frames over the interface images, registered once per setup and shared by the looks.
struct SkinFrames {
  uint32_t panel, title, button, hover, pressed, field, off, on, track, knob, up, down;
};

// Starts from a nine-patch style in the interface font and plain text colour, then each look
// changes only what differs. Font 0 marks looks that draw no text; a look missing from the switch
// keeps these text defaults.
UiStyle style_of(UiSkinLook look, const SkinFrames& f, uint32_t font, uint32_t small_font) {
  UiStyle s = {};
  s.flags = UI_STYLE_NINEPATCH;
  s.font = font;
  s.text_colour = TEXT;
  switch (look) {
    case UI_LOOK_NOTHING:
      s.font = 0;
      break;
    case UI_LOOK_TEXT:
      break;
    case UI_LOOK_WRAPPED_TEXT:
      s.flags |= UI_STYLE_WRAP;
      break;
    case UI_LOOK_TITLE_TEXT:
      s.flags |= UI_STYLE_CENTRE_TEXT;
      s.text_colour = TITLE_TEXT;
      break;
    case UI_LOOK_SMALL_TEXT:
      // A locale with no small font (id 0) falls back to the interface font.
      s.font = small_font ? small_font : font;
      break;
    case UI_LOOK_PANEL:
      s.image = f.panel;
      break;
    case UI_LOOK_FRAME:
      s.font = 0;
      s.image = f.panel;
      break;
    case UI_LOOK_BUTTON:
      s.flags |= UI_STYLE_CENTRE_TEXT;
      s.text_colour = TITLE_TEXT;
      s.image = f.button;
      s.hovered_image = f.hover;
      s.pressed_image = f.pressed;
      break;
    case UI_LOOK_PLAIN_BUTTON:
      s.flags |= UI_STYLE_CENTRE_TEXT;
      s.image = f.button;
      break;
    case UI_LOOK_FIELD:
      s.image = f.field;
      // ui_text_field draws a caret only when both sizes are above zero, so looks that leave them
      // at 0 get none.
      s.caret_width = 1;
      s.caret_height = 12;
      break;
    case UI_LOOK_WELL:
      s.font = 0;
      s.image = f.field;
      break;
    case UI_LOOK_STRIP:
      s.flags |= UI_STYLE_CENTRE_TEXT;
      s.text_colour = TITLE_TEXT;
      s.image = f.title;
      break;
    case UI_LOOK_TOGGLE:
      s.font = 0;
      s.image = f.off;
      // The ticked box goes in checked_image, the same slot a slider uses for its knob.
      s.checked_image = f.on;
      break;
    case UI_LOOK_TICKED:
      s.font = 0;
      s.image = f.on;
      break;
    case UI_LOOK_ARROW_UP:
      s.font = 0;
      s.image = f.up;
      break;
    case UI_LOOK_ARROW_DOWN:
      s.font = 0;
      s.image = f.down;
      break;
    case UI_LOOK_SLIDER:
      s.font = 0;
      s.image = f.track;
      s.checked_image = f.knob;
      break;
  }
  return s;
}

}  // namespace

void ui_skin_setup(void) {
  // Font ids are read once, here; the registered styles keep them until setup runs again.
  const uint32_t font = locale_asset_id(LOCALE_KEY_FONT_INTERFACE);
  const uint32_t small_font = locale_asset_id(LOCALE_KEY_FONT_SMALL);
  SkinFrames f;
  // A 64×16 title strip with border 4 leaves a 56×8 centre.
  f.panel = frame_of({UI_TEX_FRAME, 32, 32, 8});
  f.title = frame_of({UI_TEX_TITLE, 64, 16, 4});
  f.button = frame_of({UI_TEX_BUTTON, 32, 32, 6});
  f.hover = frame_of({UI_TEX_BUTTON_HOVER, 32, 32, 6});
  f.pressed = frame_of({UI_TEX_BUTTON_PRESSED, 32, 32, 6});
  f.field = frame_of({UI_TEX_FIELD, 16, 16, 4});
  f.off = frame_of({UI_TEX_TOGGLE_OFF, 16, 16, 0});
  f.on = frame_of({UI_TEX_TOGGLE_ON, 16, 16, 0});
  f.track = frame_of({UI_TEX_SLIDER_TRACK, 32, 8, 3});
  f.knob = frame_of({UI_TEX_SLIDER_KNOB, 16, 16, 0});
  f.up = frame_of({UI_TEX_ARROW_UP, 16, 16, 0});
  f.down = frame_of({UI_TEX_ARROW_DOWN, 16, 16, 0});
  // Styles are registered in table order, one per row; the header's static_assert keeps ids
  // unique, so no id is registered twice.
  for (const UiSkinRow& row : UI_SKIN_STYLES) {
    const UiStyle s = style_of(row.look, f, font, small_font);
    ui_style_register(row.id, &s);
  }
}

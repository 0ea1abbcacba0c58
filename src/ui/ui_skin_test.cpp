// The skin registers every style of its table, each image a registered nine-patch frame over an
// interface image, and the font the locale names; the ids the layouts name by number are all in
// the table, and none of the skin's own ids takes one of them.
#include "ui/ui_skin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include "assets/locale.h"
#include "ui/ninepatch.h"
#include "ui/ui_draw.h"
#include "ui/ui_style.h"

namespace {

// Every style number the layouts of the screens and game windows give, written out from the
// layouts themselves rather than from the table.
constexpr uint32_t NAMED[] = {0,  1,  2,  3,  4,  5,  7,  8,  9,  10, 11, 13, 14, 17, 18, 19, 21, 22, 25, 26,
                              27, 29, 30, 31, 32, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 51, 53, 54,
                              60, 61, 62, 63, 65, 66, 67, 68, 69, 70, 71, 72, 73, 74, 75, 76, 89, 90, 91, 92};

const UiSkinRow* row_of(uint32_t id) {
  for (const UiSkinRow& r : UI_SKIN_STYLES)
    if (r.id == id) return &r;
  return nullptr;
}

struct UiSkin : ::testing::Test {
  void SetUp() override {
    ui_draw_startup();
    ui_skin_setup();
  }
  void TearDown() override {
    ui_style_shutdown();
    ui_draw_shutdown();
  }
};

TEST_F(UiSkin, EveryNamedIdIsASharedRowAndTheSkinsOwnIdsTakeNone) {
  for (uint32_t id : NAMED) {
    const UiSkinRow* r = row_of(id);
    ASSERT_NE(r, nullptr) << "style " << id << " is named by a layout but not in the table";
    EXPECT_EQ(r->shared, 1) << id;
  }
  for (const UiSkinRow& r : UI_SKIN_STYLES) {
    if (r.shared) continue;
    EXPECT_EQ(std::find(std::begin(NAMED), std::end(NAMED), r.id), std::end(NAMED))
        << "the skin's own style " << r.id << " takes an id a layout names";
  }
  EXPECT_EQ(UI_SKIN_TITLE_TEXT, 8u) << "the login title's style";
}

TEST_F(UiSkin, EveryRowIsRegisteredOnceAndNothingElse) {
  for (uint32_t id = 0; id < 256; id++) {
    UiStyle s;
    EXPECT_EQ(ui_style_get(id, &s), row_of(id) ? 1 : 0) << id;
  }
  UiStyle again = {};
  for (const UiSkinRow& r : UI_SKIN_STYLES) EXPECT_EQ(ui_style_register(r.id, &again), 0) << r.id;
}

TEST_F(UiSkin, ImagesAreFramesOverTheInterfaceImagesAndTextHasTheLocaleFont) {
  for (const UiSkinRow& r : UI_SKIN_STYLES) {
    UiStyle s;
    ASSERT_EQ(ui_style_get(r.id, &s), 1) << r.id;
    const bool text = r.look == UI_LOOK_TEXT || r.look == UI_LOOK_WRAPPED_TEXT ||
                      r.look == UI_LOOK_TITLE_TEXT || r.look == UI_LOOK_BUTTON || r.look == UI_LOOK_FIELD ||
                      r.look == UI_LOOK_PANEL;
    if (text) {
      EXPECT_EQ(s.font, locale_asset_id(0x76D96E7Du)) << r.id;
    }
    for (uint32_t image : {s.image, s.hovered_image, s.pressed_image, s.checked_image}) {
      if (!image) continue;
      EXPECT_TRUE(s.flags & UI_STYLE_NINEPATCH) << r.id;
      const NinePatch* frame = ninepatch_get(image);
      ASSERT_NE(frame, nullptr) << r.id;
      EXPECT_GE(frame->texture, UI_TEX_FRAME) << r.id;
      EXPECT_LE(frame->texture, UI_TEX_ARROW_DOWN) << r.id;
    }
  }
  UiStyle toggle, checked, field, title;
  ui_style_get(UI_SKIN_TOGGLE, &toggle);
  ui_style_get(UI_SKIN_TOGGLE_CHECKED, &checked);
  EXPECT_EQ(ninepatch_get(toggle.image)->texture, UI_TEX_TOGGLE_OFF);
  EXPECT_EQ(ninepatch_get(toggle.checked_image)->texture, UI_TEX_TOGGLE_ON);
  EXPECT_EQ(ninepatch_get(checked.image)->texture, UI_TEX_TOGGLE_ON);
  ui_style_get(UI_SKIN_FIELD, &field);
  EXPECT_GT(field.caret_width, 0);
  ui_style_get(UI_SKIN_TITLE_TEXT, &title);
  EXPECT_EQ(title.image, 0u) << "title text draws no box";
  EXPECT_TRUE(title.flags & UI_STYLE_CENTRE_TEXT);
}

}  // namespace

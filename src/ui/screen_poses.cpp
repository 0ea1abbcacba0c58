// The screens' fixed camera poses over the front-end zone. All of them look at the spot where
// the character preview stands: the login screen and the world list from farther back and
// higher, so the terrace and its braziers frame the empty spot behind the login box; the
// character screens close on the preview, which faces the camera (heading 180 faces +z, so
// the camera stands on the +z side). Creation looks a little to the preview's left, so the
// character stands clear of the creation window on the right half of the screen.
#include "game/character_preview.h"
#include "game/player_camera.h"
#include "ui/screen_internal.h"

namespace {

struct ScreenPose {
  Vec3 eye, at;
};

constexpr float CHEST = PREVIEW_Y + 1.0f;  // the preview is about two units tall

const ScreenPose kWide = {{PREVIEW_X, PREVIEW_Y + 4.5f, PREVIEW_Z + 14.0f}, {PREVIEW_X, CHEST, PREVIEW_Z}};
const ScreenPose kSelect = {{PREVIEW_X, CHEST + 0.6f, PREVIEW_Z + 4.2f}, {PREVIEW_X, CHEST, PREVIEW_Z}};
const ScreenPose kCreate = {{PREVIEW_X + 1.2f, CHEST + 0.6f, PREVIEW_Z + 4.2f},
                            {PREVIEW_X + 1.2f, CHEST, PREVIEW_Z}};

const ScreenPose* pose_of(int state) {
  switch (state) {
    case FRONTEND_LOGIN:
    case FRONTEND_SERVER_LIST:
      return &kWide;
    case FRONTEND_CHARACTERS:
      return &kSelect;
    case FRONTEND_CREATION:
      return &kCreate;
    default:
      return nullptr;
  }
}

void place(int state) {
  const ScreenPose* p = pose_of(state);
  if (p) camera_place_fixed(p->eye, p->at);
}

}  // namespace

void screens_pose_wide(void) { place(FRONTEND_LOGIN); }
void screens_pose_select(void) { place(FRONTEND_CHARACTERS); }
void screens_pose_create(void) { place(FRONTEND_CREATION); }

int screens_pose_of(int state, Vec3* eye, Vec3* at) {
  const ScreenPose* p = pose_of(state);
  if (!p || !eye || !at) return 0;
  *eye = p->eye;
  *at = p->at;
  return 1;
}

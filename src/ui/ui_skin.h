#pragma once
// The interface skin: every style the screens and game windows use, registered by id, with
// nine-patch frames over the interface images of texture.dat (ids 60100 and up) and the
// locale's fonts. Every image of a skin style is a nine-patch handle (UI_STYLE_NINEPATCH). A
// slider style's checked image is its knob.
//
// Style ids are one plan for the whole interface. Ids below UI_SKIN_OWN_FIRST are shared by
// number: each layout that names a style by its number means the row of UI_SKIN_STYLES with
// that id, so two windows that name the same number look alike. Ids from UI_SKIN_OWN_FIRST up
// are the skin's own, for widgets whose look no layout fixes (the front end's buttons, the
// world list's selected row, sliders). A new window takes a row that exists or adds one to the
// table; ui_skin_setup registers every row once.
#include <cstddef>
#include <cstdint>

enum : uint32_t {
  // Shared by number.
  UI_SKIN_SHIELD = 0,           // transparent box that takes the clicks meant for what lies below
  UI_SKIN_BOX_WINDOW = 1,       // the confirmation box's window
  UI_SKIN_INVISIBLE = 2,        // window or button that draws nothing
  UI_SKIN_PANEL = 3,            // window frame
  UI_SKIN_DIALOG_BUTTON = 4,    // button of the dialogs (yes, no, accept, cancel)
  UI_SKIN_PLAIN_BOX = 5,        // a dialog button that can no longer be pressed
  UI_SKIN_DIALOG_TITLE = 7,     // a dialog's centred title
  UI_SKIN_TITLE_TEXT = 8,       // the login title and the notice lines
  UI_SKIN_LABEL = 9,            // plain text in the interface font; the chat styles copy it
  UI_SKIN_DIALOG_FIELD = 10,    // a dialog's text field
  UI_SKIN_BUTTON_TEXT = 11,     // a dialog button's label
  UI_SKIN_LONG_TEXT = 13,       // wrapped text: a question, a book's page
  UI_SKIN_WINDOW_TITLE = 14,    // a game window's title label
  UI_SKIN_SHEET_TEXT = 17,      // the character sheet's rows
  UI_SKIN_KEY_LABEL = 18,       // a spell-bar cell's key name
  UI_SKIN_QUANTITY = 19,        // an item cell's quantity
  UI_SKIN_FIELD = 21,           // text field background, with the caret
  UI_SKIN_CHAT_FIELD = 22,      // the chat input's background
  UI_SKIN_TOGGLE = 25,          // check box, empty or ticked
  UI_SKIN_TOGGLE_CHECKED = 26,  // a check box's ticked image
  UI_SKIN_BACKGROUND = 27,      // background box (character sheet, spell bar)
  UI_SKIN_INNER_PANEL = 29,     // panel inside a window (store, loot, trade)
  UI_SKIN_TITLE_BOX = 30,       // box behind a window's title or a name
  UI_SKIN_SCROLL_OLDER = 31,    // arrow up: older lines, previous page
  UI_SKIN_SCROLL_NEWER = 32,    // arrow down: newer lines, next page
  UI_SKIN_SCROLL_NEWEST = 38,   // to the newest line
  UI_SKIN_CLOSE = 39,           // a window's close button
  UI_SKIN_PAGE_PREVIOUS = 40,   // the spell book's page buttons
  UI_SKIN_PAGE_NEXT = 41,
  UI_SKIN_MENU_BACKGROUND = 42,  // the context menu
  UI_SKIN_CONFIRM_IMAGE = 43,    // the confirmation box's two pictures
  UI_SKIN_CONFIRM_IMAGE_RIGHT = 44,
  UI_SKIN_BOOK_PAGE = 45,        // the reading window's page
  UI_SKIN_SPELL_PAGE_LEFT = 46,  // the spell book's two pages
  UI_SKIN_SPELL_PAGE_RIGHT = 47,
  UI_SKIN_SPELL_CELL_EMPTY = 48,  // the spell book's cells
  UI_SKIN_SPELL_CELL = 49,
  UI_SKIN_BAR_FRAME = 51,  // the HUD's bars
  UI_SKIN_BAR_BACKGROUND = 53,
  UI_SKIN_BAR_FILL = 54,
  UI_SKIN_TOOLTIP_FRAME = 60,  // the tooltip box
  UI_SKIN_TOOLTIP_BACKGROUND = 61,
  UI_SKIN_MENU_FRAME = 62,  // the context menu's frame and separator
  UI_SKIN_MENU_SEPARATOR = 63,
  UI_SKIN_ITEM_CELL = 65,        // item cells of shop, loot, trade and inspection
  UI_SKIN_ITEM_CELL_EMPTY = 66,  // item cells of backpack, store and worn set
  UI_SKIN_ITEM_CELL_FILLED = 67,
  UI_SKIN_WORN_FIRST = 68,  // 68 ... 76: the worn set's empty-slot pictures
  UI_SKIN_WORN_LAST = 76,
  UI_SKIN_SPELL_BAR_CELL = 89,   // the spell bar's cells
  UI_SKIN_CAST_BACKGROUND = 90,  // the cast bar and the spell book's progress bar
  UI_SKIN_CAST_FRAME = 91,
  UI_SKIN_CAST_FILL = 92,

  // The skin's own.
  UI_SKIN_OWN_FIRST = 100,
  UI_SKIN_BUTTON = 100,  // button with centred text, hover and press images
  UI_SKIN_TITLE = 101,   // title strip with centred text (the world list's selected row)
  UI_SKIN_SLIDER = 102,  // groove with a knob
};

// Texture ids of the interface images.
enum : int32_t {
  UI_TEX_FRAME = 60100,
  UI_TEX_TILE = 60101,
  UI_TEX_TITLE = 60102,
  UI_TEX_BUTTON = 60103,
  UI_TEX_BUTTON_HOVER = 60104,
  UI_TEX_BUTTON_PRESSED = 60105,
  UI_TEX_FIELD = 60106,
  UI_TEX_TOGGLE_OFF = 60107,
  UI_TEX_TOGGLE_ON = 60108,
  UI_TEX_SLIDER_TRACK = 60109,
  UI_TEX_SLIDER_KNOB = 60110,
  UI_TEX_ARROW_UP = 60111,
  UI_TEX_ARROW_DOWN = 60112,
};

// How a row is drawn: which images, font and text colour its style gets.
enum UiSkinLook : uint8_t {
  UI_LOOK_NOTHING,       // no image, no text
  UI_LOOK_TEXT,          // interface font, plain text colour
  UI_LOOK_WRAPPED_TEXT,  // interface font, wrapped at the box's width
  UI_LOOK_TITLE_TEXT,    // interface font, title colour, centred
  UI_LOOK_SMALL_TEXT,    // small font, plain text colour
  UI_LOOK_PANEL,         // the window frame, interface font
  UI_LOOK_FRAME,         // the window frame, no text
  UI_LOOK_BUTTON,        // button images with hover and press, title colour, centred
  UI_LOOK_PLAIN_BUTTON,  // the button image alone
  UI_LOOK_FIELD,         // field image with a caret
  UI_LOOK_WELL,          // field image without a caret: backgrounds of bars and cells
  UI_LOOK_STRIP,         // the title strip, title colour, centred
  UI_LOOK_TOGGLE,        // empty box, ticked when checked
  UI_LOOK_TICKED,        // ticked box
  UI_LOOK_ARROW_UP,
  UI_LOOK_ARROW_DOWN,
  UI_LOOK_SLIDER,  // groove with a knob
};

struct UiSkinRow {
  uint32_t id;
  UiSkinLook look;
  uint8_t shared;  // 1: an id the layouts name by number; 0: the skin's own
  const char* draws;
  const char* used_by;
};

// One row per style id, ascending.
constexpr UiSkinRow UI_SKIN_STYLES[] = {
    {UI_SKIN_SHIELD, UI_LOOK_NOTHING, 1, "transparent click-taking box", "confirmation box, quantity dialog"},
    {UI_SKIN_BOX_WINDOW, UI_LOOK_PANEL, 1, "confirmation box window", "confirmation box"},
    {UI_SKIN_INVISIBLE, UI_LOOK_NOTHING, 1, "invisible window or button", "context menu, tooltip"},
    {UI_SKIN_PANEL, UI_LOOK_PANEL, 1, "window frame", "login panel, front-end boxes"},
    {UI_SKIN_DIALOG_BUTTON, UI_LOOK_BUTTON, 1, "dialog button", "confirmation box, quantity dialog, trade"},
    {UI_SKIN_PLAIN_BOX, UI_LOOK_PLAIN_BUTTON, 1, "button that no longer reacts", "trade (accepted)"},
    {UI_SKIN_DIALOG_TITLE, UI_LOOK_TITLE_TEXT, 1, "dialog title", "quantity dialog"},
    {UI_SKIN_TITLE_TEXT, UI_LOOK_TITLE_TEXT, 1, "title text", "login title, notice lines"},
    {UI_SKIN_LABEL, UI_LOOK_TEXT, 1, "plain text", "chat lines, reading window, every screen's labels"},
    {UI_SKIN_DIALOG_FIELD, UI_LOOK_FIELD, 1, "dialog text field", "quantity dialog"},
    {UI_SKIN_BUTTON_TEXT, UI_LOOK_TITLE_TEXT, 1, "dialog button label", "confirmation box, quantity dialog"},
    {UI_SKIN_LONG_TEXT, UI_LOOK_WRAPPED_TEXT, 1, "wrapped text", "confirmation question, reading window"},
    {UI_SKIN_WINDOW_TITLE, UI_LOOK_TITLE_TEXT, 1, "window title label", "store, inspection"},
    {UI_SKIN_SHEET_TEXT, UI_LOOK_SMALL_TEXT, 1, "character sheet rows", "character sheet"},
    {UI_SKIN_KEY_LABEL, UI_LOOK_SMALL_TEXT, 1, "key name of a cell", "spell bar"},
    {UI_SKIN_QUANTITY, UI_LOOK_SMALL_TEXT, 1, "quantity of a cell", "item windows"},
    {UI_SKIN_FIELD, UI_LOOK_FIELD, 1, "text field background",
     "login, creation, delete dialog, quantity dialog"},
    {UI_SKIN_CHAT_FIELD, UI_LOOK_FIELD, 1, "chat input background", "chat"},
    {UI_SKIN_TOGGLE, UI_LOOK_TOGGLE, 1, "check box", "login, creation, option pages"},
    {UI_SKIN_TOGGLE_CHECKED, UI_LOOK_TICKED, 1, "ticked check box", "login"},
    {UI_SKIN_BACKGROUND, UI_LOOK_PANEL, 1, "background box", "character sheet, spell bar"},
    {UI_SKIN_INNER_PANEL, UI_LOOK_PANEL, 1, "inner panel", "store, loot, trade"},
    {UI_SKIN_TITLE_BOX, UI_LOOK_STRIP, 1, "title or name box", "store, trade, inspection"},
    {UI_SKIN_SCROLL_OLDER, UI_LOOK_ARROW_UP, 1, "arrow up", "chat logs, store and loot pages"},
    {UI_SKIN_SCROLL_NEWER, UI_LOOK_ARROW_DOWN, 1, "arrow down", "chat logs, store and loot pages"},
    {UI_SKIN_SCROLL_NEWEST, UI_LOOK_ARROW_DOWN, 1, "to the newest line", "chat logs"},
    {UI_SKIN_CLOSE, UI_LOOK_BUTTON, 1, "close button", "item windows, reading window, spell book"},
    {UI_SKIN_PAGE_PREVIOUS, UI_LOOK_ARROW_UP, 1, "previous page", "spell book"},
    {UI_SKIN_PAGE_NEXT, UI_LOOK_ARROW_DOWN, 1, "next page", "spell book"},
    {UI_SKIN_MENU_BACKGROUND, UI_LOOK_PANEL, 1, "context menu background", "context menu"},
    {UI_SKIN_CONFIRM_IMAGE, UI_LOOK_FRAME, 1, "confirmation picture", "confirmation box"},
    {UI_SKIN_CONFIRM_IMAGE_RIGHT, UI_LOOK_FRAME, 1, "confirmation picture", "confirmation box"},
    {UI_SKIN_BOOK_PAGE, UI_LOOK_PANEL, 1, "book page", "reading window"},
    {UI_SKIN_SPELL_PAGE_LEFT, UI_LOOK_PANEL, 1, "left page", "spell book"},
    {UI_SKIN_SPELL_PAGE_RIGHT, UI_LOOK_PANEL, 1, "right page", "spell book"},
    {UI_SKIN_SPELL_CELL_EMPTY, UI_LOOK_WELL, 1, "empty ability cell", "spell book"},
    {UI_SKIN_SPELL_CELL, UI_LOOK_BUTTON, 1, "ability cell", "spell book"},
    {UI_SKIN_BAR_FRAME, UI_LOOK_PLAIN_BUTTON, 1, "bar frame button", "HUD bars"},
    {UI_SKIN_BAR_BACKGROUND, UI_LOOK_WELL, 1, "bar background", "HUD bars"},
    {UI_SKIN_BAR_FILL, UI_LOOK_TICKED, 1, "bar fill", "HUD bars"},
    {UI_SKIN_TOOLTIP_FRAME, UI_LOOK_FRAME, 1, "tooltip frame", "tooltips"},
    {UI_SKIN_TOOLTIP_BACKGROUND, UI_LOOK_PANEL, 1, "tooltip background", "tooltips"},
    {UI_SKIN_MENU_FRAME, UI_LOOK_FRAME, 1, "context menu frame", "context menu"},
    {UI_SKIN_MENU_SEPARATOR, UI_LOOK_STRIP, 1, "context menu separator", "context menu"},
    {UI_SKIN_ITEM_CELL, UI_LOOK_BUTTON, 1, "item cell", "shop, loot, trade, inspection"},
    {UI_SKIN_ITEM_CELL_EMPTY, UI_LOOK_WELL, 1, "empty item cell", "backpack, store, worn set"},
    {UI_SKIN_ITEM_CELL_FILLED, UI_LOOK_BUTTON, 1, "filled item cell", "backpack, store, worn set"},
    {68, UI_LOOK_TOGGLE, 1, "empty worn slot picture", "worn set"},
    {69, UI_LOOK_TOGGLE, 1, "empty worn slot picture", "worn set"},
    {70, UI_LOOK_TOGGLE, 1, "empty worn slot picture", "worn set"},
    {71, UI_LOOK_TOGGLE, 1, "empty worn slot picture", "worn set"},
    {72, UI_LOOK_TOGGLE, 1, "empty worn slot picture", "worn set"},
    {73, UI_LOOK_TOGGLE, 1, "empty worn slot picture", "worn set"},
    {74, UI_LOOK_TOGGLE, 1, "empty worn slot picture", "worn set"},
    {75, UI_LOOK_TOGGLE, 1, "empty worn slot picture", "worn set"},
    {76, UI_LOOK_TOGGLE, 1, "empty worn slot picture", "worn set"},
    {UI_SKIN_SPELL_BAR_CELL, UI_LOOK_BUTTON, 1, "spell bar cell", "spell bar"},
    {UI_SKIN_CAST_BACKGROUND, UI_LOOK_WELL, 1, "progress background", "cast bar, spell book"},
    {UI_SKIN_CAST_FRAME, UI_LOOK_FRAME, 1, "progress frame", "cast bar, spell book"},
    {UI_SKIN_CAST_FILL, UI_LOOK_TICKED, 1, "progress fill", "cast bar, spell book"},
    {UI_SKIN_BUTTON, UI_LOOK_BUTTON, 0, "button with centred text", "front-end screens"},
    {UI_SKIN_TITLE, UI_LOOK_STRIP, 0, "title strip with centred text", "world list"},
    {UI_SKIN_SLIDER, UI_LOOK_SLIDER, 0, "groove with a knob", "option pages"},
};
constexpr size_t UI_SKIN_STYLE_COUNT = sizeof UI_SKIN_STYLES / sizeof UI_SKIN_STYLES[0];

constexpr bool ui_skin_table_sound(void) {
  for (size_t i = 0; i < UI_SKIN_STYLE_COUNT; i++) {
    const UiSkinRow& r = UI_SKIN_STYLES[i];
    if (i && r.id <= UI_SKIN_STYLES[i - 1].id) return false;  // ascending, so every id once
    if (r.shared != (r.id < UI_SKIN_OWN_FIRST)) return false;
  }
  return true;
}
static_assert(ui_skin_table_sound(), "style ids ascend, once each, shared ones below the skin's own");

// Registers every row's style (fonts by the locale's font keys, read now) and its frames.
void ui_skin_setup(void);

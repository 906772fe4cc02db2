#pragma once
// The load and save lists of the Modern canvas (the System menu's items 161 and 162): which slots
// each list shows and in which order (the load list by its view: the player slots, the autosaves
// newest first or the quick save), the text of each row (label or name, and the save time or the
// game's date), and the small thumbnail drawn at the left of each visible row, kept until its file
// time changes.
//
// The rows are SaveLoad's, read once for an opening of the list and again for a slot once its
// write is reported; the title flow says which list is open and shows it again when a row changed.
// Both belong to the game application, which keeps the lists beside them; what it decides call by
// call (the language of the rows, the palette of the thumbnails) comes with the call.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <vlk/app/save_store/save_load.hpp>
#include <vlk/app/save_store/slot_folders.hpp>
#include <vlk/formats/palette.hpp>
#include <vlk/render/framebuffer.hpp>
#include <vlk/texts/texts.hpp>

namespace vlk::ui {
class Desktop;
class TitleFlow;
}  // namespace vlk::ui

namespace vlk::app {

class SlotLists {
 public:
  // What the load list shows; its drive box steps through them in this order.
  enum class View : std::uint8_t { players = 0, autosaves = 1, quick = 2 };

  SlotLists(const SaveLoad& saves, ui::TitleFlow& flow) : saves_(saves), flow_(flow) {}
  SlotLists(const SlotLists&) = delete;
  SlotLists& operator=(const SlotLists&) = delete;

  View view() const { return view_; }
  void set_view(View view) { view_ = view; }

  // The slots of the load list (161, by the view) or the save list (162), in row order.
  std::vector<SlotId> slots(std::uint16_t item) const;
  // The slot as the lists show it: read afresh, or kept from this opening of the open list.
  std::shared_ptr<const SaveLoad::Row> listed(SlotId slot) const;
  // The slot's row, "name\vstamp": the local save time, else the game's date with minutes; a
  // damaged slot says so after its name, a free one shows "--".
  std::string row(SlotId slot, Language language) const;
  // The list's rows, one per slot of `slots`.
  std::vector<std::string> rows(std::uint16_t item, Language language) const;
  // Draws each visible row's thumbnail at the row's left edge in the nearest colours of `colours`;
  // `top` is the list index of the first visible row. Nothing for other lists, or without colours
  // (the Classic canvas draws none).
  void decorate(ui::Desktop& desktop, std::uint16_t item, std::size_t top, std::span<const render::Rect> rows,
                const formats::Palette* colours);
  // What a slot list shows has changed: the open load or save list is shown again on the desktop
  // (none: nothing is shown).
  void rows_changed(ui::Desktop* desktop);

 private:
  friend struct SlotListsAccess;  // tests count the thumbnails kept
  // A thumbnail scaled for the rows, with the file time it was read at (in nanoseconds).
  struct CachedThumb {
    std::int64_t stamp = 0;
    ThumbRgb picture;
  };

  const SaveLoad& saves_;
  ui::TitleFlow& flow_;
  View view_ = View::players;
  // By slot folder; read again on a new file time.
  std::map<std::string, CachedThumb> thumbs_;
};

}  // namespace vlk::app

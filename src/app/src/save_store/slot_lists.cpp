// The load and save lists of the Modern canvas: which slots each list shows and in which order,
// the text of each row (label or name, and the save time or the game's date), and the small
// thumbnail drawn at the left of each visible row.
#include <vlk/app/save_store/slot_lists.hpp>

#include <algorithm>
#include <array>
#include <filesystem>
#include <optional>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include <vlk/core/files.hpp>
#include <vlk/render/overlay.hpp>
#include <vlk/ui/desktop.hpp>
#include <vlk/ui/title_flow.hpp>

namespace vlk::app {

namespace {

namespace fs = std::filesystem;

constexpr std::uint16_t kLoadList = 161;
constexpr std::uint16_t kSaveList = 162;
constexpr std::uint32_t kPlayerSlots = 40;
constexpr std::uint32_t kAutosaveSlots = 3;
// The save list offers at least this many free slots where the 40 allow it.
constexpr std::uint32_t kFreeRows = 5;
constexpr std::array<std::uint32_t, 6> kSaveListSizes{10, 15, 20, 25, 30, 35};
constexpr std::uint32_t kRowThumbWidth = 24;
constexpr std::uint32_t kRowThumbHeight = 16;
constexpr render::Point kRowThumbOffset{4, 1};

}  // namespace

std::shared_ptr<const SaveLoad::Row> SlotLists::listed(SlotId slot) const {
  // The open list's rows are read once for its opening, and a slot's again once its write is
  // reported.
  const bool open = flow_.list_item() == kLoadList || flow_.list_item() == kSaveList;
  return saves_.row(slot, open);
}

void SlotLists::rows_changed(ui::Desktop* desktop) {
  if (desktop == nullptr || flow_.state() != ui::TitleFlow::State::list_window) return;
  if (flow_.list_item() != kLoadList && flow_.list_item() != kSaveList) return;
  flow_.refresh_list(*desktop, false);
}

namespace {

// A slot with a save or with something damaged in its place: both are listed, never as free.
bool slot_taken(const SlotInfo& info) { return info.used || info.damaged; }

// "name\vstamp": the local save time, else the game's date with minutes.
std::string slot_row_text(std::string_view name, std::string_view saved_at, const SlotInfo& info) {
  std::string stamp = local_timestamp(saved_at);
  if (stamp.empty()) {
    stamp = fmt::format("{}-{:02}-{:02} {:02}:{:02}", info.year, info.month, info.day, info.hour, info.minute);
  }
  return fmt::format("{}\v{}", name, stamp);
}

}  // namespace

std::vector<SlotId> SlotLists::slots(std::uint16_t item) const {
  std::vector<SlotId> out;
  if (item == kLoadList) {
    switch (view_) {
      case View::quick: {
        const SlotId quick{SlotKind::quick, 1};
        if (slot_taken(listed(quick)->info)) out.push_back(quick);
        break;
      }
      case View::autosaves: {
        std::vector<std::pair<std::uint64_t, SlotId>> found;
        for (std::uint32_t n = 1; n <= kAutosaveSlots; ++n) {
          const SlotId id{SlotKind::autosave, n};
          const std::shared_ptr<const SaveLoad::Row> slot = listed(id);
          if (!slot_taken(slot->info)) continue;
          found.emplace_back(slot->meta ? slot->meta->sequence : 0, id);
        }
        std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        for (const auto& entry : found) out.push_back(entry.second);
        break;
      }
      case View::players:
        for (std::uint32_t n = 1; n <= kPlayerSlots; ++n) {
          const SlotId id{SlotKind::player, n};
          if (slot_taken(listed(id)->info)) out.push_back(id);
        }
        break;
    }
    return out;
  }
  std::uint32_t highest = 0;
  std::uint32_t used = 0;
  for (std::uint32_t n = 1; n <= kPlayerSlots; ++n) {
    if (!slot_taken(listed({SlotKind::player, n})->info)) continue;
    highest = n;
    ++used;
  }
  std::uint32_t count = kPlayerSlots;
  for (const std::uint32_t size : kSaveListSizes) {
    if (size >= highest && size >= used && size - used >= kFreeRows) {
      count = size;
      break;
    }
  }
  for (std::uint32_t n = 1; n <= count; ++n) out.push_back({SlotKind::player, n});
  return out;
}

std::string SlotLists::row(SlotId slot, Language language) const {
  std::string name;
  if (slot.kind == SlotKind::quick) name = text(Text::slot_quick, language);
  if (slot.kind == SlotKind::autosave) name = text(Text::slot_autosave, language);
  const std::shared_ptr<const SaveLoad::Row> shown = listed(slot);
  const SlotInfo& info = shown->info;
  const std::optional<SlotMeta>& meta = shown->meta;
  if (info.damaged) {
    if (slot.kind == SlotKind::player && meta && !meta->label.empty()) name = meta->label;
    if (name.empty()) name = fmt::format("SAV{:02}", slot.index);
    return fmt::format("{}\v{}", name, text(Text::slot_damaged, language));
  }
  if (!info.used) return (name.empty() ? std::string("--") : name + " --") + "\v\v";

  name.clear();
  if (slot.kind == SlotKind::player) {
    name = meta && !meta->label.empty() ? meta->label : info.name;
    if (name.empty()) name = fmt::format("MAP{}", info.scenario);
  }
  return slot_row_text(name, meta ? std::string_view(meta->saved_at) : std::string_view{}, info);
}

std::vector<std::string> SlotLists::rows(std::uint16_t item, Language language) const {
  std::vector<std::string> out;
  for (const SlotId& slot : slots(item)) out.push_back(row(slot, language));
  return out;
}

void SlotLists::decorate(ui::Desktop& desktop, std::uint16_t item, std::size_t top, std::span<const render::Rect> rows,
                         const formats::Palette* colours) {
  if ((item != kLoadList && item != kSaveList) || colours == nullptr) return;

  const std::vector<SlotId> ids = slots(item);
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const std::size_t i = top + k;
    if (i >= ids.size()) break;
    if (ids[i].index == 0) continue;
    const std::shared_ptr<const SaveLoad::Row> shown = listed(ids[i]);
    if (!shown->real_folder) continue;
    const fs::path& folder = shown->folder;
    // The thumbnail is read without following a link: its time is asked the same way.
    const files::Result<files::PathInfo> thumb = files::try_look_at(folder / kSlotThumbFile);
    if (!thumb || thumb->kind == files::Kind::missing) continue;
    const std::int64_t stamp = thumb->mtime_ns;
    CachedThumb& cached = thumbs_[folder.string()];
    if (cached.stamp != stamp || cached.picture.rgb.empty()) {
      cached.stamp = stamp;
      cached.picture = read_thumbnail(folder, kRowThumbWidth, kRowThumbHeight);
    }
    const ThumbRgb& picture = cached.picture;
    if (picture.rgb.size() != std::size_t{kRowThumbWidth} * kRowThumbHeight * 3) continue;
    const render::Rect& box = rows[k];
    for (std::uint32_t y = 0; y < kRowThumbHeight; ++y) {
      for (std::uint32_t x = 0; x < kRowThumbWidth; ++x) {
        const std::size_t at = (std::size_t{y} * kRowThumbWidth + x) * 3;
        desktop.canvas().pixel(box.x + kRowThumbOffset.x + static_cast<std::int32_t>(x),
                               box.y + kRowThumbOffset.y + static_cast<std::int32_t>(y),
                               render::nearest_palette_entry(*colours, picture.rgb[at], picture.rgb[at + 1], picture.rgb[at + 2]));
      }
    }
  }
}

}  // namespace vlk::app

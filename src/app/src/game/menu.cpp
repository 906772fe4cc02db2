// The System menu: the program's own rows and the hidden items for the current screen and
// canvas, the geometry of a list window as it opens, and what every menu code does (windows of
// the registry, the rules and mods pages, leaving for the map editor or a Classic restart, the
// insight windows, the replays, and the drive box and rows of the open list window).
#include <algorithm>

#include <fmt/format.h>

#include <vlk/app/game_app.hpp>
#include <vlk/app/replay/replay_file.hpp>
#include <vlk/app/save_store/slot_folders.hpp>
#include <vlk/app/session/game_session.hpp>
#include <vlk/app/windows/registry.hpp>
#include <vlk/core/log.hpp>

namespace vlk::app {

namespace {

constexpr std::uint16_t kNewGameList = 160;
constexpr std::uint16_t kLoadList = 161;
constexpr std::uint16_t kDriveBox = 1000;
constexpr std::uint16_t kFirstRow = 1001;
constexpr std::uint16_t kBeforeInfo = 164;
constexpr std::uint16_t kBeforeQuit = 167;
// The DOS game's save, information and programmed pause items, hidden on the title screen.
constexpr std::uint8_t kTitleHidden = 0x54;
constexpr unsigned kClassicSlots = 10;

}  // namespace

void GameApp::update_menu_items() {
  // The menu picture is the imported edition's, whatever language is chosen.
  flow_.german_picture = config_.edition_language == Language::de;
  flow_.message_one_click = settings_.extras.one_click_messages;
  flow_.message_enter_anywhere = !classic();
  flow_.extras.clear();
  flow_.hidden_items = 0;
  if (classic()) return;
  const Language lang = language();
  flow_.extras = {{168, text(Text::bug_fixes, lang), kBeforeInfo},
                  {169, text(Text::gameplay_tweaks, lang), kBeforeInfo},
                  {170, text(Text::mods, lang), kBeforeInfo}};
  if (screen_ != Screen::title) return;
  if (saves_.store().has_replays()) flow_.extras.push_back({176, text(Text::replay_view, lang), kBeforeQuit});
  flow_.extras.push_back({171, text(Text::map_editor, lang), kBeforeInfo});
  flow_.extras.push_back({172, text(Text::classic_restart, lang), kBeforeQuit});
  flow_.hidden_items = kTitleHidden;
}

void GameApp::list_opening(std::uint16_t item) {
  const render::Size size = canvas_.size();
  flow_.list_max_rows = classic() ? 10 : 30;
  flow_.list_bottom = size.h - 32;
  flow_.list_right = size.w - 8;
  flow_.list_shrink = !classic() && item == kLoadList;
  flow_.list_widen = classic() || item == kNewGameList ? 0 : 160;
  slot_lists_.set_view(SlotLists::View::players);
  if (item == kNewGameList) drive_ = 0;
  // The list reads each slot afresh, once for this opening.
  saves_.read_rows_afresh();
}

void GameApp::on_menu_item(std::uint16_t code) {
  if (flow_.state() == ui::TitleFlow::State::list_window && flow_.list_item() != 0) {
    list_code(flow_.list_item(), code);
    return;
  }
  if (const WindowEntry* entry = find_window(Trigger::system_menu, code)) {
    open_registered(*entry);
    return;
  }
  if (classic()) {
    if (code >= 168 && code <= 176) {
      VLK_LOG_DEBUG("app", "menu event {:#x} ignored: the Classic System menu has no remake rows", code);
    } else {
      VLK_LOG_DEBUG("app", "menu event {:#x} ignored", code);
    }
    return;
  }
  const bool title = screen_ == Screen::title;
  switch (code) {
    case 168:
    case 169:
      close_flow();
      menu_return_ = title;
      open_rules(code == 168 ? RuleMode::fixes : RuleMode::tweaks);
      return;
    case 170:
      open_mods();
      return;
    case 171:
      if (!title) break;
      VLK_LOG_INFO("app", "map editor requested from the title menu");
      editor_requested_ = true;
      quit_ = true;
      return;
    case 172:
      if (!title) break;
      VLK_LOG_INFO("app", "restart in Classic mode requested from the title menu");
      classic_restart_requested_ = true;
      quit_ = true;
      return;
    case 173:
    case 174:
    case 175:
      if (title || !desk_) break;
      close_flow();
      open_insight(code == 173 ? InsightKind::vehicles : code == 174 ? InsightKind::stations : InsightKind::history);
      return;
    case 176:
      if (!title || !desk_) break;
      close_flow();
      menu_return_ = true;
      open_replay_list();
      return;
    default:
      break;
  }
  VLK_LOG_DEBUG("app", "menu event {:#x} ignored", code);
}

void GameApp::list_code(std::uint16_t item, std::uint16_t code) {
  if (code == kDriveBox) {
    if (item == kLoadList && !classic()) {
      slot_lists_.set_view(static_cast<SlotLists::View>((static_cast<int>(slot_lists_.view()) + 1) % 3));
      // The list is read again from the folders, as at its opening: a save written meanwhile
      // (by another run on the user folder, say) shows, and one removed no longer does.
      saves_.read_rows_afresh();
      VLK_LOG_DEBUG("app", "load list: drive {}", list_drive(kLoadList));
      if (desk_) flow_.refresh_list(*desk_, true);
      return;
    }
    const std::vector<MapDrive> drives = item == kNewGameList ? map_drives() : std::vector<MapDrive>{};
    if (drives.size() >= 2) {
      drive_ = (drive_ + 1) % drives.size();
      VLK_LOG_DEBUG("app", "drive box: drive {}: ({} of {})", drives[drive_].letter, drive_ + 1, drives.size());
      if (desk_) flow_.refresh_list(*desk_, true);
      return;
    }
    VLK_LOG_DEBUG("app", "drive box clicked: only one drive (saves in {})", config_.dirs.saves.string());
    return;
  }
  // Codes below the drive box are not the list's; codes past the visible rows have no row.
  if (code < kFirstRow) return;
  const std::size_t visible_index = static_cast<std::size_t>(code - kFirstRow);
  if (visible_index >= flow_.list_visible_rows()) return;
  const std::size_t row = visible_index + flow_.list_top();
  if (item == kNewGameList) {
    const std::vector<MapDrive> drives = map_drives();
    if (drives.empty()) return;
    const MapDrive& drive = drives[std::min(drive_, drives.size() - 1)];
    if (row < drive.maps.size()) (void)new_game(drive.maps[row]);
    return;
  }
  if (!classic()) {
    const std::vector<SlotId> slots = slot_lists_.slots(item);
    if (row >= slots.size()) return;
    if (item == kLoadList) {
      const SlotId slot = slots[row];
      (void)saves_.load(slot, slot.kind == SlotKind::quick      ? std::string("quick save")
                              : slot.kind == SlotKind::autosave ? fmt::format("autosave AUTO{:02}", slot.index)
                                                                : fmt::format("slot {}", slot.index));
    } else {
      save_into(slots[row].index);
    }
    return;
  }
  if (row >= kClassicSlots) return;
  const auto slot = static_cast<unsigned>(row) + 1;
  if (item == kLoadList) {
    (void)load_slot(slot);
  } else {
    save_into(slot);
  }
}

}  // namespace vlk::app

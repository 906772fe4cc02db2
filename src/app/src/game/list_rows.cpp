// The rows of the System menu's list windows: the playable maps grouped into map drives (one per
// imported edition, one for all mod maps) with the letter of each drive's box, and the rows of
// the new-game, load and save lists.
#include <algorithm>
#include <fmt/format.h>
#include <string>

#include <vlk/app/game_app.hpp>
#include <vlk/app/gamedata/game_mods.hpp>
#include <vlk/app/save_store/slot_folders.hpp>
#include <vlk/app/session/game_session.hpp>
#include <vlk/mods/mod_setup.hpp>

namespace vlk::app {

namespace {

constexpr std::uint16_t kNewGameList = 160;
constexpr std::uint16_t kLoadList = 161;
// The least number of rows in the new-game list, and in Classic the exact number of save slots
// listed.
constexpr std::size_t kListRows = 10;

// The letter of the `e`-th edition drive: D, C, then E to L, then N on, so that no edition
// takes the mods' M.
char edition_letter(std::size_t e) {
  if (e == 0) return 'D';
  if (e == 1) return 'C';
  // Counting on from C, index 2 gives E and index 9 gives L. Index 10 would give M, so from there
  // the count starts at D instead and gives N.
  const std::size_t up = static_cast<std::size_t>('C') + e;
  return static_cast<char>(up <= static_cast<std::size_t>('L') ? up : static_cast<std::size_t>('D') + e);
}

// Distance from D going up the alphabet: D first, C last.
int drive_rank(char letter) { return (static_cast<int>(static_cast<unsigned char>(letter)) - 42) % 26; }

}  // namespace

// Returns indexes into config_.maps, in that order. A mod's map is kept only if its mod is in the
// load order; maps without a mod always stay, and with no loaded mod set nothing is filtered out.
std::vector<std::size_t> GameApp::new_game_maps() const {
  const mods::LoadedMods* loaded = config_.mods ? config_.mods->loaded() : nullptr;
  std::vector<std::string> ids;
  if (loaded != nullptr) ids = loaded->resolution().load_order_ids();
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < config_.maps.size(); ++i) {
    const std::string& mod = config_.maps[i].mod;
    if (loaded == nullptr || mod.empty() || std::find(ids.begin(), ids.end(), mod) != ids.end()) out.push_back(i);
  }
  return out;
}

std::vector<GameApp::MapDrive> GameApp::map_drives() const {
  std::vector<MapDrive> drives;
  // Runs parallel to drives: the key at a position belongs to the drive at the same position. The
  // prefix on edition keys keeps an edition called "mods" apart from the mods' own drive.
  std::vector<std::string> keys;
  std::size_t editions = 0;
  for (const std::size_t i : new_game_maps()) {
    const MapEntry& map = config_.maps[i];
    const std::string key = map.mod.empty() ? "edition:" + map.edition : std::string("mods");
    auto it = std::find(keys.begin(), keys.end(), key);
    if (it == keys.end()) {
      keys.push_back(key);
      // The counter advances only for a new edition drive, so letters follow the order in which
      // editions first appear and the mods' drive uses none up.
      drives.push_back(MapDrive{map.mod.empty() ? edition_letter(editions++) : 'M', {}});
      // push_back may have moved the keys, so the iterator is taken anew and points at the entry
      // just added.
      it = keys.end() - 1;
    }
    drives[static_cast<std::size_t>(it - keys.begin())].maps.push_back(i);
  }
  // Sorted only after the loop, because the lookup above relies on keys and drives lining up.
  // Drives D, C, E and M have the ranks 0, 25, 1 and 9 and end up as D, E, M, C.
  std::stable_sort(drives.begin(), drives.end(),
                   [](const MapDrive& a, const MapDrive& b) { return drive_rank(a.letter) < drive_rank(b.letter); });
  return drives;
}

char GameApp::list_drive(std::uint16_t item) const {
  if (item == kLoadList) {
    if (classic()) return 'C';
    switch (slot_lists_.view()) {
      case SlotLists::View::players:
        return 'C';
      case SlotLists::View::autosaves:
        return 'A';
      case SlotLists::View::quick:
        return language() == Language::de ? 'S' : 'Q';
    }
    return 'C';
  }
  if (item == kNewGameList) {
    const std::vector<MapDrive> drives = map_drives();
    if (drives.empty()) return 'D';
    // drive_ may lie past the end when there are fewer drives than before, so it is limited to the
    // last one. list_rows limits it the same way, which keeps the letter and the rows on the same
    // drive; the empty case is handled first because size() - 1 would wrap.
    return drives[std::min(drive_, drives.size() - 1)].letter;
  }
  return 'C';
}

std::vector<std::string> GameApp::list_rows(std::uint16_t item) const {
  std::vector<std::string> rows(kListRows);
  const bool de = language() == Language::de;
  if (item == kNewGameList) {
    const std::string prefix = de ? "PLAN " : "MAP ";
    const std::vector<MapDrive> drives = map_drives();
    std::vector<std::size_t> maps;
    if (!drives.empty()) maps = drives[std::min(drive_, drives.size() - 1)].maps;
    // Every row starts as a placeholder and the maps then overwrite the first ones: 3 maps leave 7
    // placeholders, while 12 maps make the list 12 rows long.
    rows.assign(std::max(maps.size(), kListRows), prefix + "--------");
    for (std::size_t k = 0; k < maps.size(); ++k) {
      const MapEntry& map = config_.maps[maps[k]];
      rows[k] = prefix + (map.name.empty() ? fmt::format("MAP{:02}", map.scenario) : map.name);
    }
    return rows;
  }
  // Outside Classic the slot lists supply the rows of their current view; the loop below serves
  // Classic alone.
  if (!classic()) return slot_lists_.rows(item, language());
  for (unsigned n = 1; n <= kListRows; ++n) {
    const SlotInfo info = slot_lists_.listed({SlotKind::player, n})->info;
    if (info.damaged) {
      const std::string damaged = text(Text::slot_damaged, language());
      // The German rows are four columns separated by tabs, so a damaged slot fills all four as
      // well. The English row is a single text.
      rows[n - 1] = de ? fmt::format("PL\t-\t{}\t--:--", damaged) : damaged;
      continue;
    }
    const std::string month =
        info.month >= 1 && info.month <= 12 ? res_.clock_names.month[info.month - 1u] : std::string("???");
    std::string& row = rows[n - 1];
    // An unused slot gets dashes in German but keeps its empty string in English. The German row
    // also shows only the full hour, where the English one has the minutes.
    if (de) {
      row = info.used ? fmt::format("PL\t{}\t{:02} {} J {:03}\t{:02}:00", info.scenario, info.day, month, info.year,
                                    info.hour)
                      : std::string("PL\t-\t-- --- -----\t--:--");
    } else if (info.used) {
      row = fmt::format("MAP{} Y {:03} {} {:02} {:02}:{:02}", info.scenario, info.year, month, info.day, info.hour,
                        info.minute);
    }
  }
  return rows;
}

void GameApp::rows_changed() { slot_lists_.rows_changed(desk_.get()); }

}  // namespace vlk::app

/*
 * Builds the rows of a rules page from the option catalogue and turns clicks and key presses on
 * those rows into changes of the options. One page shows either the fixes, grouped by the area in
 * their id, or the tweaks, where extras and the endless preset are mixed in with catalogue
 * options. rows() makes a fresh snapshot each time; activate(), key() and the bulk switches write
 * through the pointers given to the constructor, so the rows must be built again to show a change.
 * A number is typed into a buffer first and reaches the options in finish_edit(), which activate()
 * and the bulk switches call before they do anything else.
 */
#include <vlk/app/rules/rule_page.hpp>

#include <algorithm>

#include <vlk/app/rules/rule_texts.hpp>
#include <vlk/core/log.hpp>

namespace vlk::app {
namespace {

// The first text is the area that fix_area() must return for a fix to land in the group. rows()
// shows fixes through these groups alone, so a fix with a new area needs an entry here to get a
// row.
constexpr std::array<RuleGroup, 8> kGroups{{
    {"economy", "Wirtschaft", "Economy"},
    {"land", "Grundstückswert", "Land value"},
    {"transport", "Verkehr", "Transport"},
    {"construction", "Bau", "Construction"},
    {"city", "Stadtwachstum", "City growth"},
    {"market", "Börse", "Stock market"},
    {"news", "Nachrichten", "News"},
    {"ui", "Bedienung", "Interface"},
}};

// One heading of the tweaks page with the ids listed below it, in display order.
struct TweakGroup {
  std::string_view de;
  std::string_view en;
  // Groups with fewer than seven ids leave the rest as empty views, and rows() stops at the first
  // empty one. An eighth id needs a larger array.
  std::array<std::string_view, 7> ids;
};

// The ids come from three sources: catalogue tweaks, extras kept in Extras, and the endless
// preset. Number options are not listed, because add_switch() places them below their switch. A
// catalogue tweak left out here still gets a row at the end of the page.
constexpr std::array<TweakGroup, 6> kTweakGroups{{
    {"Wirtschaft",
     "Economy",
     {"tweak.bank_always_open", "tweak.cash_64bit", "tweak.full_share_volume", "tweak.land_content_surcharge",
      "tweak.green_without_material"}},
    {"Strecken",
     "Routes",
     {kExtraAutoConnect, kExtraStationRails, "tweak.larger_country_station", "tweak.player_portals",
      "tweak.flexible_tunnels", "tweak.monorail_any_platform"}},
    {"Gebäude",
     "Buildings",
     {"tweak.demolish_town", kExtraBuildOver, kExtraSpBuildOver, kExtraProjectMap, "tweak.unlimited_catalogue",
      "tweak.free_building_placement", kExtraReserve}},
    {"Spielende", "Game end", {kPresetEndless, "tweak.no_win", "tweak.no_year_limit"}},
    {"Spielablauf",
     "Game",
     {"tweak.freight_stop_control", "tweak.real_time_rng", "tweak.more_ports", "tweak.more_airports",
      "tweak.more_buses"}},
    {"Mogeln",
     "Cheats",
     {"tweak.monthly_payment", "tweak.start_capital", "tweak.higher_loan_limit", "tweak.no_tax",
      "tweak.no_bankruptcy", "tweak.no_takeover"}},
}};

// The area of a fix id: the text between "fix." and the next dot; empty for other ids.
std::string_view fix_area(std::string_view id) {
  // An empty area equals none of the group areas, so ids of other kinds stay out of the fixes
  // page.
  if (!id.starts_with("fix.")) return {};
  const std::string_view rest = id.substr(4);
  // For "fix.land.last_row" the rest is "land.last_row" and the result is "land". Without a second
  // dot find() gives npos and the whole rest is the area. The view points into the caller's id and
  // lives no longer than that text.
  return rest.substr(0, rest.find('.'));
}

// The id's ending decides the unit: ".amount" options are stored in units of 10 DM, the others are
// shown as percent. number_text() and finish_edit() both ask here, so display and input cannot
// disagree about the factor of ten.
bool is_amount(std::string_view id) { return id.ends_with(".amount"); }

// A heading carries no info, extra or preset, which is why activate() ignores it and on() answers
// false for it.
RuleRow heading_row(std::string_view de, std::string_view en, Language language) {
  RuleRow row;
  row.kind = RowKind::heading;
  row.label = to_game_text(language == Language::de ? de : en);
  return row;
}

// An option without an entry in the label table shows its id, so a new option never appears as a
// blank row.
std::string label_of(std::string_view id, Language language) {
  std::string label = rule_option_label(id, language);
  return label.empty() ? to_game_text(id) : label;
}

}  // namespace

// The span refers to a constant table and stays valid for the whole run.
std::span<const RuleGroup> rule_groups() noexcept { return kGroups; }

// Gives the reason by the option's own class, for when nobody has looked at the running game.
// Empty means that an option of this class may be changed in mid-game.
std::optional<Text> rule_lock_text(sim::MidGame mid) noexcept {
  switch (mid) {
    case sim::MidGame::new_game_only: return Text::rule_lock_new_game;
    case sim::MidGame::random_source: return Text::rule_lock_random;
    case sim::MidGame::price_base: return Text::rule_lock_prices;
    default: return std::nullopt;
  }
}

// This overload takes the finer result of a check against the game, which also knows reasons that
// depend on its state, such as money over the cap. Empty means no lock text.
std::optional<Text> rule_lock_text(sim::cmd::RuleLock lock) noexcept {
  using sim::cmd::RuleLock;
  switch (lock) {
    case RuleLock::new_game_only: return Text::rule_lock_new_game;
    case RuleLock::random_source: return Text::rule_lock_random;
    case RuleLock::price_base: return Text::rule_lock_prices;
    case RuleLock::catalogue_extended: return Text::rule_lock_saved;
    case RuleLock::project_planned: return Text::rule_lock_project;
    case RuleLock::money_over_cap: return Text::rule_lock_money;
    case RuleLock::free_placed: return Text::rule_lock_free_placed;
    case RuleLock::over_limit: return Text::rule_lock_over_limit;
    default: return std::nullopt;
  }
}

// The pointer leads into the caller's Extras, so writing through it changes the setting itself,
// and it must not outlive that object. Null means that the id is no extra. set_all() dereferences
// the result for its own list of ids without a test, so each id in that list needs a line here.
bool* rule_extra(Extras& extras, std::string_view id) noexcept {
  if (id == kExtraAutoConnect) return &extras.auto_connect;
  if (id == kExtraStationRails) return &extras.station_rails;
  if (id == kExtraProjectMap) return &extras.project_map;
  if (id == kExtraBuildOver) return &extras.build_over;
  if (id == kExtraSpBuildOver) return &extras.sp_build_over;
  if (id == kExtraReserve) return &extras.reserve_buildings;
  return nullptr;
}

bool rule_acts_at_new_game_only(std::string_view id) noexcept {
  // The lookup comes first so that an id unknown to the catalogue, such as an extra, answers false
  // without being passed to option_mid_game().
  return sim::find_option(id) != nullptr && sim::option_mid_game(id) == sim::MidGame::new_game_only;
}

// The page keeps pointers to the options, the profile and the extras and owns none of them, so all
// three must outlive it. Profile and extras may be null.
RulePage::RulePage(sim::RuleOptions& options, Language language, bool read_only, RuleMode mode,
                   FixesProfile* profile, Extras* extras)
    : options_(&options),
      language_(language),
      read_only_(read_only),
      mode_(mode),
      profile_(profile),
      extras_(mode == RuleMode::tweaks ? extras : nullptr) {}

std::string RulePage::on_off(bool on) const { return text(on ? Text::on : Text::off, language_); }

// The row keeps the address of the info, and edit_ is later compared with such addresses. Callers
// must therefore pass the catalogue's own entry and not a copy, or the row being edited would not
// be recognised.
RuleRow RulePage::option_row(const sim::OptionInfo& info, RowKind kind) const {
  RuleRow row;
  row.kind = kind;
  row.label = label_of(info.id, language_);
  row.indent = kind == RowKind::number ? 2 : 1;
  row.locked = locked(info);
  row.editable = !row.locked;
  row.id = info.id;
  row.info = &info;
  if (kind == RowKind::option) {
    row.value = on_off(sim::option_flag(*options_, info));
  } else {
    // While this number is being edited the row shows the typed digits with "_" as a cursor: after
    // 4 and 2 it reads "42_". The stored value is not shown again until the edit ends.
    row.value = edit_ == &info ? typed_ + "_" : number_text(info);
  }
  return row;
}

// Adds the switch and, while it is on, its number options directly below it. Switching it off
// hides the numbers but does not change them.
void RulePage::add_switch(std::vector<RuleRow>& rows, const sim::OptionInfo& info) const {
  rows.push_back(option_row(info, RowKind::option));
  if (!sim::option_flag(*options_, info)) return;
  // The reference matters: option_row() stores the address of the entry, and a copy made by the
  // loop would be gone after each pass.
  for (const sim::OptionInfo& number : sim::option_catalogue()) {
    // A number belongs to a switch by its parent id, so with "tweak.start_capital" on, the options
    // naming it as parent follow in catalogue order.
    if (!number.is_switch() && number.parent == info.id) rows.push_back(option_row(number, RowKind::number));
  }
}

// The result is a snapshot of labels and values. Rows hold pointers to catalogue entries and to
// members of Extras, so they must not be used after those are gone.
std::vector<RuleRow> RulePage::rows() const {
  std::vector<RuleRow> rows;
  if (mode_ == RuleMode::fixes) {
    for (const RuleGroup& group : kGroups) {
      rows.push_back(heading_row(group.de, group.en, language_));
      for (const sim::OptionInfo& info : sim::option_catalogue()) {
        // The catalogue is scanned once per group, which sorts the fixes under their headings and
        // keeps catalogue order within each.
        if (info.kind == sim::OptionKind::fix && info.is_switch() && fix_area(info.id) == group.area) {
          rows.push_back(option_row(info, RowKind::option));
        }
      }
    }
    return rows;
  }
  // Remembers the ids placed by the groups, so that the last pass can find the tweaks that no
  // group names.
  std::vector<std::string_view> listed;
  for (const TweakGroup& group : kTweakGroups) {
    rows.push_back(heading_row(group.de, group.en, language_));
    for (const std::string_view id : group.ids) {
      // The remaining places of the array are unused.
      if (id.empty()) break;
      listed.push_back(id);
      // The preset has no stored flag of its own: its value is worked out from the options on
      // every call. It has no info either, so the plain read-only state decides whether it can be
      // changed.
      if (id == kPresetEndless) {
        RuleRow row;
        row.kind = RowKind::option;
        row.label = label_of(id, language_);
        row.value = on_off(sim::endless_game(*options_));
        row.indent = 1;
        row.editable = !read_only_;
        row.id = id;
        row.preset = true;
        rows.push_back(std::move(row));
        continue;
      }
      // Without Extras the id goes on to the option lookup, and an id not found there gets no row.
      if (bool* extra = extras_ != nullptr ? rule_extra(*extras_, id) : nullptr) {
        RuleRow row;
        row.kind = RowKind::option;
        row.label = label_of(id, language_);
        row.value = on_off(*extra);
        row.indent = 1;
        // Extras stay switchable on a read-only page. activate() agrees and does not ask for a
        // lock when it switches one.
        row.editable = true;
        row.id = id;
        row.extra = extra;
        rows.push_back(std::move(row));
        continue;
      }
      const sim::OptionInfo* info = sim::find_option(id);
      if (info != nullptr && info->is_switch()) add_switch(rows, *info);
    }
  }
  // Tweaks that no group lists follow under the last heading, so an option new to the catalogue
  // can be reached before it is given a place.
  for (const sim::OptionInfo& info : sim::option_catalogue()) {
    if (info.kind == sim::OptionKind::tweak && info.is_switch() && std::ranges::find(listed, info.id) == listed.end()) {
      add_switch(rows, info);
    }
  }
  return rows;
}

// Reads the current state and not the text in the row, so the answer is right even for a row built
// before the last change. Headings and number rows give false.
bool RulePage::on(const RuleRow& row) const noexcept {
  if (row.preset) return sim::endless_game(*options_);
  if (row.extra != nullptr) return *row.extra;
  if (row.info != nullptr && row.info->is_switch()) return sim::option_flag(*options_, *row.info);
  return false;
}

std::string RulePage::number_text(const sim::OptionInfo& info) const {
  const std::int64_t units = sim::option_number(*options_, info);
  // Amounts are kept in units of 10 DM: a stored 500 is shown as 5000 DM. Any other number is a
  // percentage and is shown as it is, 70 as "70 %".
  if (is_amount(info.id)) return format_dm(units * 10, language_);
  return std::to_string(units) + " %";
}

// Read-only does not lock every option. On an editable page nothing is locked; on a read-only one
// the installed check decides alone if there is one, otherwise the option's mid-game class does.
// An empty result means that the option may be changed.
std::optional<Text> RulePage::lock_reason(const sim::OptionInfo& info) const {
  if (!read_only_) return std::nullopt;
  if (lock_check_) return lock_check_(info);
  return rule_lock_text(info.mid_game);
}

void RulePage::activate(const RuleRow& row) {
  // A number still being typed on another row is stored first, so a click elsewhere confirms it.
  // Clicking the same number row stores the entry and then starts a new, empty one.
  finish_edit();
  if (row.preset) {
    if (read_only_) return;
    // The preset counts as on when all four game-end tweaks are on. With two of them on it reads
    // off, so the first click turns on all four and the next one turns all four off.
    const bool on = !sim::endless_game(*options_);
    sim::set_endless_game(*options_, on);
    VLK_LOG_INFO("app", "rule preset Endlosspiel: the four game-end tweaks {}", on ? "on" : "off");
    return;
  }
  // The row's own pointer is used to flip the setting, which is why the row must come from this
  // page while its Extras still exist.
  if (row.extra != nullptr) {
    if (extras_ == nullptr) return;
    *row.extra = !*row.extra;
    VLK_LOG_INFO("app", "remake extra {} {}", row.id, *row.extra ? "on" : "off");
    return;
  }
  // Headings stop here, and so do locked options. The lock is asked again instead of trusting the
  // row, whose state may have changed since it was built.
  if (row.info == nullptr || lock_reason(*row.info).has_value()) return;
  if (row.kind == RowKind::option) {
    sim::set_option(*options_, row.info->id, !sim::option_flag(*options_, *row.info), nullptr);
    // A single fix changed by hand no longer matches the profiles "all" or "none". Tweaks do not
    // touch the profile.
    if (profile_ != nullptr && row.info->kind == sim::OptionKind::fix) *profile_ = FixesProfile::custom;
  } else if (row.kind == RowKind::number) {
    // The entry starts empty, so the first digit replaces the old number instead of extending it.
    // Leaving without typing keeps the stored value.
    edit_ = row.info;
    typed_.clear();
    hint_.clear();
  }
}

// Returns true when the key was used, so the caller can pass on the others. The lock is checked on
// each key because it may have come into force since the edit began.
bool RulePage::key(char c) {
  if (edit_ == nullptr || lock_reason(*edit_).has_value()) return false;
  // Code 8 is backspace. It counts as used even when there is nothing left to delete, so it does
  // not reach another handler during an edit.
  if (c == 8) {
    if (!typed_.empty()) typed_.pop_back();
    return true;
  }
  // The limit of eleven digits is what keeps the sum in finish_edit() within 64 bits; a twelfth
  // digit is refused.
  if (c < '0' || c > '9' || typed_.size() >= 11) return false;
  typed_ += c;
  return true;
}

// Ends the edit and stores the number after converting it to the option's unit and limiting it to
// the allowed range. It may be called with no edit open and then changes no option.
void RulePage::finish_edit() {
  const sim::OptionInfo* info = edit_;
  // The edit is closed before any early return, so it ends even when nothing is stored. A
  // moved-from string has no fixed content, hence the clear() below.
  const std::string typed = std::move(typed_);
  edit_ = nullptr;
  typed_.clear();
  // Empty input keeps the old value rather than storing zero. The lock is tested once more because
  // the option may have become locked during typing.
  if (info == nullptr || typed.empty() || lock_reason(*info).has_value()) return;
  // Eleven digits at most: the value fits 64 bits.
  std::int64_t number = 0;
  // Leading zeros do no harm: "0042" gives 42.
  for (const char c : typed) number = number * 10 + (c - '0');
  const bool amount = is_amount(info->id);
  // Amounts are typed in DM but stored in units of 10 DM. Typing 12345 gives 1234 units, shown
  // afterwards as 12340 DM; the last digit is dropped without a hint.
  if (amount) number /= 10;
  // The limits are in stored units, so this must come after the division. With limits of 1 to 100,
  // a typed 250 is kept as 100.
  const std::int64_t kept = std::min<std::int64_t>(std::max<std::int64_t>(number, info->min), info->max);
  if (kept != number) {
    // Turns stored units back into what the player sees, in the same form as number_text().
    auto shown = [&](std::int64_t value) {
      return amount ? format_dm(value * 10, language_) : std::to_string(value) + " %";
    };
    hint_ = fill_text(text(Text::rule_clamped, language_), {shown(info->min), shown(info->max)});
    // For an amount the typed text is in DM while the two limits are in units of 10 DM, so the
    // figures in this line differ by a factor of ten.
    VLK_LOG_INFO("app", "option {}: typed {} kept within {}..{}", info->id, typed, info->min, info->max);
  }
  std::string error;
  if (sim::set_option_number(*options_, info->id, kept, &error)) {
    VLK_LOG_INFO("app", "option {} = {}", info->id, kept);
  } else {
    // The method returns nothing, so a refused number shows up in the log alone.
    VLK_LOG_WARN("app", "option {}: {}", info->id, error);
  }
}

// Drops the typed digits and leaves the option as it was. A hint from an earlier entry stays.
void RulePage::cancel_edit() {
  edit_ = nullptr;
  typed_.clear();
}

// Does not check read_only_ or any lock; its callers must do so first. Options of the other kind
// are left alone.
void RulePage::set_all(bool on) {
  const sim::OptionKind kind = mode_ == RuleMode::fixes ? sim::OptionKind::fix : sim::OptionKind::tweak;
  // Freshly built options supply the standard numbers for switching off.
  const sim::RuleOptions defaults;
  for (const sim::OptionInfo& info : sim::option_catalogue()) {
    if (info.kind != kind) continue;
    if (info.is_switch()) {
      sim::set_option(*options_, info.id, on, nullptr);
    } else if (!on) {
      // Switching everything on keeps the numbers the player has set; switching everything off
      // puts them back to their defaults.
      sim::set_option_number(*options_, info.id, sim::option_number(defaults, info), nullptr);
    }
  }
  // Extras are not in the catalogue and need their own list. An extra added to rule_extra() must
  // be added here too, or the bulk switches would pass it by. The endless preset needs no step,
  // since it is worked out from the options.
  if (extras_ != nullptr) {
    for (const std::string_view id :
         {kExtraAutoConnect, kExtraStationRails, kExtraProjectMap, kExtraBuildOver, kExtraSpBuildOver, kExtraReserve}) {
      *rule_extra(*extras_, id) = on;
    }
  }
}

void RulePage::fix_all() {
  // Comes before the read-only test, so an open entry is closed even when the page then refuses
  // the bulk change.
  finish_edit();
  if (read_only_ || mode_ != RuleMode::fixes) return;
  set_all(true);
  // Set after the switches, so the profile names the state that the options now have.
  if (profile_ != nullptr) *profile_ = FixesProfile::all;
}

// On the fixes page this is the same as fix_all(), which also records the profile. On the tweaks
// page there is no profile to keep.
void RulePage::all_on() {
  if (mode_ == RuleMode::fixes) {
    fix_all();
    return;
  }
  finish_edit();
  if (read_only_) return;
  set_all(true);
  VLK_LOG_INFO("app", "gameplay tweaks: all on");
}

void RulePage::clear_all() {
  // The order matters: an entry finished after the reset would write the typed number over the
  // restored default.
  finish_edit();
  if (read_only_) return;
  set_all(false);
  // A tweaks page may have been given a profile too, but clearing tweaks says nothing about the
  // fixes, so the profile stays.
  if (mode_ == RuleMode::fixes && profile_ != nullptr) *profile_ = FixesProfile::none;
}

}  // namespace vlk::app

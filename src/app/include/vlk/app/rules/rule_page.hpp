#pragma once
// The model behind the two rule pages: the bug-fix page (fix.* options) and the gameplay-tweak
// page (tweak.* options, the program's rule extras and the endless-game preset). It turns the
// simulation's option catalogue into rows, switches options, takes typed numbers with clamping,
// runs the bulk operations and explains locks. It draws nothing and owns nothing but its typed
// digits, its hint and its lock check; the options, profile and extras outlive it.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <vlk/app/user_data.hpp>
#include <vlk/sim/commands/execute.hpp>
#include <vlk/sim/rule_options.hpp>
#include <vlk/texts/texts.hpp>

namespace vlk::app {

enum class RuleMode : std::uint8_t { fixes = 0, tweaks = 1 };
enum class RowKind : std::uint8_t { option = 0, number = 1, heading = 2 };

inline constexpr std::string_view kExtraAutoConnect = "extra.auto_connect";
inline constexpr std::string_view kExtraStationRails = "extra.station_rails";
inline constexpr std::string_view kExtraProjectMap = "extra.project_map";
inline constexpr std::string_view kExtraBuildOver = "extra.build_over";
inline constexpr std::string_view kExtraSpBuildOver = "extra.sp_build_over";
inline constexpr std::string_view kExtraReserve = "extra.reserve_buildings";
inline constexpr std::string_view kPresetEndless = "preset.endless";

// One row of a page, built fresh by every call of `RulePage::rows`. Texts are game text.
struct RuleRow {
  RowKind kind = RowKind::heading;
  std::string label;
  std::string value;  // on/off, the number or the digits being typed; empty for headings
  int indent = 0;     // 0 headings, 1 switches, extras and the preset, 2 numbers
  bool editable = false;
  bool locked = false;
  std::string_view id;                     // empty for headings
  const sim::OptionInfo* info = nullptr;  // catalogue options
  bool* extra = nullptr;                   // extra rows
  bool preset = false;                     // the endless-game preset
};

// A group of the fixes page: the area of its ids ("fix.<area>.<name>") and its names (UTF-8).
struct RuleGroup {
  std::string_view area;
  std::string_view de;
  std::string_view en;
};
std::span<const RuleGroup> rule_groups() noexcept;

// The explanation of a lock, by the option's mid-game class or by the simulation's refusal.
std::optional<Text> rule_lock_text(sim::MidGame mid) noexcept;
std::optional<Text> rule_lock_text(sim::cmd::RuleLock lock) noexcept;

class RulePage {
 public:
  using LockCheck = std::function<std::optional<Text>(const sim::OptionInfo&)>;

  // `read_only` marks the page of a running game: locks apply, the bulk operations and the preset
  // are refused. `extras` is used on the tweaks page only; profile and extras may be null.
  RulePage(sim::RuleOptions& options, Language language, bool read_only, RuleMode mode, FixesProfile* profile,
           Extras* extras);

  const FixesProfile* profile() const noexcept { return profile_; }
  RuleMode mode() const noexcept { return mode_; }
  bool read_only() const noexcept { return read_only_; }
  Language language() const noexcept { return language_; }
  const sim::RuleOptions& options() const noexcept { return *options_; }
  bool editing() const noexcept { return edit_ != nullptr; }
  const std::string& hint() const noexcept { return hint_; }
  void set_lock_check(LockCheck check) { lock_check_ = std::move(check); }
  bool locked(const sim::OptionInfo& info) const { return lock_reason(info).has_value(); }

  std::vector<RuleRow> rows() const;
  bool on(const RuleRow& row) const noexcept;
  // Acts on a row as a click on it does.
  void activate(const RuleRow& row);
  // True when the character was taken for the number being typed.
  bool key(char c);
  void finish_edit();
  void cancel_edit();
  std::string number_text(const sim::OptionInfo& info) const;

  void fix_all();
  void all_on();
  void clear_all();
  void set_all(bool on);

  std::optional<Text> lock_reason(const sim::OptionInfo& info) const;

 private:
  void add_switch(std::vector<RuleRow>& rows, const sim::OptionInfo& info) const;
  RuleRow option_row(const sim::OptionInfo& info, RowKind kind) const;
  std::string on_off(bool on) const;

  sim::RuleOptions* options_;
  Language language_;
  bool read_only_;
  RuleMode mode_;
  FixesProfile* profile_;
  Extras* extras_;
  LockCheck lock_check_;
  const sim::OptionInfo* edit_ = nullptr;
  std::string typed_;
  std::string hint_;
};

// The bool of `extras` that an extra id names, null for any other id.
bool* rule_extra(Extras& extras, std::string_view id) noexcept;

// Whether the option's mid-game class is `new_game_only`.
bool rule_acts_at_new_game_only(std::string_view id) noexcept;

}  // namespace vlk::app

// The user folders, the settings file and the rules that change the settings as a whole.
#include <vlk/app/user_data.hpp>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <iterator>
#include <span>
#include <system_error>

#include <vlk/core/files.hpp>
#include <vlk/core/format.hpp>
#include <vlk/core/log.hpp>
#include <vlk/save/json.hpp>
#include <vlk/texts/language_pack.hpp>

namespace vlk::app {
namespace {

namespace fs = std::filesystem;
using save::Json;

// DIP.DAT is a few bytes long; a larger file is not read.
constexpr std::uint64_t kDipDatReadLimit = 65536;

// Texts from the settings file reach the log cut to this length.
constexpr std::size_t kLogLimit = 200;

// Both overloads end in the same cut, so a long or nested value from a hand-edited file cannot
// flood the log. A Json value is first dumped to text, which lets a wrong entry be quoted whatever
// its kind.
std::string shown(std::string_view text) { return log::untrusted(text, kLogLimit); }
std::string shown(const Json& value) { return log::untrusted(value.dump(false), kLogLimit); }

// An unset variable and one set to nothing both come back as an empty string, so callers need just
// one test, empty(). The text is copied because the pointer from getenv can be invalidated by a
// later change of the environment.
std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

std::string_view on_off(bool on) { return on ? "on" : "off"; }

// ---------------------------------------------------------------------------------------------
// Reading values

bool get_bool(const Json& object, std::string_view key, bool fallback) {
  // A missing key and a value of another kind both give the fallback: the number 1 or the text
  // "true" is not taken for true.
  const Json* value = object.find(key);
  return value && value->kind() == Json::Kind::boolean ? value->as_bool(fallback) : fallback;
}

std::int64_t get_int(const Json& object, std::string_view key, std::int64_t fallback) {
  const Json* value = object.find(key);
  return value ? value->as_int(fallback) : fallback;
}

// The clamp runs in 64 bits and the cast comes after it, so a huge number lands on the bound
// instead of wrapping: a speed of 5000000000 with the range 0 to 80 becomes 80. The fallback
// passes through the same clamp.
std::int32_t get_clamped(const Json& object, std::string_view key, std::int32_t fallback, std::int32_t low,
                         std::int32_t high) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(get_int(object, key, fallback), low, high));
}

// The pointer leads into `object` and is good only while that object lives unchanged. Null stands
// for a missing key as well as for a value that is no text, so callers treat both as not set.
const std::string* get_text(const Json& object, std::string_view key) {
  const Json* value = object.find(key);
  return value && value->kind() == Json::Kind::string ? &value->as_string() : nullptr;
}

// Borrowed from `object` like the result of get_text. A section of the wrong kind, such as a list
// under "editor", is treated as if it were absent.
const Json* get_object(const Json& object, std::string_view key) {
  const Json* value = object.find(key);
  return value && value->is_object() ? value : nullptr;
}

// Paired by position with rule_extra_members: reading and writing both use one index for the two
// arrays. A new key must go to the same place in both, or the values end up in the wrong fields.
constexpr std::array<std::string_view, 6> kRuleExtraKeys{"auto_connect", "station_rails",  "project_map",
                                                         "build_over",   "sp_build_over", "reserve_buildings"};

// The fields behind kRuleExtraKeys, in the same order. The Classic functions at the end walk this
// list too, so a field added here is also switched off by a Classic run and put back afterwards.
std::array<bool Extras::*, 6> rule_extra_members() {
  return {&Extras::auto_connect, &Extras::station_rails, &Extras::project_map,
          &Extras::build_over,   &Extras::sp_build_over, &Extras::reserve_buildings};
}

// Reads over the values already in `extras`: for most keys the current value is the fallback, so a
// key that is absent leaves the default alone.
void read_extras(const Json& object, Extras& extras) {
  // Only noted here and acted on near the end, because its presets must win over what the keys in
  // between set.
  const bool classic = get_bool(object, "classic_canvas", false);
  extras.smooth_scrolling = get_bool(object, "smooth_scrolling", extras.smooth_scrolling);
  extras.edge_scrolling = get_bool(object, "edge_scrolling", extras.edge_scrolling);
  // The text "wheel" wins over the older boolean "mouse_wheel", which is looked at only when there
  // is no such text. With "wheel" present, anything but "scroll" means zoom. A "mouse_wheel" of
  // false changes nothing.
  if (const std::string* wheel = get_text(object, "wheel")) {
    extras.wheel = *wheel == "scroll" ? WheelMode::scroll : WheelMode::zoom;
  } else if (get_bool(object, "mouse_wheel", false)) {
    extras.wheel = WheelMode::scroll;
  }
  extras.drag_scrolling = get_bool(object, "drag_scrolling", extras.drag_scrolling);
  extras.ghost_preview = get_bool(object, "ghost_preview", extras.ghost_preview);
  // The value is not looked at. settings_object does not write this key, so the notice ends once
  // the settings have been saved again.
  if (object.find("title_edge_fill")) {
    VLK_LOG_INFO("app",
                 "settings: \"title_edge_fill\" is no longer a setting (the title edge fill is always on outside "
                 "Classic); ignored");
  }
  extras.one_click_messages = get_bool(object, "one_click_messages", extras.one_click_messages);
  if (object.find("full_system_button")) {
    VLK_LOG_INFO("app",
                 "settings: \"full_system_button\" is no longer a setting (full edge areas are always on outside "
                 "Classic); ignored");
  }
  extras.right_click_closes_menu = get_bool(object, "right_click_closes_menu", extras.right_click_closes_menu);
  extras.better_menus = get_bool(object, "better_menus", extras.better_menus);
  extras.auto_pause_messages = get_bool(object, "auto_pause_messages", extras.auto_pause_messages);
  extras.colour_blind = get_bool(object, "colour_blind", extras.colour_blind);
  extras.larger_text = get_bool(object, "larger_text", extras.larger_text);
  extras.better_pictures = get_bool(object, "better_pictures", extras.better_pictures);
  if (const std::string* format = get_text(object, "picture_format")) {
    if (!content::parse_format(*format, extras.picture_format)) {
      VLK_LOG_WARN("app", "settings: picture_format '{}' is not bmp, png or jpg; using bmp", shown(*format));
    }
  }
  // Going through the mode and back brings the two picture fields into a pair that
  // set_picture_mode can produce. With better_pictures false and the format png, the mode is
  // classic_bmp and the format becomes bmp. It has to follow the reading of both fields.
  set_picture_mode(extras, picture_mode(extras));
  // These four are set even where the file says false. The flag itself is not carried into
  // `extras`, and since it is not written either, this happens once per old file that is then
  // saved.
  if (classic) {
    extras.ghost_preview = true;
    extras.one_click_messages = true;
    extras.right_click_closes_menu = true;
    extras.better_menus = true;
    VLK_LOG_INFO("app",
                 "settings: the Classic choice stored by an older version is dropped (Classic is chosen per launch "
                 "now); the remake presets are back");
  }
  const std::int64_t magnify = get_int(object, "magnify", 3);
  // Compared in 64 bits before the cast, with the result kept in 1 to 3: 0 and -4 give 1, 2 stays
  // 2, and 9 gives 3. A file without the key gets 3.
  extras.max_magnify = magnify > 3 ? 3 : magnify <= 0 ? 1 : static_cast<std::int32_t>(magnify);
}

// A "rule_extras" object wins as a whole and is not merged with the old place. "extras" serves as
// the source only when there is no such object and it holds at least one of the keys; with
// neither, the fields stay as they are.
void read_rule_extras(const Json* rule_extras, const Json* extras_object, Extras& extras) {
  const Json* source = rule_extras;
  if (!source && extras_object &&
      std::any_of(kRuleExtraKeys.begin(), kRuleExtraKeys.end(),
                  [&](std::string_view key) { return extras_object->find(key) != nullptr; })) {
    VLK_LOG_INFO("app", "settings: the rule extras moved from \"extras\" to \"rule_extras\" (SPIELREGELN page)");
    source = extras_object;
  }
  if (!source) return;
  const auto members = rule_extra_members();
  // The fallback is false, not the current value as in read_extras: once a source is chosen, a key
  // it lacks switches its field off.
  for (std::size_t i = 0; i < members.size(); ++i) extras.*members[i] = get_bool(*source, kRuleExtraKeys[i], false);
}

// The rule options of "rules", then the top-level "fixes_profile", which counts only beside a
// "rules" object.
void read_rules(const Json& object, const Json& root, Settings& settings) {
  if (object.find("tweak.cash_floor") || object.find("tweak.cash_floor.amount")) {
    VLK_LOG_INFO("app", "settings: the retired rule tweak.cash_floor (Mindestkasse) is dropped; see tweak.start_capital");
  }
  // Counts for the migration below: `present` is the number of fix switches found in the file,
  // `on` the number of those that ended up on. Tweaks and numeric options do not count.
  std::size_t present = 0;
  std::size_t on = 0;
  // The catalogue is walked, not the file, so options are set in catalogue order and an id in the
  // file that the catalogue lacks is passed over without a message.
  for (const sim::OptionInfo& row : sim::option_catalogue()) {
    const Json* value = object.find(row.id);
    if (!value) continue;
    if (row.is_switch()) {
      // An entry that is there but no boolean switches the option off; it does not fall back to
      // the option's default.
      const bool wanted = value->kind() == Json::Kind::boolean && value->as_bool(false);
      sim::set_option(settings.rules, row.id, wanted, nullptr);
      if (row.kind == sim::OptionKind::fix) {
        ++present;
        // Asked of the rules after the set, not taken from `wanted`, so the count follows what the
        // rules really hold.
        if (sim::option_flag(settings.rules, row)) ++on;
      }
    } else {
      std::string error;
      // row.min is what as_int gets as its fallback. A number that is refused is reported with the
      // reason and does not stop the remaining options from being read.
      if (!sim::set_option_number(settings.rules, row.id, value->as_int(row.min), &error)) {
        VLK_LOG_WARN("app", "settings: option {}: {}", row.id, error);
      }
    }
  }
  if (const std::string* profile = get_text(root, "fixes_profile")) {
    if (*profile == "all") {
      settings.fixes_profile = FixesProfile::all;
    } else if (*profile == "none") {
      settings.fixes_profile = FixesProfile::none;
    } else if (*profile == "custom") {
      settings.fixes_profile = FixesProfile::custom;
    } else {
      VLK_LOG_WARN("app", "settings: unknown fixes_profile '{}'; using custom", shown(*profile));
    }
  } else if (present >= 30 && on == present) {
    // Reached only without a text under "fixes_profile". All the fixes found must be on, and there
    // must be at least 30: 30 of 30 becomes the profile all, while 29 of 29 or 30 of 31 leaves the
    // profile as it was, so a short list of chosen fixes is not taken for the full set.
    settings.fixes_profile = FixesProfile::all;
    VLK_LOG_INFO("app", "settings: {} fixes all on and no fixes_profile; migrated to fixes_profile all", present);
  }
  // Runs after the single options, so a profile of all or none overrides the fix switches read
  // above. The log names those it had to change, which shows a player why a hand-edited fix did
  // not take effect.
  if (settings.fixes_profile != FixesProfile::custom) {
    std::vector<std::string> changed;
    const std::size_t count = apply_fixes_profile(settings.rules, settings.fixes_profile, &changed);
    if (count > 0) {
      VLK_LOG_INFO("app", "settings: fixes_profile {} changed {} fix(es): {}", fixes_profile_name(settings.fixes_profile),
                   count, fmt::join(changed, ", "));
    }
  }
}

ModChoices read_mods(const Json& object) {
  ModChoices mods;
  // `enabled` stays unset without a list in the file, while an empty list in the file sets it to
  // an empty one. The two are different states, and mods_object keeps them apart when it writes.
  if (const Json* enabled = object.find("enabled"); enabled && enabled->is_array()) {
    std::vector<std::string>& list = mods.enabled.emplace();
    for (const Json& item : enabled->items()) {
      // A repeated id is dropped with the same warning as an entry that is no text; the first one
      // keeps its place, so the order of the file is preserved. The kind is tested first, before
      // the item is used as a text.
      if (item.kind() == Json::Kind::string && std::find(list.begin(), list.end(), item.as_string()) == list.end()) {
        list.push_back(item.as_string());
      } else {
        VLK_LOG_WARN("app", "settings: mods.enabled entry {} ignored", shown(item));
      }
    }
  }
  if (const Json* defaults = get_object(object, "defaults")) {
    // keys() and items() run in parallel: the name at index m belongs to the value at index m. The
    // inner loop relies on the same pairing.
    for (std::size_t m = 0; m < defaults->keys().size(); ++m) {
      const Json& values = defaults->items()[m];
      if (!values.is_object() || values.keys().empty()) continue;
      const std::string& mod = defaults->keys()[m];
      // This creates the entry for the mod if there is none, which is why empty objects are
      // skipped before it.
      auto& stored = mods.defaults[mod];
      for (std::size_t k = 0; k < values.keys().size(); ++k) {
        const std::string& key = values.keys()[k];
        const Json& value = values.items()[k];
        // The kind of the value picks the type that is stored, and mods_object turns that type
        // back into the same kind, so true does not return as 1 after a save. Lists, objects and
        // null have no place here and are reported.
        switch (value.kind()) {
          case Json::Kind::boolean: stored.emplace(key, value.as_bool(false)); break;
          case Json::Kind::number: stored.emplace(key, value.as_int(0)); break;
          case Json::Kind::string: stored.emplace(key, value.as_string()); break;
          default:
            VLK_LOG_WARN("app", "settings: mods.defaults.{}.{} = {} ignored", shown(mod), shown(key), shown(value));
            break;
        }
      }
      // When no value was usable, the entry made above is taken out again, so that no mod with an
      // empty set of defaults is stored or written back.
      if (stored.empty()) mods.defaults.erase(mod);
    }
  }
  return mods;
}

// Expects `s` to hold the defaults and overwrites what the file gives. A bad value costs only its
// own setting: it is logged or bounded and reading goes on. The order matters towards the end,
// where an old key under "extras" depends on the rules and profile read before it.
void read_settings(const Json& root, Settings& s) {
  if (const Json* language = root.find("language")) s.language = parse_language(language->as_string());
  s.messages = get_bool(root, "messages", s.messages);
  s.hour12 = get_bool(root, "hour12", s.hour12);
  s.day_night = get_bool(root, "day_night", s.day_night);
  s.quick_menu = get_bool(root, "quick_menu", s.quick_menu);
  s.fullscreen = get_bool(root, "fullscreen", s.fullscreen);
  if (const std::string* format = get_text(root, "display_format")) {
    if (const auto parsed = parse_display_format(*format)) {
      s.display_format = *parsed;
    } else {
      VLK_LOG_WARN("app", "settings: unknown \"display_format\" '{}'; AUTO is used", shown(*format));
    }
  }
  if (const std::string* resolution = get_text(root, "resolution")) {
    s.resolution = parse_resolution(*resolution);
    // An empty Size is the result both for the word "auto" and for a text that is no usable size,
    // so the text itself must be compared to warn only about the second.
    if (s.resolution == render::Size{} && *resolution != "auto") {
      VLK_LOG_WARN("app", "settings: \"resolution\" '{}' is no size of 640x480 or more; AUTO is used",
                   shown(*resolution));
    }
  }
  // The fallback here is a literal, as it is for the speed and the volumes below: a missing key
  // sets 0 and does not keep what `s` came in with.
  s.zoom = get_clamped(root, "zoom", 0, 0, 16);
  if (const Json* editor = get_object(root, "editor")) {
    const std::int64_t scale = get_int(*editor, "ui_scale", 0);
    // Zero is a value of its own beside the range 75 to 250, so a plain clamp would not do: -5 and
    // 0 give 0, 40 gives 75, 120 stays and 300 gives 250.
    s.editor_ui_scale = scale <= 0 ? 0 : scale > 250 ? 250 : scale < 75 ? 75 : static_cast<std::int32_t>(scale);
    if (const std::string* folder = get_text(*editor, "dosbox_drive_c")) s.editor_dosbox_drive_c = *folder;
    s.editor_expert = get_bool(*editor, "expert", s.editor_expert);
  }
  s.speed = get_clamped(root, "speed", 80, 0, 80);
  s.music_volume = get_clamped(root, "music_volume", 100, 0, 100);
  s.effects_volume = get_clamped(root, "effects_volume", 100, 0, 100);
  s.news_videos = get_bool(root, "news_videos", s.news_videos);
  s.mux_videos = get_bool(root, "mux_videos", s.mux_videos);
  s.mouse_confine = get_bool(root, "mouse_confine", s.mouse_confine);
  if (const std::string* pack = get_text(root, "language_pack")) {
    // A pack is named by its code, which names its file in the packs folder: never a path.
    if (pack->empty() || is_language_pack_code(*pack)) {
      s.language_pack = *pack;
    } else {
      VLK_LOG_WARN("app", "settings: language_pack '{}' is not a pack name; no pack is used", shown(*pack));
    }
  }
  if (const std::string* autosave = get_text(root, "autosave")) {
    if (*autosave == "monthly") {
      // Only the two active modes assign anything. The word "off" and an unknown word both leave
      // `s.autosave` as it came in, and the unknown one is also logged.
      s.autosave = AutosaveMode::monthly;
    } else if (*autosave == "quarterly") {
      s.autosave = AutosaveMode::quarterly;
    } else if (*autosave != "off") {
      VLK_LOG_WARN("app", "settings: autosave '{}' is not off, monthly or quarterly; using off", shown(*autosave));
    }
  }
  s.record_replays = get_bool(root, "record_replays", s.record_replays);
  if (const std::string* source = get_text(root, "music_source")) {
    if (const auto parsed = audio::parse_music_source(*source)) {
      s.music_source = *parsed;
    } else {
      VLK_LOG_WARN("app", "settings: music_source '{}' is not auto, cd, adlib or mod; using auto", shown(*source));
    }
  }
  // Kept for three uses: the extras themselves, the old place of the rule extras, and the moved
  // key further down. It is null when the section is missing or no object.
  const Json* extras = get_object(root, "extras");
  if (extras) read_extras(*extras, s.extras);
  read_rule_extras(get_object(root, "rule_extras"), extras, s.extras);
  if (const Json* rules = get_object(root, "rules")) read_rules(*rules, root, s);
  // Must come after read_rules, which settles the profile. Under all or none the profile has
  // already decided this fix, so the old value is only logged; under custom it replaces what
  // "rules" gave. An old value that is no boolean counts as true.
  if (const Json* moved = extras ? extras->find("boerse_refresh") : nullptr) {
    const bool old_value = moved->kind() == Json::Kind::boolean ? moved->as_bool(true) : true;
    if (s.fixes_profile == FixesProfile::custom) s.rules.fix.boerse_refresh = old_value;
    VLK_LOG_INFO("app", "settings: extras.boerse_refresh ({}) moved to the fix fix.ui.boerse_refresh ({})",
                 on_off(old_value), on_off(s.rules.fix.boerse_refresh));
  }
  if (const Json* mods = get_object(root, "mods")) s.mods = read_mods(*mods);
  if (const Json* keys = get_object(root, "keys")) {
    for (std::size_t i = 0; i < keys->keys().size(); ++i) {
      const Json& value = keys->items()[i];
      if (value.kind() == Json::Kind::string) {
        // Action and chord are taken as plain texts; whether either of them means anything is not
        // checked here.
        s.key_overrides.emplace(keys->keys()[i], value.as_string());
      } else {
        VLK_LOG_WARN("app", "settings: keys.{} ignored (not a text)", shown(keys->keys()[i]));
      }
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Writing

Json rules_object(const sim::RuleOptions& rules) {
  Json object = Json::object();
  for (const sim::OptionInfo& row : sim::option_catalogue()) {
    if (row.is_switch()) {
      if (sim::option_flag(rules, row)) object.set(std::string(row.id), Json::boolean(true));
      continue;
    }
    // A number goes to the file only while the switch it belongs to is on. With the parent off, or
    // with no parent switch at all, it is left out, so an amount set under a switch that is then
    // turned off does not survive a save and a load.
    const sim::OptionInfo* parent = sim::find_option(row.parent);
    if (parent && parent->is_switch() && sim::option_flag(rules, *parent)) {
      object.set(std::string(row.id), Json::number(sim::option_number(rules, row)));
    }
  }
  return object;
}

Json mods_object(const ModChoices& mods) {
  Json object = Json::object();
  // Written only when set: an empty list in the file would be read back as a choice of no mods,
  // which is not the same as no choice.
  if (mods.enabled) {
    Json list = Json::array();
    for (const std::string& id : *mods.enabled) list.push_back(Json::string(id));
    object.set("enabled", std::move(list));
  }
  Json defaults = Json::object();
  for (const auto& [mod, values] : mods.defaults) {
    Json settings = Json::object();
    for (const auto& [key, value] : values) {
      // One lambda serves the types of the variant. decay_t is needed because `v` is a const
      // reference: without it neither comparison would match, and booleans and numbers would both
      // fall to the last branch, which makes a text.
      settings.set(key, std::visit(
                            [](const auto& v) -> Json {
                              using T = std::decay_t<decltype(v)>;
                              if constexpr (std::is_same_v<T, bool>) return Json::boolean(v);
                              else if constexpr (std::is_same_v<T, std::int64_t>) return Json::number(v);
                              else return Json::string(v);
                            },
                            value));
    }
    // The mod ids are map keys and so differ from one another; append can be used in place of set,
    // as for the key bindings further down.
    defaults.append(mod, std::move(settings));
  }
  object.set("defaults", std::move(defaults));
  return object;
}

// The counterpart of read_settings: names and nesting must stay the same in both, or a setting is
// lost on the next load. Keys that reading merely accepts from older files are not written, so a
// save also cleans them out.
Json settings_object(const Settings& s) {
  Json root = Json::object();
  // Left out while no language is chosen, so that the next load finds no choice either.
  if (s.language) root.set("language", Json::string(std::string(language_code(*s.language))));
  root.set("messages", Json::boolean(s.messages));
  root.set("hour12", Json::boolean(s.hour12));
  root.set("day_night", Json::boolean(s.day_night));
  root.set("quick_menu", Json::boolean(s.quick_menu));
  root.set("speed", Json::number(s.speed));
  root.set("music_volume", Json::number(s.music_volume));
  root.set("effects_volume", Json::number(s.effects_volume));
  root.set("news_videos", Json::boolean(s.news_videos));
  root.set("mux_videos", Json::boolean(s.mux_videos));
  root.set("mouse_confine", Json::boolean(s.mouse_confine));
  root.set("autosave", Json::string(std::string(autosave_mode_name(s.autosave))));
  root.set("language_pack", Json::string(s.language_pack));
  root.set("record_replays", Json::boolean(s.record_replays));
  root.set("music_source", Json::string(std::string(audio::music_source_name(s.music_source))));
  root.set("fullscreen", Json::boolean(s.fullscreen));
  root.set("display_format", Json::string(std::string(format_key(s.display_format))));
  root.set("resolution", Json::string(resolution_key(s.resolution)));
  root.set("zoom", Json::number(s.zoom));

  Json editor = Json::object();
  editor.set("ui_scale", Json::number(s.editor_ui_scale));
  editor.set("dosbox_drive_c", Json::string(s.editor_dosbox_drive_c));
  editor.set("expert", Json::boolean(s.editor_expert));
  root.set("editor", std::move(editor));

  // classic_canvas is not among the keys below: Classic belongs to a single launch and must not
  // come back from the file.
  const Extras& e = s.extras;
  Json extras = Json::object();
  extras.set("smooth_scrolling", Json::boolean(e.smooth_scrolling));
  extras.set("edge_scrolling", Json::boolean(e.edge_scrolling));
  extras.set("wheel", Json::string(e.wheel == WheelMode::scroll ? "scroll" : "zoom"));
  extras.set("drag_scrolling", Json::boolean(e.drag_scrolling));
  extras.set("ghost_preview", Json::boolean(e.ghost_preview));
  extras.set("one_click_messages", Json::boolean(e.one_click_messages));
  extras.set("right_click_closes_menu", Json::boolean(e.right_click_closes_menu));
  extras.set("better_menus", Json::boolean(e.better_menus));
  extras.set("auto_pause_messages", Json::boolean(e.auto_pause_messages));
  extras.set("colour_blind", Json::boolean(e.colour_blind));
  extras.set("larger_text", Json::boolean(e.larger_text));
  extras.set("better_pictures", Json::boolean(e.better_pictures));
  extras.set("picture_format", Json::string(std::string(content::format_key(e.picture_format))));
  extras.set("magnify", Json::number(e.max_magnify));
  root.set("extras", std::move(extras));

  Json rule_extras = Json::object();
  const auto members = rule_extra_members();
  for (std::size_t i = 0; i < members.size(); ++i) {
    rule_extras.set(std::string(kRuleExtraKeys[i]), Json::boolean(e.*members[i]));
  }
  root.set("rule_extras", std::move(rule_extras));

  root.set("rules", rules_object(s.rules));
  root.set("fixes_profile", Json::string(std::string(fixes_profile_name(s.fixes_profile))));
  root.set("mods", mods_object(s.mods));
  // An empty set of bindings leaves the whole section out, which reads back as the same empty set.
  if (!s.key_overrides.empty()) {
    Json keys = Json::object();
    // The map's keys differ: appended without a search, so that a write takes time linear in the
    // number of bindings.
    for (const auto& [action, chord] : s.key_overrides) keys.append(action, Json::string(chord));
    root.set("keys", std::move(keys));
  }
  return root;
}

// The stamp has fifteen characters: eight digits for the day, a hyphen and six for the time. It is
// exact only to the second, so two back-ups made within one second share it and are told apart by
// the number that backup_path adds. localtime_r fills a local record and shares no buffer with
// other threads.
std::string local_stamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  return fmt::format("{:%Y%m%d-%H%M%S}", local);
}

// The first free back-up name: "<file>.bak-<stamp>", else "<file>.bak-<stamp>-<n>" from 2 on.
fs::path backup_path(const fs::path& file, std::string_view stamp) {
  const std::string when = stamp.empty() ? local_stamp() : std::string(stamp);
  const std::string name = file.filename().string();
  // The back-up lies in the folder of the file itself. That lets keep_as_backup move a file there
  // by a plain rename.
  fs::path backup = file.parent_path() / (name + ".bak-" + when);
  // A name that cannot be looked at (one too long) counts as free: making the back-up there fails with
  // the reason.
  const auto taken = [](const fs::path& path) {
    const files::Result<files::PathInfo> there = files::try_look_at(path);
    return there && there->kind != files::Kind::missing;
  };
  // The plain name counts as the first, hence the start at 2: with "a.json.bak-S" taken,
  // "a.json.bak-S-2" is tried, then "a.json.bak-S-3". The answer holds only for the moment of the
  // look, so the caller must still be ready to find the name taken.
  for (unsigned n = 2; taken(backup); ++n) {
    backup = file.parent_path() / fmt::format("{}.bak-{}-{}", name, when, n);
  }
  return backup;
}

// What `load_settings` makes of the file: its JSON object, or why there is none.
struct SettingsText {
  // Set only when the text was read, parsed and found to be an object. For a missing file both
  // `missing` and `problem` are filled, so `missing` has to be tested first.
  std::optional<Json> root;
  bool missing = false;
  std::string problem;  // why the file exists but cannot be used
};

SettingsText read_settings_text(const fs::path& file) {
  SettingsText out;
  const files::Result<std::string> read = files::try_read_file(file, kSettingsSizeLimit);
  if (!read) {
    out.missing = read.missing();
    out.problem = read.error().reason();
    return out;
  }
  // The parser reports bad text by an exception. It is caught here and turned into `problem`, so
  // callers deal with one kind of result whether reading or parsing failed.
  try {
    Json root = Json::parse(*read);
    if (!root.is_object()) {
      // load_settings picks its log message by comparing with this text and with the prefix
      // "malformed" below. Change the wording in both places together.
      out.problem = "not a JSON object";
      return out;
    }
    out.root = std::move(root);
  } catch (const std::exception& e) {
    out.problem = fmt::format("malformed ({})", shown(e.what()));
  }
  return out;
}

// Where the settings are: a link in the settings file's place is the player's (settings kept
// elsewhere) and is followed to the regular file at its end, or to the name it gives when nothing
// lies there yet; that file is read, replaced and moved aside in its own folder, and the link
// stays. A link that leads to anything else (a folder, a device, a loop) is itself what lies in the
// settings file's place, and is moved aside whole.
fs::path settings_target(const fs::path& file) {
  fs::path at = file;
  // The limit ends a chain of links that runs in a circle. After 40 steps the function gives up
  // and returns `file` itself, which is then handled as an unusable entry.
  for (int hops = 0; hops < 40; ++hops) {
    if (files::kind_at(at) != files::Kind::link) return at;
    const files::Result<fs::path> next = files::try_link_target(at);
    if (!next) return file;
    // A relative link counts from the folder the link lies in, not from the working folder:
    // /a/s.json leading to ../b/s.json gives /a/../b/s.json. An absolute one is taken as it is.
    const fs::path resolved = next->is_absolute() ? *next : at.parent_path() / *next;
    const files::Kind kind = files::kind_at(resolved);
    // Only these three kinds are followed. A further link is resolved in the next round, and a
    // regular file or a free name is returned there by the first test of the loop.
    if (kind != files::Kind::regular && kind != files::Kind::missing && kind != files::Kind::link) return file;
    at = resolved;
  }
  return file;
}

// A back-up made, or why it could not be.
struct Kept {
  fs::path backup;      // the name tried last
  std::string failure;  // the system's reason; empty when the back-up is there
};

// Keeps `entry` under the first free back-up name: moved there in one step, or (`copy`) copied
// there whole, so that `entry` stays. Neither ever replaces what lies under that name, not even
// what another program puts there after the name was chosen: that name is passed over for the
// next one. A failed copy leaves nothing behind.
Kept keep_as_backup(const fs::path& entry, const std::string& stamp, bool copy) {
  Kept kept;
  // A name can be taken between the choice and the copy or move. In that case backup_path is asked
  // again and now sees the name as taken. The limit keeps a busy folder from holding this up for
  // ever.
  for (int attempt = 0; attempt < 16; ++attempt) {
    kept.backup = backup_path(entry, stamp);
    try {
      if (copy) {
        files::copy_file(entry, kept.backup, files::Links::refuse, false);
      } else {
        files::rename_entry(entry, kept.backup);
      }
      // An earlier round may have left its reason here. Callers judge success by an empty
      // `failure`, so without this a back-up made at the second attempt would count as failed.
      kept.failure.clear();
      return kept;
    } catch (const files::FileError& e) {
      kept.failure = e.reason();
      // Only a name already in use is worth another try. Other errors, such as a full disk or a
      // folder without write permission, would meet the next name as well.
      if (e.code() != EEXIST) return kept;
    }
  }
  return kept;
}

// A back-up of an unusable settings file that failed is remembered by an empty hidden file beside
// it that carries the settings file's modification time: while the file is unchanged, later starts
// neither try the back-up again nor replace the file.
fs::path failed_backup_marker(const fs::path& file) {
  return file.parent_path() / ("." + file.filename().string() + ".bak-failed");
}

// The mark counts only while its time equals that of the settings file to the nanosecond. Once the
// player edits the file the times differ, and the back-up is tried again without anybody having to
// delete the mark.
bool backup_failed_before(const fs::path& file, const files::PathInfo& info) {
  const files::PathInfo marker = files::look_at(failed_backup_marker(file));
  return marker.kind == files::Kind::regular && marker.mtime_ns == info.mtime_ns;
}

void remember_failed_backup(const fs::path& file, const files::PathInfo& info) {
  const fs::path marker = failed_backup_marker(file);
  // An empty file needs no room for data, so that even a full disk takes it. Its access time is
  // left as it is.
  constexpr std::int64_t kNs = 1'000'000'000;
  // futimens takes the access time first and the modification time second. The nanoseconds are
  // split into whole seconds and a rest: 1500000000 becomes 1 second and 500000000 nanoseconds.
  const std::array<timespec, 2> times{timespec{0, UTIME_OMIT}, timespec{info.mtime_ns / kNs, info.mtime_ns % kNs}};
  std::string problem;
  try {
    const files::Fd fd = files::open_for_appending(marker);
    // errno is turned into text at once, before another system call can overwrite it.
    if (::futimens(fd.get(), times.data()) != 0) problem = files::system_reason(errno);
  } catch (const files::FileError& e) {
    problem = e.reason();
  }
  // A mark that cannot be made does no harm beyond a repeated attempt at the next start, so this
  // goes to the debug log and the caller is not told.
  if (!problem.empty()) {
    VLK_LOG_DEBUG("app", "the failed back-up of {} cannot be noted in {}: {}", log::path_str(file),
                  log::path_str(marker), problem);
  }
}

void forget_failed_backup(const fs::path& file) {
  const fs::path marker = failed_backup_marker(file);
  // The removal below works on whole trees. Without this test a folder that happens to bear the
  // name of the mark would be deleted with its contents.
  if (files::kind_at(marker) != files::Kind::regular) return;
  if (const files::Result<void> gone = files::try_remove_tree(marker); !gone) {
    VLK_LOG_WARN("app", "the mark of a failed back-up stays: {}", gone.error().what());
  }
}

// A settings file that is there but cannot be used (malformed, not a regular file) is kept
// before it is replaced: a regular file is copied, anything else is moved aside. The player
// finds it under the back-up name that the log names. False when it could not be kept: the file
// must then stay as it is. `file` is where the settings are (settings_target).
bool keep_unusable_settings(const fs::path& file) {
  const files::Kind kind = files::kind_at(file);
  if (kind == files::Kind::missing) return true;
  const SettingsText current = read_settings_text(file);
  // Either the file is usable after all or it vanished since the look above. There is nothing to
  // keep in both cases, and an old mark no longer applies.
  if (current.root || current.missing) {
    forget_failed_backup(file);
    return true;
  }
  files::PathInfo info = files::look_at(file);
  const bool regular = kind == files::Kind::regular;
  // The kind is asked twice because the entry may have been exchanged between the two looks. Only
  // a regular file can have a mark, so other kinds go straight on to the back-up.
  if (regular && info.kind == files::Kind::regular && backup_failed_before(file, info)) {
    VLK_LOG_WARN("app",
                 "settings file {} ({}) is unchanged since its back-up failed; left as it is, the back-up is not "
                 "tried again",
                 log::path_str(file), current.problem);
    return false;
  }
  // The last argument chooses the copy. A regular file stays in place until the new text replaces
  // it, so a failed write afterwards still leaves the player the old file; a folder or other entry
  // has to make room and is moved.
  const Kept kept = keep_as_backup(file, local_stamp(), regular);
  if (!kept.failure.empty()) {
    VLK_LOG_WARN("app", "settings file {} ({}) could not be kept as {}: {}; it is left as it is", log::path_str(file),
                 current.problem, log::path_str(kept.backup), kept.failure);
    if (regular) {
      // Looked at afresh, because the mark must carry the time the file has now. If something
      // changed the file during the attempt, the older time would never match again.
      info = files::look_at(file);
      if (info.kind == files::Kind::regular) remember_failed_backup(file, info);
    }
    return false;
  }
  forget_failed_backup(file);
  VLK_LOG_WARN("app", "settings file {} could not be read ({}); kept as {} before it is replaced", log::path_str(file),
               current.problem, log::path_str(kept.backup));
  return true;
}

// Links are followed, so the answer concerns the file at the end. A missing file is not read-only:
// it can still be created.
bool read_only_file(const fs::path& file) {
  const files::PathInfo info = files::look_at(file, files::Links::follow);
  if (info.kind != files::Kind::regular) return false;
  // Checked by hand because the file is replaced as a whole, and a replacement asks for write
  // permission on the folder, not on the old file. A file without any write bit, such as mode
  // 0444, counts as read-only even for a user like root who could write to it.
  return (info.mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || !info.may_write;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// User folders

namespace {

// The entry of the saves folder that is `name` whatever the case of its letters (the DOS game and
// other programs write slots in any case), of any kind, so that a file or link there is seen as
// what it is; `name` itself where there is none or the folder cannot be listed (the slot's own
// read then says why).
fs::path slot_entry(const fs::path& saves, const std::string& name) {
  const files::Result<std::vector<files::Entry>> listed = files::try_list_folder(saves, files::Links::refuse);
  // A folder that cannot be listed is no error at this point. The caller gets the plain name and
  // meets the real reason when it opens it.
  if (!listed) return saves / name;
  // The name as it stands on the disk is returned, not the one asked for: SAV03 finds an entry
  // sav03, and the path ends in sav03. On a file system that tells the cases apart, only that
  // spelling opens it.
  if (const files::Entry* found = files::find_ignoring_case(*listed, name)) return saves / found->name;
  return saves / name;
}

}  // namespace

// Two digits are the least, not the most: 3 gives SAV03, 12 gives SAV12 and 100 would give SAV100.
// The saves folder is listed anew on a call, so the path follows changes made by other programs.
fs::path UserDirs::slot_folder(unsigned n) const { return slot_entry(saves, fmt::format("SAV{:02}", n)); }
fs::path UserDirs::autosave_folder(unsigned n) const { return slot_entry(saves, fmt::format("AUTO{:02}", n)); }
fs::path UserDirs::quick_folder() const { return slot_entry(saves, "QUICK"); }

// Only puts the paths together and touches nothing on the disk; ensure_user_dirs makes the
// folders.
UserDirs user_dirs_at(const fs::path& root, bool portable) {
  UserDirs dirs;
  dirs.root = root;
  dirs.saves = root / "saves";
  dirs.logs = root / "logs";
  dirs.crash = root / "crash";
  dirs.mods = root / "mods";
  dirs.languages = root / "languages";
  dirs.data = root / "data";
  dirs.portable = portable;
  return dirs;
}

// The first source that applies wins: the folder given by the caller, the portable folder beside
// the program, XDG_DATA_HOME, HOME, and the program's folder as the last resort. The saves and
// settings move with this choice, so a change of order would make existing ones seem lost.
UserDirs resolve_user_dirs(const fs::path& override_folder, const fs::path& program_folder) {
  if (!override_folder.empty()) return user_dirs_at(override_folder, false);
  if (!program_folder.empty()) {
    const files::Result<files::PathInfo> marker = files::try_look_at(program_folder / "portable.txt", files::Links::follow);
    // It is enough that something lies there; its contents are not read. Links are followed, so
    // one that leads to nothing does not make the program portable.
    if (marker && marker->kind != files::Kind::missing) {
      return user_dirs_at(program_folder / "userdata", true);
    }
  }
  if (const std::string xdg = env("XDG_DATA_HOME"); !xdg.empty()) return user_dirs_at(fs::path(xdg) / "Velkor", false);
  if (const std::string home = env("HOME"); !home.empty()) {
    return user_dirs_at(fs::path(home) / ".local" / "share" / "Velkor", false);
  }
  // With an empty program folder this is the relative path "userdata", which counts from the
  // working folder. It is marked as portable like the folder chosen by portable.txt.
  const fs::path fallback = program_folder / "userdata";
  VLK_LOG_WARN("app", "no per-user data folder found in the environment; using {}", log::path_str(fallback));
  return user_dirs_at(fallback, true);
}

bool ensure_user_dirs(const UserDirs& dirs, std::string* error) {
  // The root comes first because the others lie inside it. The data folder is not in the list, so
  // code that needs it cannot count on this function to have made it.
  for (const fs::path* folder : {&dirs.root, &dirs.saves, &dirs.logs, &dirs.crash, &dirs.mods, &dirs.languages}) {
    try {
      // A crash folder that is there keeps its mode, and one that is a link is left for the crash
      // handler to refuse.
      const files::Result<files::PathInfo> there = files::try_look_at(*folder);
      // The address tells the crash folder from the rest, so the list must hold pointers to the
      // members themselves, not copies. If the look failed, the ordinary call takes over and
      // reports the reason.
      if (folder == &dirs.crash && there && there->kind == files::Kind::missing) {
        files::make_private_folder(*folder);
      } else {
        files::make_folders(*folder);
      }
    } catch (const files::FileError& e) {
      // Stops at the first folder that fails; those made before it stay. The text is for the
      // caller, who may pass null if it does not want it.
      if (error) {
        *error = fmt::format("cannot create the folder {}: {}", log::path_str(*folder), folder_failure_reason(e));
      }
      return false;
    }
  }
  return true;
}

std::string folder_failure_reason(const files::FileError& error) {
  // The nearest entry that is there, from the folder up: a link to nothing there is the cause.
  for (fs::path at = error.path(); !at.empty(); at = at.parent_path()) {
    const files::Result<files::PathInfo> there = files::try_look_at(at, files::Links::follow);
    if (!there) break;
    // With links followed, an entry that is a link and yet missing is one whose target is not
    // there. A plain message that the folder cannot be made would not lead the player to that.
    if (there->link && there->kind == files::Kind::missing) {
      const files::Result<fs::path> target = files::try_link_target(at);
      return fmt::format("{} a symbolic link to nothing ({}); remove the link or make the folder it leads to",
                         at == error.path() ? std::string("it is") : log::path_str(at) + " is",
                         log::path_str(target ? *target : fs::path()));
    }
    // An entry that exists ends the search, since links further up evidently work. The second test
    // is needed for the root folder, whose parent is itself: without it the loop would not end
    // there.
    if (there->kind != files::Kind::missing || at == at.parent_path()) break;
  }
  return error.reason();
}

// ---------------------------------------------------------------------------------------------
// Settings record

std::string_view autosave_mode_name(AutosaveMode mode) noexcept {
  switch (mode) {
    case AutosaveMode::monthly: return "monthly";
    case AutosaveMode::quarterly: return "quarterly";
    default: return "off";
  }
}

// The words that read_rules understands. A value with no case of its own is written as "custom",
// the profile that leaves the single fixes alone.
std::string_view fixes_profile_name(FixesProfile profile) noexcept {
  switch (profile) {
    case FixesProfile::all: return "all";
    case FixesProfile::none: return "none";
    default: return "custom";
  }
}

PictureMode picture_mode(const Extras& extras) noexcept {
  // The switch outranks the format: with better pictures off the mode is classic_bmp, even if png
  // is still set.
  if (!extras.better_pictures) return PictureMode::classic_bmp;
  switch (extras.picture_format) {
    case content::ImageFormat::png: return PictureMode::png;
    case content::ImageFormat::jpg: return PictureMode::jpg;
    default: return PictureMode::bmp;
  }
}

// The reverse of picture_mode. The modes bmp and classic_bmp both store the format bmp and differ
// only in better_pictures, so the two fields must be set together.
void set_picture_mode(Extras& extras, PictureMode mode) noexcept {
  extras.better_pictures = mode != PictureMode::classic_bmp;
  extras.picture_format = mode == PictureMode::png   ? content::ImageFormat::png
                          : mode == PictureMode::jpg ? content::ImageFormat::jpg
                                                     : content::ImageFormat::bmp;
}

// ---------------------------------------------------------------------------------------------
// Settings file

Settings load_settings(const fs::path& file, bool& found) {
  // Becomes true only once a JSON object has been read. A missing file and an unusable one both
  // leave it false and give the defaults; only the log tells them apart. Nothing on the disk is
  // changed here: an unusable file is backed up when new settings are about to replace it.
  found = false;
  SettingsText read = read_settings_text(file);
  if (read.missing) {
    VLK_LOG_INFO("app", "no settings file at {}; using defaults", log::path_str(file));
    return Settings{};
  }
  if (!read.root) {
    if (read.problem.starts_with("malformed")) {
      VLK_LOG_WARN("app", "settings file {} is {}; using defaults", log::path_str(file), read.problem);
    } else if (read.problem == "not a JSON object") {
      VLK_LOG_WARN("app", "settings file {} is not a JSON object; using defaults", log::path_str(file));
    } else {
      VLK_LOG_WARN("app", "settings file {} cannot be read ({}); using defaults", log::path_str(file), read.problem);
    }
    return Settings{};
  }
  const Json& root = *read.root;
  found = true;
  Settings settings;
  read_settings(root, settings);
  VLK_LOG_INFO("app", "settings read from {}", log::path_str(file));
  return settings;
}

std::string settings_text(const Settings& settings) { return settings_object(settings).dump(true); }

// The order of the checks protects the old file: first find where it really lies, then refuse if
// it is read-only, then keep it if it is unusable, and only then write. `error`, if given, is
// filled whenever the result is false.
bool write_settings_text(const fs::path& file, std::string_view text, std::string* error) {
  const fs::path target = settings_target(file);
  // Comes before the back-up, so that a file which is not going to be replaced is neither copied
  // nor moved aside.
  if (read_only_file(target)) {
    const std::string message = fmt::format("the settings file {} is not written: read-only", log::path_str(file));
    if (error) *error = message;
    VLK_LOG_WARN("app", "{}", message);
    return false;
  }
  // Writing without this would destroy a file that the player may only have mistyped and could
  // still repair.
  if (!keep_unusable_settings(target)) {
    const std::string message =
        fmt::format("the settings file {} is not written: unreadable, not backed up", log::path_str(file));
    if (error) *error = message;
    return false;
  }
  // A bare file name has no parent path; it lies in the working folder and there is nothing to
  // make.
  if (file.has_parent_path()) {
    try {
      files::make_folders(file.parent_path());
    } catch (const files::FileError&) {
      // The failure shows when the file is written.
    }
  }
  try {
    // Replaced whole beside itself: the settings file, or the file that the player's link in its
    // place leads to.
    files::write_file(target, text, files::Links::refuse);
  } catch (const files::FileError& e) {
    const std::string message = fmt::format("cannot write the settings file {}", log::path_str(file));
    // The reason comes last, where a notice to the player takes it from.
    if (error) *error = fmt::format("{}: {}", message, e.reason());
    VLK_LOG_ERROR("app", "{}: {}", message, shown(e.what()));
    return false;
  }
  if (target == file) {
    VLK_LOG_INFO("app", "settings written to {}", log::path_str(file));
  } else {
    VLK_LOG_INFO("app", "settings written to {} (the file that the link {} leads to)", log::path_str(target),
                 log::path_str(file));
  }
  return true;
}

bool save_settings(const fs::path& file, const Settings& settings, std::string* error) {
  return write_settings_text(file, settings_text(settings), error);
}

// An empty path is returned both when there was nothing to reset and when the back-up failed. Only
// the second fills `error`, so a caller that has to tell them apart must pass it and look at it.
fs::path backup_and_reset_settings(const fs::path& file, std::string_view stamp, std::string* error) {
  const fs::path target = settings_target(file);
  // Asked before the move, because afterwards nothing lies at `target` and the kind could no
  // longer be found out.
  const files::Kind kind = files::kind_at(target);
  if (kind == files::Kind::missing) {
    VLK_LOG_INFO("app", "--reset-settings: no settings file at {}, the defaults are used", log::path_str(target));
    return {};
  }
  // Moved aside in one step, never copied: the back-up needs no room on the disk, and the
  // settings file is gone only when its back-up is there.
  const Kept kept = keep_as_backup(target, stamp.empty() ? local_stamp() : std::string(stamp), false);
  if (!kept.failure.empty()) {
    const std::string message =
        fmt::format("--reset-settings: cannot back up {} to {}: {}; the settings are left as they are",
                    log::path_str(target), log::path_str(kept.backup), kept.failure);
    VLK_LOG_ERROR("app", "{}", message);
    if (error != nullptr) *error = message;
    return {};
  }
  if (kind != files::Kind::regular) {
    // A folder, pipe or link to neither in the settings file's place: moved aside whole, never read.
    VLK_LOG_INFO("app", "--reset-settings: {} was no settings file; moved to {}, starting with the defaults",
                 log::path_str(target), log::path_str(kept.backup));
    return kept.backup;
  }
  // The mark spoke of the file that has just been moved away; left behind, it would lie beside a
  // new settings file it has nothing to do with.
  forget_failed_backup(target);
  VLK_LOG_INFO("app", "--reset-settings: old settings saved to {}, starting with the defaults",
               log::path_str(kept.backup));
  return kept.backup;
}

// ---------------------------------------------------------------------------------------------
// First start, Classic run and fixes profile

std::optional<DipOptions> read_dip_dat(const fs::path& path) {
  // A regular file only, read without waiting: a FIFO or a device in its place cannot hold up the
  // start.
  const files::Result<std::string> file = files::try_read_file(path, kDipDatReadLimit);
  // Sixteen bytes are eight words, numbered 0 to 7, and word 7 is the last one read below. The
  // lambda has no bounds check of its own and relies on this test.
  if (!file || file->size() < 16) {
    VLK_LOG_INFO("app", "DIP.DAT not readable at {} (need 16 bytes); using the original's defaults",
                 log::path_str(path));
    return std::nullopt;
  }
  const std::string& bytes = *file;
  // Two bytes make a word, the low one first: 0x0C followed by 0x00 gives 12. The casts to
  // unsigned char are needed where char is signed, since a byte of 0xFF would otherwise become -1
  // and fill the upper bits.
  const auto word = [&](std::size_t n) {
    return static_cast<unsigned>(static_cast<unsigned char>(bytes[2 * n]) |
                                 (static_cast<unsigned char>(bytes[2 * n + 1]) << 8));
  };
  DipOptions options;
  options.messages = word(2) != 0;
  options.quick_menu = word(4) != 0;
  // Only the exact value 12 selects the 12-hour clock, and anything else means 24 hours. The other
  // three words are plain switches, on for any value but zero.
  options.hour12 = word(6) == 12;
  options.day_night = word(7) != 0;
  VLK_LOG_INFO("app", "DIP.DAT {}: messages {}, Symbolleiste {}, clock {} h, day/night {}", log::path_str(path),
               options.messages, options.quick_menu, options.hour12 ? 12 : 24, options.day_night);
  return options;
}

std::int32_t best_fit_zoom(std::int32_t width, std::int32_t height) noexcept {
  // Agrees with the rounding below, which first gives 2 at a height of 810.
  if (height <= 809) return 1;
  // Rounds the height to the nearest multiple of 540, then steps down until at least 640x480 is
  // left per zoom step. 1920x1080 gives 1350 / 540 = 2 and stays, as 960x540 is enough. An upright
  // 1080x1920 starts at 4 and falls to 1, because even half of its width is only 540.
  std::int32_t n = std::max<std::int32_t>(1, (height + 270) / 540);
  while (n > 1 && (width / n < 640 || height / n < 480)) --n;
  return n;
}

// The choices from DIP.DAT go into `settings` in any case, even when the result is false. True
// means that the full-screen choice was made and also saved.
bool first_start(Settings& settings, const fs::path& dip_dat, bool headless, bool window_given, render::Size display,
                 const fs::path& settings_file) {
  if (const auto dip = read_dip_dat(dip_dat)) {
    settings.messages = dip->messages;
    settings.quick_menu = dip->quick_menu;
    settings.hour12 = dip->hour12;
    settings.day_night = dip->day_night;
  }
  // Without a screen, with a window asked for, or with no known width, the display settings stay
  // as they are and nothing is written.
  if (headless || window_given || display.w <= 0) return false;
  settings.fullscreen = true;
  settings.zoom = best_fit_zoom(display.w, display.h);
  VLK_LOG_INFO("app", "first start: monitor {}x{} -> borderless fullscreen, zoom {}", display.w, display.h,
               settings.zoom);
  std::string error;
  // A failed save does not undo the choice: fullscreen and zoom stay set for this run.
  if (!save_settings(settings_file, settings, &error)) {
    VLK_LOG_WARN("app", "first-start settings not saved: {}", error);
    return false;
  }
  return true;
}

// Changes only the record in memory. Scrolling, the wheel and the magnify limit are left to the
// player's choice. The fields set here must match those in keep_stored_classic_choice, or a value
// of the Classic run would get into the settings file.
void apply_classic_run(Extras& extras) {
  extras.classic_canvas = true;
  extras.ghost_preview = false;
  extras.one_click_messages = false;
  extras.right_click_closes_menu = false;
  extras.better_menus = false;
  extras.auto_pause_messages = false;
  extras.colour_blind = false;
  extras.larger_text = false;
  extras.better_pictures = false;
  extras.picture_format = content::ImageFormat::bmp;
}

void apply_classic_run(Settings& settings) {
  apply_classic_run(settings.extras);
  for (bool Extras::*member : rule_extra_members()) settings.extras.*member = false;
  // A fresh record resets tweaks and numbers too, not just the fixes, so calling
  // apply_fixes_profile with none would not be enough.
  settings.rules = sim::RuleOptions{};
  settings.fixes_profile = FixesProfile::none;
  settings.mods = ModChoices{};
  // Sets the list and leaves it empty, which says that no mods are chosen. The line before leaves
  // it unset, which would mean that no choice was made.
  settings.mods.enabled.emplace();
}

// For saving during a Classic run: puts the stored values back over those that apply_classic_run
// forced, while other changes made in the meantime, such as to scrolling, are kept. `to_store`
// should be a copy, since used on the running settings it would end Classic.
void keep_stored_classic_choice(Extras& to_store, const Extras& stored) {
  to_store.classic_canvas = stored.classic_canvas;
  to_store.ghost_preview = stored.ghost_preview;
  to_store.one_click_messages = stored.one_click_messages;
  to_store.right_click_closes_menu = stored.right_click_closes_menu;
  to_store.better_menus = stored.better_menus;
  to_store.auto_pause_messages = stored.auto_pause_messages;
  to_store.colour_blind = stored.colour_blind;
  to_store.larger_text = stored.larger_text;
  to_store.picture_format = stored.picture_format;
  to_store.better_pictures = stored.better_pictures;
}

// Covers the same parts as the Settings form of apply_classic_run: extras, rule extras, rules,
// profile and mods. Whatever is added to one of the two has to be added to the other.
void keep_stored_classic_choice(Settings& to_store, const Settings& stored) {
  keep_stored_classic_choice(to_store.extras, stored.extras);
  for (bool Extras::*member : rule_extra_members()) to_store.extras.*member = stored.extras.*member;
  to_store.rules = stored.rules;
  to_store.fixes_profile = stored.fixes_profile;
  to_store.mods = stored.mods;
}

// Returns how many fixes had to be changed, so 0 means that the rules already agreed or that the
// profile is custom. The ids are added to `changed` in catalogue order, behind whatever it already
// holds; null is allowed.
std::size_t apply_fixes_profile(sim::RuleOptions& rules, FixesProfile profile, std::vector<std::string>* changed) {
  if (profile == FixesProfile::custom) return 0;
  const bool target = profile == FixesProfile::all;
  std::size_t count = 0;
  for (const sim::OptionInfo& row : sim::option_catalogue()) {
    // Tweaks and numeric options are passed over, so a profile does not touch them. Fixes that
    // already stand as wanted are skipped too, which keeps the count and the list down to real
    // changes.
    if (row.kind != sim::OptionKind::fix || !row.is_switch() || sim::option_flag(rules, row) == target) continue;
    sim::set_option(rules, row.id, target, nullptr);
    if (changed) changed->emplace_back(row.id);
    ++count;
  }
  return count;
}

}  // namespace vlk::app

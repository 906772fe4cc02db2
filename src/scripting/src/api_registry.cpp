#include <vlk/scripting/api.hpp>

#include <array>

#include <vlk/core/format.hpp>
#include <vlk/sim/commands/command.hpp>
#include <vlk/sim/hooks.hpp>

namespace vlk::scripting {

namespace {

// Every name of the Lua API; the texts are printed into the reference unchanged.
constexpr std::array<ApiEntry, 46> kRegistry{{
    {"vlk.API_MAJOR", ApiKind::value, kApiBoth, "vlk.API_MAJOR -> integer", "Major version of the Lua API (1).", 0},
    {"vlk.API_REVISION", ApiKind::value, kApiBoth, "vlk.API_REVISION -> integer",
     "Revision of the Lua API this Velkor provides; grows with every addition.", 0},
    {"vlk.on", ApiKind::function, kApiBoth, "vlk.on(hook, fn)",
     "Registers an event handler `fn(ev)` (sim hooks, `game.*`, mod events `<mod_id>.<name>`; ui: `ui.*`). Only while "
     "the main script runs.",
     0},
    {"vlk.filter", ApiKind::function, kApiSim, "vlk.filter(hook, fn)",
     "Registers a filter `fn(value, ctx) -> value` for a filter hook. Only while the main script runs. Filters are "
     "pure: no effects, no random draws, no storage writes.",
     0},
    {"vlk.mod.id", ApiKind::value, kApiBoth, "vlk.mod.id -> string", "The mod's id from mod.json.", 0},
    {"vlk.mod.version", ApiKind::value, kApiBoth, "vlk.mod.version -> string", "The mod's version from mod.json.", 0},
    {"vlk.mod.settings", ApiKind::value, kApiBoth, "vlk.mod.settings -> table",
     "The mod's settings by id (boolean, integer or the choice's string), with the player's values.", 0},
    {"vlk.text", ApiKind::function, kApiBoth, "vlk.text(key, ...) -> string",
     R"(The mod's own text `key` (texts/<lang>.json, member "mod") in the menu language, English as fallback; `%1`..`%9` are replaced by the arguments. A missing key gives `[key]` and one warning.)",
     0},
    {"vlk.log.trace", ApiKind::function, kApiBoth, "vlk.log.trace(...)",
     "Writes the arguments to the game log (TRACE), tagged with the mod id.", 0},
    {"vlk.log.debug", ApiKind::function, kApiBoth, "vlk.log.debug(...)", "Same at DEBUG.", 0},
    {"vlk.log.info", ApiKind::function, kApiBoth, "vlk.log.info(...)", "Same at INFO (like `print`).", 0},
    {"vlk.log.warn", ApiKind::function, kApiBoth, "vlk.log.warn(...)", "Same at WARN.", 0},
    {"vlk.log.error", ApiKind::function, kApiBoth, "vlk.log.error(...)",
     "Same at ERROR (does not count as a script error).", 0},
    {"vlk.date", ApiKind::function, kApiBoth, "vlk.date() -> {year, month, day, hour, weekday, season, day_type}",
     "The game date; weekday 0 = Monday, season 0..3, day_type 0 working day, 1 Sunday, 2 holiday, 4 New Year, 6 "
     "Saturday.",
     0},
    {"vlk.cash", ApiKind::function, kApiBoth, "vlk.cash() -> integer", "Cash in units of 10 DM.", 0},
    {"vlk.loans", ApiKind::function, kApiBoth,
     "vlk.loans() -> {{slot, amount, rate, due_year, due_month, due_day}, ...}", "The taken loans (slot 0..4).", 0},
    {"vlk.accounts", ApiKind::function, kApiBoth, "vlk.accounts(period, category [, age]) -> {income, expense}",
     R"(Income and expense of `"trains"`, `"buses"` or `"subsidiaries"` for the `"day"`, `"month"` or `"year"` (fiscal year); age 0 = running period, 1..11 = previous ones.)",
     0},
    {"vlk.rules.get", ApiKind::function, kApiBoth, "vlk.rules.get(key) -> integer",
     "The effective value of a rule key (the keys `velkor-cli mod rules` lists), mod patches included. Error for an "
     "unknown key.",
     0},
    {"vlk.options.get", ApiKind::function, kApiBoth, "vlk.options.get(id) -> boolean or integer",
     "A rule option of the running game (`fix.*`, `tweak.*`): switches as booleans, parameters as integers.", 0},
    {"vlk.stations", ApiKind::function, kApiBoth,
     "vlk.stations() -> {{index, x, y, level, size, growth, passengers, revenue, freight}, ...}",
     "The train stations in use (index 0..59); empty without a transport model.", 0},
    {"vlk.bus_stops", ApiKind::function, kApiBoth, "vlk.bus_stops() -> {{index, x, y, level, size, growth, ...}, ...}",
     "The bus stops in use (index 0..39), same fields as stations.", 0},
    {"vlk.vehicles", ApiKind::function, kApiBoth,
     "vlk.vehicles() -> {{slot, model, cars, on_map, x, y, load, station}, ...}",
     "The bought vehicles (slots 0..29 trains, 30..49 and 52..61 buses); x, y = head car.", 0},
    {"vlk.cell", ApiKind::function, kApiBoth, "vlk.cell(x, y) -> {ground_level, height, landclass, track}",
     "One map cell (0..127); error without a map.", 0},
    {"vlk.stocks", ApiKind::function, kApiBoth, "vlk.stocks() -> {{company, price, last_price, held}, ...}",
     "The stock market: price now and last Saturday, shares held.", 0},
    {"vlk.economy.status", ApiKind::function, kApiBoth,
     "vlk.economy.status() -> {index, phase, bank_rate, bank_closed, surcharge}",
     "The economy index and phase and the bank's state.", 0},
    {"vlk.subsidiaries", ApiKind::function, kApiBoth,
     "vlk.subsidiaries() -> {{category, index, x, y, counter, last}, ...}",
     "The subsidiaries; empty without a city model.", 0},
    {"vlk.storage", ApiKind::value, kApiSim, "vlk.storage -> table",
     "The mod's saved data, kept with the game: booleans, integers, strings and tables only; a table with a metatable "
     "cannot be saved.",
     0},
    {"vlk.random", ApiKind::function, kApiSim, "vlk.random(lo, hi) -> integer / vlk.random(n) -> integer",
     "Uniform integer in [lo, hi] (or 1..n) from the mod's own generator, saved with the game. Event handlers and "
     "game.init only.",
     0},
    {"vlk.economy.book", ApiKind::function, kApiSim, "vlk.economy.book(category, kind, amount)",
     R"(Books `amount` (0..999,999,999) as `"income"` or `"expense"` of a category, through the game's booking rules.)",
     0},
    {"vlk.economy.set_index", ApiKind::function, kApiSim, "vlk.economy.set_index(value)",
     "Sets the economy index, clamped to the game's range.", 0},
    {"vlk.bank.set_closed", ApiKind::function, kApiSim, "vlk.bank.set_closed(closed)",
     "Opens or closes the bank (the news-event flag).", 0},
    {"vlk.messages.show", ApiKind::function, kApiSim, "vlk.messages.show(key, ...)",
     "Shows the mod's text `key` in a message box after the tick; up to 4 integers for `%1`..`%4`.", 0},
    {"vlk.news.fire", ApiKind::function, kApiSim, "vlk.news.fire(id)",
     "Fires news `id` (1..149) through the game's news handler, including its variant draw.", 0},
    {"vlk.city.add_growth_budget", ApiKind::function, kApiSim, "vlk.city.add_growth_budget(site, amount)",
     "Adds -30,000..30,000 to the growth budget of growth site 0..99 (stations 0..59, bus stops 60..99).", 0},
    {"vlk.events.emit", ApiKind::function, kApiSim, "vlk.events.emit(\"<mod_id>.<name>\", ...)",
     "Publishes the mod event named in full: this mod's id, a dot and a name (`vlk.events.emit(\"my_mod.paid\", 1)`, "
     "at most 128 bytes; a name without the mod's id is a script error), with up to 4 integers (`ev.data`), dispatched "
     "in the same flush. A mod's handlers of the events that one call emits, and of what they emit in turn, share that "
     "call's instruction budget.",
     0},
    {"vlk.ui.message", ApiKind::function, kApiUi, "vlk.ui.message(key, ...)",
     "Shows the mod's text `key` (arguments for `%1`..`%9`) in a message box.", 0},
    {"vlk.ui.extras_entry", ApiKind::function, kApiUi, "vlk.ui.extras_entry(key, fn) -> id",
     "Adds an entry with the text `key` to the mod's page in the Extras menu (System > Mods, EXTRAS, in a running "
     "game); `fn()` runs when it is chosen. At most 16 entries a mod.",
     0},
    {"vlk.ui.dialog", ApiKind::function, kApiUi,
     "vlk.ui.dialog{title, text, fields = {{id, label, value, min, max}, ...}, buttons = {{id, label}, ...}, on_close} "
     "-> id",
     "Opens a simple dialog in the game's style (labels are text keys, at most 8 number fields and 4 buttons); "
     "`on_close(button, values)` gets the button id and the field values by id (Esc: the button `cancel`, else the "
     "last one; no buttons: one `ok`).",
     0},
    {"vlk.commands.<name>", ApiKind::function, kApiUi, "vlk.commands.<name>{field = value, ...}",
     "Issues a player command, exactly like a click (see *Player commands*); it runs at the start of the next tick and "
     "is recorded for replays.",
     0},
    {"game.init", ApiKind::hook, kApiSim, "fn(ctx)",
     "New game, after set-up and before the first tick (also when the mod is new to a loaded save): fill "
     "`vlk.storage`. Random draws allowed, no effects.",
     0},
    {"game.migrate", ApiKind::hook, kApiSim, "fn(ctx, from_version, storage) -> storage",
     "Loading a save written by another version of the mod: return the converted storage table.", 0},
    {"game.load", ApiKind::hook, kApiSim, "fn(ctx)",
     "After a save is loaded and `vlk.storage` restored: rebuild caches. Must not change storage (undone).", 0},
    {"game.save", ApiKind::hook, kApiSim, "fn(ctx)", "Before the game is saved: last chance to update `vlk.storage`.",
     0},
    {"ui.screen_opened", ApiKind::hook, kApiUi, "fn(ev)", "A screen opened: `ev.name`.", 0},
    {"ui.window_opened", ApiKind::hook, kApiUi, "fn(ev)",
     "One of the game windows `question`, `text_input`, `pause_banner` and `quit` opened: `ev.name`, `ev.id` (0). No "
     "other window sends it, the vehicle panel neither (docs/modding/mod-format.md).",
     0},
    {"ui.message_shown", ApiKind::hook, kApiUi, "fn(ev)",
     "Not sent: no part of the game sends it, so a handler of it never runs (`ev.name`, `ev.id` are reserved for it).",
     0},
}};

std::string_view context_text(std::uint8_t contexts) noexcept {
  if (contexts == kApiBoth) return "sim, ui";
  if (contexts == kApiSim) return "sim";
  return "ui";
}

// The argument names of a hook, each in backticks, or "-" when it has none.
std::string hook_args(const sim::HookInfo& hook) {
  std::string text;
  for (const std::string_view name : hook.args) {
    if (name.empty()) continue;
    if (!text.empty()) text += ", ";
    text += fmt::format("`{}`", name);
  }
  return text.empty() ? "-" : text;
}

std::string command_fields(std::string_view name) {
  sim::cmd::CommandRecord record;
  record.name = std::string(name);
  std::string error;
  const auto command = sim::cmd::from_record(record, error);
  if (!command) return "-";
  std::string text;
  for (const auto& [field, value] : sim::cmd::to_record(*command).fields) {
    if (!text.empty()) text += ", ";
    text += fmt::format("`{}` ({})", field, value);
  }
  return text.empty() ? "-" : text;
}

}  // namespace

std::span<const ApiEntry> api_registry() noexcept { return kRegistry; }

const ApiEntry* find_api(std::string_view name) noexcept {
  for (const ApiEntry& entry : kRegistry) {
    if (entry.name == name) return &entry;
  }
  return nullptr;
}

std::span<const Deprecation> api_deprecations() noexcept { return {}; }

ApiConfig default_api() noexcept { return ApiConfig{kApiRevision, api_deprecations()}; }

std::string api_markdown() {
  std::string md;
  const auto line = [&md](std::string_view text) {
    md += text;
    md += '\n';
  };
  line("# Lua API reference");
  line("");
  line("<!-- Generated by `velkor-cli mod api --markdown` from the API registry and the hook catalogue: do not edit. -->");
  line("");
  line(fmt::format(
      "Lua API **{0}.{1}** (`vlk.API_MAJOR` = {0}, `vlk.API_REVISION` = {1}). A mod declares the API it "
      "was written for in `mod.json` (`\"api\": \"{0}.{1}\"`); Velkor loads it when the major version "
      "matches and the revision is not newer than its own. The scripts are named in `mod.json`'s "
      "`contents.scripts` (docs/modding/mod-format.md, which also lists the limits a mod meets: file sizes and "
      "counts, JSON depth, the instruction budget, memory, messages and emits a call, emit depth, "
      "storage).",
      kApiMajor, kApiRevision));
  line("");
  line("Contexts: **sim** runs inside the game's tick (deterministic, changes the game only through effects); **ui** "
       "runs between ticks for messages and windows and changes the game only through player commands. Ids (slots, "
       "stations, companies) are the game's own numbers from 0; lists are Lua arrays from 1.");
  line("");
  line("## Functions and values");
  line("");
  line("| Name | Context | Since | Usage | What it does |");
  line("|---|---|---|---|---|");
  for (const ApiEntry& entry : kRegistry) {
    if (entry.kind == ApiKind::hook) continue;
    line(fmt::format("| `{}` | {} | {}.{} | `{}` | {} |", entry.name, context_text(entry.contexts), kApiMajor,
                     entry.since, entry.signature, entry.summary));
  }
  line("");
  line("## Player commands (ui context)");
  line("");
  line("`vlk.commands.<name>{field = value, ...}` issues the same command a click does (fields are integers; missing "
       "fields keep the default shown). An unknown command or field is an error; whether the command succeeds is "
       "decided when it runs, with the game's own messages.");
  line("");
  line("| Command | Fields (default) |");
  line("|---|---|");
  for (const std::string_view name : sim::cmd::mod_command_names()) {
    line(fmt::format("| `{}` | {} |", name, command_fields(name)));
  }
  line("");
  line("## Hooks");
  line("");
  line("Hook names are stable; a hook whose meaning changes gets a new name. Filters get the game's value (or the "
       "previous mod's result) and return the value to use; a result outside the range is refused and the game's "
       "value stays. Event handlers run at the end of the tick, before the game-end check, each as one transaction of "
       "effects.");
  line("");
  line("### Filters (sim, `vlk.filter(hook, function(value, ctx) ... end)`)");
  line("");
  line("| Hook | `ctx` fields | Result |");
  line("|---|---|---|");
  for (const sim::HookInfo& hook : sim::hook_catalogue()) {
    if (hook.kind != sim::HookKind::filter) continue;
    const std::string result =
        hook.id == sim::HookId::economy_bank_open ? std::string("boolean") : fmt::format("integer {}..{}", hook.min, hook.max);
    line(fmt::format("| `{}` | {} | {} |", hook.name, hook_args(hook), result));
  }
  line("");
  line("### Events (sim, `vlk.on(hook, function(ev) ... end)`)");
  line("");
  line("`ev.hook` is the hook name. Mod events (`<mod_id>.<name>`, see `vlk.events.emit`) carry `ev.data` (4 integers).");
  line("");
  line("| Hook | `ev` fields |");
  line("|---|---|");
  for (const sim::HookInfo& hook : sim::hook_catalogue()) {
    if (hook.kind != sim::HookKind::event || hook.id == sim::HookId::mod_event) continue;
    line(fmt::format("| `{}` | {} |", hook.name, hook_args(hook)));
  }
  line("");
  line("### Lifecycle and ui hooks (`vlk.on`)");
  line("");
  line("`ctx` is `{version = <the mod's version>}`.");
  line("");
  line("| Hook | Context | Handler | When |");
  line("|---|---|---|---|");
  for (const ApiEntry& entry : kRegistry) {
    if (entry.kind != ApiKind::hook) continue;
    line(fmt::format("| `{}` | {} | `{}` | {} |", entry.name, context_text(entry.contexts), entry.signature,
                     entry.summary));
  }
  line("");
  line("## Deprecated names");
  line("");
  line("None in this API version. A deprecated name keeps working for mods that declare an older revision; each mod "
       "gets one warning per name and session.");
  return md;
}

std::string api_text() {
  std::string text = fmt::format("# Lua API {}.{}\n", kApiMajor, kApiRevision);
  for (const ApiEntry& entry : kRegistry) {
    text += fmt::format("{:<28} {:<8} {}\n", entry.name, context_text(entry.contexts), entry.signature);
  }
  for (const sim::HookInfo& hook : sim::hook_catalogue()) {
    if (hook.id == sim::HookId::mod_event) continue;
    text += fmt::format("{:<28} {:<8} {} ({})\n", hook.name, "sim", hook.kind == sim::HookKind::filter ? "filter" : "event",
                        hook_args(hook));
  }
  return text;
}

}  // namespace vlk::scripting

/*
 * Builds small mod packages in temporary folders and checks how they travel from disk into a
 * running game. GameMods reads a folder under a language and a set of choices; SessionMods takes
 * the game-affecting mods from it for a new or loaded game, starts scripts, hands back messages,
 * notices and crash lines, and writes its state to a save::Sidecar. The tests keep that order:
 * packages are on disk before GameMods is constructed, and start_scripts comes before game_init or
 * game_load. Log lines count as results in several tests, and the crash tests rely on a
 * registration shared by all sessions of the process.
 */
#include <vlk/app/gamedata/game_mods.hpp>
#include <vlk/app/gamedata/session_mods.hpp>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include <mod_kit.hpp>
#include <vlk/sim/rule_set.hpp>
#include <vlk/testing/support.hpp>

namespace vlk::app {
namespace {

namespace kit = mods::kit;

// Reduces packages to their ids so that a test can compare membership and load order in one step.
// The manifest is dereferenced without a check, so a package whose manifest could not be read must
// not be passed in.
std::vector<std::string> ids(const std::vector<mods::Package>& packages) {
  std::vector<std::string> out;
  for (const auto& p : packages) out.push_back(p.manifest->id);
  return out;
}

// A fragment without outer braces, meant to be spliced into the object that manifest_json builds.
// A package using it also has to contain rules/a.json.
const std::string kRules = R"("contents":{"rules":["rules/a.json"]})";

// Writes a folder mod whose rule file is an empty object: enough to make the mod game-affecting
// without changing a rule. The extra text holds further manifest members and gets its comma here,
// so callers pass it without a leading one; empty extra adds no comma and the JSON stays valid.
void write_rules_mod(const std::filesystem::path& dir, const std::string& id, const std::string& extra = {},
                     const std::string& version = "1.0.0") {
  kit::write_folder_mod(dir, id,
                        {{"mod.json", kit::manifest_json(id, kRules + (extra.empty() ? "" : "," + extra), version)},
                         {"rules/a.json", "{}"}});
}

// Writes a mod with a simulation script, a UI script or both. An empty path leaves that script out
// of the manifest and the package, and its code argument is then ignored. With only sim set to
// s.lua, the manifest fragment becomes "api":"1.0","contents":{"scripts":{"sim":"s.lua"}}.
void write_script_mod(const std::filesystem::path& dir, const std::string& id, const std::string& sim,
                      const std::string& ui, const std::string& sim_code = "local x = 1",
                      const std::string& ui_code = "local y = 2") {
  std::string scripts = R"("api":"1.0","contents":{"scripts":{)";
  kit::Files files;
  if (!sim.empty()) {
    scripts += R"("sim":")" + sim + "\"";
    files.emplace_back(sim, sim_code);
  }
  if (!ui.empty()) {
    // The comma separates this member from the sim member, so it appears only if that one was
    // written.
    scripts += std::string(sim.empty() ? "" : ",") + R"("ui":")" + ui + "\"";
    files.emplace_back(ui, ui_code);
  }
  // Closes the scripts object and then contents; the outermost brace belongs to manifest_json.
  scripts += "}}";
  files.emplace_back("mod.json", kit::manifest_json(id, scripts));
  kit::write_folder_mod(dir, id, files);
}

TEST(GameMods, EmptyFolderHasNothing) {
  const testing::TempDir tmp;
  const GameMods mods(tmp.path(), "en", {});
  // Even with nothing installed there is a loaded set to point at, so an empty folder is told
  // apart by empty lists and not by a null pointer.
  ASSERT_NE(mods.loaded(), nullptr);
  EXPECT_TRUE(mods.game_affecting().empty());
  EXPECT_TRUE(mods.with_ui_scripts().empty());
  EXPECT_TRUE(mods.load_problems().empty());
}

TEST(GameMods, SortsModsByKindInLoadOrderAndReportsProblems) {
  const testing::TempDir tmp;
  // By name alpha would come first. The load_before entry reverses that, so the expected order
  // zeta, alpha can only come from the constraint.
  write_rules_mod(tmp.path(), "zeta", R"("load_before":["alpha"])");
  write_rules_mod(tmp.path(), "alpha");
  write_script_mod(tmp.path(), "uionly", "", "ui/main.lua");
  // A folder without mod.json has no manifest to take an id from. Its notice therefore shows "?"
  // as the id and an empty version, and only the folder name tells which mod is meant.
  kit::write_folder_mod(tmp.path(), "noman", {{"readme.txt", "x"}});
  write_rules_mod(tmp.path(), "off");
  ModChoices choices;
  // Giving a list restricts loading to the ids in it. The mod "off" is installed but absent here,
  // and being switched off must not be reported as a problem.
  choices.enabled = std::vector<std::string>{"alpha", "zeta", "uionly", "noman"};
  const GameMods mods(tmp.path(), "de", choices);
  EXPECT_EQ(ids(mods.game_affecting()), (std::vector<std::string>{"zeta", "alpha"}));
  EXPECT_EQ(ids(mods.with_ui_scripts()), (std::vector<std::string>{"uionly"}));
  const auto problems = mods.load_problems();
  // Asserted rather than expected, because the next lines index the first element.
  ASSERT_FALSE(problems.empty());
  EXPECT_EQ(problems[0].id, "?");
  EXPECT_EQ(problems[0].version, "");
  EXPECT_EQ(problems[0].file, "noman");
  EXPECT_EQ(problems[0].kind, ModNoticeKind::not_loaded);
  for (const ModNotice& n : problems) EXPECT_NE(n.id, "off") << "a disabled mod gives no notice";
}

TEST(GameMods, FirstPackageErrorIsTheReason) {
  const testing::TempDir tmp;
  const auto bad = kit::write_folder_mod(tmp.path(), "bad", {{"mod.json", R"({"manifest":1,"id":"Bad Id","version":"x"})"}});
  const mods::Package read = kit::read(bad);
  // The manifest has to produce at least two errors, or the test could not tell "the first error"
  // from "the only error". The same folder is read directly here to get the text that the notice
  // is compared with.
  ASSERT_GE(read.errors.size(), 2u);
  const GameMods mods(tmp.path(), "en", {});
  const auto problems = mods.load_problems();
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0].id, "?");
  EXPECT_EQ(problems[0].reason, read.errors.front().to_string());
}

// Decides which mods belong to a game's saved state. Rules, maps and a simulation script each
// suffice on their own; a UI script, texts or assets do not. Each case holds just one of these,
// except the last, which shows that texts and assets together still do not count.
TEST(GameModsAffecting, DependsOnRulesMapsOrSimScript) {
  struct Case {
    std::string extra;
    bool affecting;
  };
  const std::vector<Case> cases = {
      {R"("contents":{"rules":["r.json"]})", true},
      {R"("contents":{"maps":["maps/MAP01"]})", true},
      {R"("api":"1.0","contents":{"scripts":{"sim":"s.lua"}})", true},
      {R"("api":"1.0","contents":{"scripts":{"ui":"u.lua"}})", false},
      {R"("contents":{"texts":"texts","assets":"assets"})", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_game_affecting(*kit::package_of(kit::manifest_json("mm", c.extra)).manifest), c.affecting) << c.extra;
  }
}

TEST(ModNoticeText, FillsLabelReasonAndCause) {
  struct Case {
    ModNotice notice;
    Language language;
    std::string expected;
  };
  using K = ModNoticeKind;
  using C = scripting::SuspendCause;
  // Notices are upper-cased as a whole, and an empty version or file drops out together with its
  // space or parentheses. For a suspension the cause picks the wording: `saved` prints the error
  // count, while budget and memory name the limit that was hit. The German literal is split after
  // its escape because B and E are hex digits and would otherwise be read as part of it.
  const std::vector<Case> cases = {
      {{K::not_loaded, "a", "", "", C::errors, "", "why", 0}, Language::en, "MOD A NOT LOADED: WHY"},
      {{K::cannot_start, "a", "1.0", "a.zip", C::errors, "", "boom", 0}, Language::en, "MOD A 1.0 (A.ZIP) CANNOT START: BOOM"},
      {{K::cannot_start, "a", "", "", C::errors, "", "boom", 0}, Language::de, "MOD A KANN NICHT STARTEN: BOOM"},
      {{K::suspended, "a", "", "", C::saved, "tick", "", 3}, Language::en, "MOD A SUSPENDED: 3 SCRIPT ERRORS, LAST IN TICK. DETAILS IN THE LOG."},
      {{K::suspended, "a", "", "", C::budget, "tick", "", 0}, Language::en, "MOD A SUSPENDED: INSTRUCTION BUDGET EXCEEDED IN TICK. DETAILS IN THE LOG."},
      {{K::suspended, "a", "", "", C::memory, "h", "", 0}, Language::de, "MOD A ANGEHALTEN: SPEICHERGRENZE \x68" "BERSCHRITTEN IN H. DETAILS IM LOG."},
  };
  for (const Case& c : cases) EXPECT_EQ(mod_notice_text(c.notice, c.language), c.expected);

  // Overlong fields are cut. Of the 100 letters in the hook name at most 64 may remain, so a run
  // of 65 must not be found. The searches use capitals because the text is upper-cased.
  ModNotice longer{K::suspended, "a", "", "", C::budget, std::string(100, 'h'), std::string(300, 'r'), 0};
  const std::string suspended = mod_notice_text(longer, Language::en);
  EXPECT_EQ(suspended.find(std::string(65, 'H')), std::string::npos);
  // The same notice with another kind now prints its reason instead of the hook. Of 300 letters at
  // least 150 must survive and at most 200, which leaves the exact cut open within that range.
  longer.kind = K::not_loaded;
  const std::string not_loaded = mod_notice_text(longer, Language::en);
  EXPECT_NE(not_loaded.find(std::string(150, 'R')), std::string::npos);
  EXPECT_EQ(not_loaded.find(std::string(201, 'R')), std::string::npos);
}

TEST(ModRecord, TakesIdentityAndSettings) {
  mods::Package package = kit::package_of(kit::manifest_json(
      "mm", R"("api":"1.2","remake_only":true,"settings":[{"id":"speed","type":"int","default":3,"min":1,"max":5,"name":"Speed"}])", "2.1.0"));
  // No chosen settings are passed, so the record takes the manifest's default: speed becomes 3.
  // Storage starts as an empty JSON object, not as an empty string.
  const auto record = mod_record(package, scripting::make_mod_info(*package.manifest, {}, {}, {}));
  EXPECT_EQ(record.id, "mm");
  EXPECT_EQ(record.version, "2.1.0");
  EXPECT_EQ(record.package, "sha256:" + package.hash);
  EXPECT_EQ(record.api, "1.2");
  EXPECT_TRUE(record.remake_only);
  EXPECT_EQ(record.settings.dump(false), R"({"speed":3})");
  EXPECT_EQ(record.storage, "{}");
  package.hash.clear();
  // Without a hash the package field is empty, not a bare "sha256:" prefix that would look like an
  // identity.
  EXPECT_EQ(mod_record(package, scripting::make_mod_info(*package.manifest, {}, {}, {})).package, "");
}

// ---- session mods ----

TEST(SessionMods, NewGameWithoutModsWritesNothing) {
  const testing::TempDir tmp;
  // A mod with only a UI script is installed on purpose: it must not join the game's active mods,
  // so the session still counts as one without mods.
  write_script_mod(tmp.path(), "uionly", "", "ui/main.lua");
  const GameMods mods(tmp.path(), "en", {});
  const testing::LogSetting levels("mods=info", log::Level::info);
  const testing::LogCapture log;
  auto session = SessionMods::for_new_game(mods);
  EXPECT_TRUE(session->active_ids().empty());
  EXPECT_EQ(session->start_scripts({}), nullptr);
  save::Sidecar sidecar;
  // The sidecar is filled with stale values first. This shows that write replaces the mod list and
  // clears remake_only rather than adding to what it finds.
  sidecar.mods.push_back({});
  sidecar.remake_only = true;
  session->write(sidecar, sim::GameState{});
  EXPECT_TRUE(sidecar.mods.empty());
  EXPECT_FALSE(sidecar.remake_only);
  EXPECT_EQ(log.count("new game with mods"), 0u);
  EXPECT_EQ(session->crash_info(), (CrashLines{{"mods.active", "(none)"}}));
}

// Loads a save that names one installed mod in an older version and one mod that is gone, while a
// third is installed but unknown to the save. The set of mods is fixed by the save: alpha
// continues, the absent one is kept as a record, and "fresh" does not join.
TEST(SessionMods, LoadKeepsSavedStateMissingRecordsAndFixedContent) {
  const testing::TempDir tmp;
  write_rules_mod(tmp.path(), "alpha", {}, "2.0.0");
  write_rules_mod(tmp.path(), "fresh");
  const GameMods mods(tmp.path(), "en", {});

  save::Sidecar saved;
  save::SidecarMod alpha;
  alpha.id = "alpha";
  alpha.version = "1.0.0";
  alpha.storage = R"({"n":4})";
  alpha.rng = 77;
  alpha.suspended = "bad";
  alpha.suspended_at = "1990-01-01";
  alpha.errors = 2;
  alpha.unknown.set("x-extra", save::Json::number(1));
  save::SidecarMod gone;
  // The line break inside the id checks two outputs at once: neither the log nor the crash lines
  // may be split by text that comes from a save.
  gone.id = "gone\nline";
  gone.version = "3.0.0";
  gone.remake_only = true;
  // The missing mod is listed first here, yet it is written last further down: active records go
  // out before kept ones, whatever their order in the save.
  saved.mods = {gone, alpha};
  saved.pending_events.push_back(sim::HookEvent{});

  const testing::LogSetting levels("mods=info", log::Level::info);
  const testing::LogCapture log;
  auto session = SessionMods::for_load(mods, &saved);
  ASSERT_EQ(session->active_ids(), (std::vector<std::string>{"alpha"}));
  const save::SidecarMod& record = session->active()[0].record;
  // Only the version follows the installed package. Storage, random state, suspension, error count
  // and unknown fields are the mod's progress in this game and come from the save; taking them
  // from a fresh record would reset it.
  EXPECT_EQ(record.version, "2.0.0");
  EXPECT_EQ(record.storage, alpha.storage);
  EXPECT_EQ(record.rng, 77u);
  EXPECT_EQ(record.suspended, "bad");
  EXPECT_EQ(record.suspended_at, "1990-01-01");
  EXPECT_EQ(record.errors, 2);
  EXPECT_EQ(record.unknown, alpha.unknown);
  EXPECT_EQ(log.count("loaded game: "), 2u);
  EXPECT_EQ(log.count("gone\nline"), 0u) << "saved ids reach the log escaped";
  EXPECT_EQ(log.count("mod 'fresh' is installed but not part of this game"), 1u);
  ASSERT_EQ(session->kept().size(), 1u);
  // Alpha does not set this flag, so it comes from the kept record alone. A missing mod still
  // marks the game, and the flag is written out again at the end.
  EXPECT_TRUE(session->remake_only());

  // Alpha holds only rules, so there is no script host. The saved event then has no receiver, and
  // game_load drops it with a log line, which is why the written sidecar has no pending events.
  EXPECT_EQ(session->start_scripts({}), nullptr);
  session->game_load(sim::GameState{}, &saved, 1);
  EXPECT_EQ(log.count("1 pending mod event(s) of the save dropped: no mod script runs"), 1u);
  sim::RuleSet rules;
  session->patch_rules(rules);
  EXPECT_EQ(log.count("rule patches: "), 1u);

  const auto lines = session->crash_info();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].first, "mods.active[1]");
  EXPECT_TRUE(lines[0].second.starts_with("alpha 2.0.0 sha256:")) << lines[0].second;
  EXPECT_TRUE(lines[0].second.ends_with(" (data only)"));
  // Numbering runs on from the active mods into the kept ones. The missing mod has no package to
  // hash and shows "-" in that place.
  EXPECT_EQ(lines[1].first, "mods.active[2]");
  EXPECT_EQ(lines[1].second.find('\n'), std::string::npos);
  EXPECT_TRUE(lines[1].second.ends_with(" 3.0.0 - (missing: record kept)")) << lines[1].second;

  save::Sidecar out;
  session->write(out, sim::GameState{});
  ASSERT_EQ(out.mods.size(), 2u);
  EXPECT_EQ(out.mods[0].id, "alpha");
  // Compared as full JSON, so a field lost or changed while the record was only being carried
  // along would show up here.
  EXPECT_EQ(out.mods[1].to_json(), gone.to_json());
  EXPECT_TRUE(out.pending_events.empty());
  EXPECT_TRUE(out.remake_only);
}

TEST(SessionModsCrash, NewerSessionStaysRegistered) {
  const GameMods mods;
  EXPECT_TRUE(mods_crash_info().empty());
  auto older = SessionMods::for_new_game(mods);
  auto newer = SessionMods::for_new_game(mods);
  // The older session ends after the newer one has registered. Its destructor may withdraw only
  // its own registration; clearing it unconditionally would leave the crash info empty at the next
  // check.
  older.reset();
  EXPECT_EQ(mods_crash_info(), (CrashLines{{"mods.active", "(none)"}}));
  newer.reset();
  EXPECT_TRUE(mods_crash_info().empty());
}

// The crash reporter reads the registered session on its own thread while the main thread ends an
// older game: the newer registration stays, and the reader never sees the older object.
TEST(SessionModsCrash, ConcurrentReaderSeesTheNewerSession) {
  const testing::TempDir tmp;
  write_rules_mod(tmp.path(), "alpha");
  const GameMods mods(tmp.path(), "en", {});
  // The two sessions must differ in their crash lines: the older has no mods and the newer has
  // alpha. A read that reached the older one would therefore not equal the expected lines.
  auto older = SessionMods::for_new_game(GameMods{});
  auto newer = SessionMods::for_new_game(mods);
  const CrashLines expected = newer->crash_info();
  ASSERT_EQ(expected.size(), 1u);
  // Sized in advance so that the reader only assigns to existing elements. The main thread does
  // not touch the vector until join, so the results themselves need no lock, and the comparisons
  // run after it on the main thread.
  std::vector<CrashLines> seen(500);
  std::thread reader([&seen] {
    for (CrashLines& lines : seen) lines = mods_crash_info();
  });
  older.reset();
  reader.join();
  for (const CrashLines& lines : seen) ASSERT_EQ(lines, expected);
  newer.reset();
  EXPECT_TRUE(mods_crash_info().empty());
}

// Covers the two ways a script can fail to start: raising an error and never returning. The
// endless loop is ended by the instruction budget, so the test finishes. A mod that fails does not
// stop the others, and bgood, which loads between the two, still runs.
TEST(SessionModsScripts, FailingScriptsGiveCannotStartNotices) {
  const testing::TempDir tmp;
  write_script_mod(tmp.path(), "aboom", "sim/main.lua", "", "error('boom')");
  write_script_mod(tmp.path(), "bgood", "sim/main.lua", "");
  write_script_mod(tmp.path(), "cspin", "sim/main.lua", "", "while true do end");
  const GameMods mods(tmp.path(), "en", {});
  auto session = SessionMods::for_new_game(mods);
  ASSERT_EQ(session->active_ids().size(), 3u);
  const testing::LogCapture log;
  sim::ModHooks* hooks = session->start_scripts({});
  ASSERT_NE(hooks, nullptr);
  ASSERT_NE(session->scripts(), nullptr);
  // All three mods remain active in the session; only the number of running scripts drops to one.
  EXPECT_EQ(session->scripts()->mod_count(), 1u);
  const auto notices = session->take_notices();
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_EQ(notices[0].kind, ModNoticeKind::cannot_start);
  EXPECT_EQ(notices[0].id, "aboom");
  EXPECT_EQ(notices[0].file, "aboom");
  EXPECT_EQ(notices[1].id, "cspin");
  EXPECT_EQ(log.count("its sim script cannot start: error: "), 1u);
  EXPECT_EQ(log.count("its sim script cannot start: instruction budget exceeded: "), 1u);
  // Taking the notices empties the queue, so a caller that polls shows each one once.
  EXPECT_TRUE(session->take_notices().empty());
  const auto lines = session->crash_info();
  // Crash lines follow load order, aboom, bgood, cspin, so index 1 is the script that runs.
  EXPECT_TRUE(lines[1].second.ends_with("(running, 0 script error(s))")) << lines[1].second;
}

TEST(SessionModsScripts, ScriptStateAndPendingEventsGoThroughTheSave) {
  const testing::TempDir tmp;
  write_script_mod(tmp.path(), "counter", "sim/main.lua", "", "vlk.on('game.init', function() vlk.storage.seen = true end)");
  const GameMods mods(tmp.path(), "en", {});
  save::Sidecar sidecar;
  {
    auto session = SessionMods::for_new_game(mods);
    ASSERT_NE(session->start_scripts({}), nullptr);
    session->game_init(sim::GameState{}, 9);
    session->write(sidecar, sim::GameState{});
  }
  ASSERT_EQ(sidecar.mods.size(), 1u);
  // The script's key "seen" is stored as "s:seen". The second half expects this same text after
  // loading, so the stored form has to survive a round trip unchanged.
  EXPECT_EQ(sidecar.mods[0].storage, R"({"s:seen":true})");
  EXPECT_TRUE(sidecar.pending_events.empty());

  sim::HookEvent event;
  event.id = sim::HookId::time_day;
  // Two equal events make sure that duplicates are kept. No hook runs between game_load and write,
  // so both must still be pending in the new sidecar.
  sidecar.pending_events = {event, event};
  auto session = SessionMods::for_load(mods, &sidecar);
  ASSERT_NE(session->start_scripts({}), nullptr);
  session->game_load(sim::GameState{}, &sidecar, 9);
  EXPECT_EQ(session->scripts()->storage("counter"), R"({"s:seen":true})");
  save::Sidecar again;
  session->write(again, sim::GameState{});
  EXPECT_EQ(again.pending_events.size(), 2u);
  EXPECT_EQ(again.mods[0].storage, R"({"s:seen":true})");
}

TEST(SessionModsScripts, SourceStaysInsideThePackage) {
  const testing::TempDir tmp;
  testing::write_file(tmp / "x", {'s', 'e', 'c', 'r', 'e', 't'});
  const auto root = kit::write_folder_mod(tmp / "mods", "peek", {{"mod.json", kit::manifest_json("peek")}, {"sim/main.lua", "local a = 1"}});
  // Creates a path whose name lies inside the package but whose target lies outside. From
  // mods/peek the same file is also reached by ../../x, so both a climbing path and a link have to
  // give no value, while the ordinary script is returned with its text.
  std::filesystem::create_symlink(tmp / "x", root / "link.lua");
  const mods::Package package = kit::read(root);
  const scripting::ScriptSource source = package_source(&package);
  EXPECT_EQ(source("sim/main.lua"), std::optional<std::string>("local a = 1"));
  for (const char* path : {"../x", "../../x", "/etc/passwd", "link.lua", "sim/../../x"}) {
    EXPECT_EQ(source(path), std::nullopt) << path;
  }
}

TEST(SessionModsScripts, UiScriptsStartOnceAndReportState) {
  const testing::TempDir tmp;
  write_script_mod(tmp.path(), "panel", "", "ui/main.lua", "", "vlk.ui.message('hello')");
  const GameMods mods(tmp.path(), "de", {});
  auto session = SessionMods::for_new_game(mods);
  const testing::LogSetting levels("mods=info", log::Level::info);
  const testing::LogCapture log;
  session->start_ui([](std::string_view, const sim::cmd::Command&) {}, {});
  // The repeated call must have no effect: one start line in the log and, below, one message
  // instead of two.
  session->start_ui([](std::string_view, const sim::cmd::Command&) {}, {});
  EXPECT_EQ(log.count("ui scripts: 1 of 1 started"), 1u);
  const auto lines = session->crash_info();
  ASSERT_EQ(lines.size(), 2u);
  // UI scripts have their own numbered group in the crash lines. The line before it is the
  // "(none)" entry, since this mod is not active in the game's sense.
  EXPECT_EQ(lines[1], (std::pair<std::string, std::string>{"mods.ui[1]", "panel 1.0.0 (running, 0 script error(s))"}));
  const auto messages = session->take_messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].mod, "panel");
  EXPECT_TRUE(session->take_messages().empty());
}

// Mods with only rules and maps run no script, so nothing of their texts is read.
TEST(SessionModsScripts, RulesOnlyModsLoadNoTexts) {
  const testing::TempDir tmp;
  kit::write_folder_mod(tmp.path(), "ruler",
                        {{"mod.json", kit::manifest_json("ruler", kRules)},
                         {"rules/a.json", "{}"},
                         {"texts/de.json", R"({"mod": {"k": "DE"}})"},
                         {"texts/en.json", R"({"mod": {"k": "EN"}})"}});
  const GameMods mods(tmp.path(), "de", {});
  auto session = SessionMods::for_new_game(mods);
  ASSERT_EQ(session->active_ids(), std::vector<std::string>{"ruler"});
  const testing::LogSetting levels("mods=info", log::Level::info);
  const testing::LogCapture log;
  EXPECT_EQ(session->start_scripts({}), nullptr);
  // Texts for both languages are in the package, so a count of zero means that loading was
  // skipped, not that nothing was found. Taking messages must also work without a script host.
  EXPECT_EQ(session->scripts(), nullptr);
  EXPECT_EQ(log.count("mod text(s) for language"), 0u);
  EXPECT_TRUE(session->take_messages().empty());
}

// A script's texts come from the game's language, then from English; an English game reads its
// texts once and has no second set to fall back on.
TEST(SessionModsScripts, TextsFallBackToEnglishOnlyInOtherLanguages) {
  struct Case {
    std::string language;
    std::vector<std::string> texts;  // of the keys both, only_en, only_de
    std::size_t english_loads;
    std::size_t german_loads;
  };
  // A key found in neither set appears in brackets, as with only_de in an English game. The load
  // counts show the cost: German reads two sets, English one.
  const std::vector<Case> cases = {
      {"de", {"DE BOTH", "EN ONLY", "DE ONLY"}, 1, 1},
      {"en", {"EN BOTH", "EN ONLY", "[only_de]"}, 1, 0},
  };
  for (const Case& c : cases) {
    const testing::TempDir tmp;
    kit::write_folder_mod(tmp.path(), "talk",
                          {{"mod.json", kit::manifest_json("talk", R"("api":"1.0","contents":{"scripts":{"sim":"sim/main.lua"}})")},
                           {"sim/main.lua", "local x = 1"},
                           {"texts/de.json", R"({"mod": {"both": "DE BOTH", "only_de": "DE ONLY"}})"},
                           {"texts/en.json", R"({"mod": {"both": "EN BOTH", "only_en": "EN ONLY"}})"}});
    const GameMods mods(tmp.path(), c.language, {});
    auto session = SessionMods::for_new_game(mods);
    const testing::LogSetting levels("mods=info", log::Level::info);
    // Capturing has to begin before start_scripts, because that is where the texts are read.
    const testing::LogCapture log;
    sim::ModHooks* hooks = session->start_scripts({});
    ASSERT_NE(hooks, nullptr) << c.language;
    EXPECT_EQ(log.count("mod text(s) for language 'en'"), c.english_loads) << c.language;
    EXPECT_EQ(log.count("mod text(s) for language 'de'"), c.german_loads) << c.language;
    // The keys are put straight into the outbox under the mod's id, so the script needs no code of
    // its own. They are turned into text when the messages are taken.
    for (const char* key : {"both", "only_en", "only_de"}) hooks->message_outbox().push_back({"talk", key, {}});
    std::vector<std::string> texts;
    for (const scripting::UiMessage& message : session->take_messages()) texts.push_back(message.text);
    EXPECT_EQ(texts, c.texts) << c.language;
  }
}

// The messages of the simulation scripts come first, even when the UI scripts queued theirs earlier.
TEST(SessionModsScripts, SimulationMessagesComeBeforeUiMessages) {
  const testing::TempDir tmp;
  write_script_mod(tmp.path(), "sim", "sim/main.lua", "");
  write_script_mod(tmp.path(), "panel", "", "ui/main.lua", "", "vlk.ui.message('first') vlk.ui.message('second')");
  const GameMods mods(tmp.path(), "en", {});
  auto session = SessionMods::for_new_game(mods);
  sim::ModHooks* hooks = session->start_scripts({});
  ASSERT_NE(hooks, nullptr);
  // The UI script queues its two messages while starting, before the simulation entries are
  // pushed. Sorting by time would put panel first; within each source the order of queuing is
  // kept.
  session->start_ui([](std::string_view, const sim::cmd::Command&) {}, {});
  hooks->message_outbox().push_back({"sim", "one", {}});
  hooks->message_outbox().push_back({"sim", "two", {}});
  std::vector<std::string> order;
  for (const scripting::UiMessage& message : session->take_messages()) order.push_back(message.mod + "/" + message.key);
  EXPECT_EQ(order, (std::vector<std::string>{"sim/one", "sim/two", "panel/first", "panel/second"}));
  EXPECT_TRUE(session->take_messages().empty());
}

}  // namespace
}  // namespace vlk::app

// The editor shell driven without a window: construction and settings, crash entries, documents
// with the DOS game's maps protected, leaving, keys and actions, strokes, clicks, overlays and the
// dock layout through headless Dear ImGui frames.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <vlk/core/log.hpp>
#include <vlk/editor/autosave.hpp>
#include <vlk/editor/ground.hpp>
#include <vlk/editor_ui/shell/shell.hpp>
#include <vlk/render/graphics_fixtures.hpp>
#include <vlk/testing/file_call_trap.hpp>
#include <vlk/testing/support.hpp>

#include "files/internal.hpp"
#include "folder_holder.hpp"
#include "imgui_labels.hpp"
#include "map_kit.hpp"
#include "mod_kit.hpp"
#include "shell_kit.hpp"

namespace vlk::editor_ui {
namespace {

namespace fs = std::filesystem;

using shell_kit::Gui;
using shell_kit::logged;
using shell_kit::popup_open;
using shell_kit::resources;

struct Calls {
  std::vector<std::int32_t> scales;
  std::vector<bool> experts;
};

std::unique_ptr<EditorShell> make_shell(Calls* calls = nullptr, EditorConfig config = {}) {
  config.lang = Lang::en;
  if (calls != nullptr) {
    config.on_ui_scale_changed = [calls](std::int32_t v) { calls->scales.push_back(v); };
    config.on_expert_changed = [calls](bool v) { calls->experts.push_back(v); };
  }
  return std::make_unique<EditorShell>(resources(), std::move(config));
}

// A map folder written by the set's own writer: no sidecar record of the editor.
fs::path original_folder(const fs::path& folder) {
  save::IoReport report;
  testkit::blank_set("ORIG").write(folder, save::WriteKind::map_folder, report);
  fs::remove(folder / "VELKOR.JSON");
  return folder;
}

class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override { log::set_levels("editor.ui=debug,editor.io=debug,editor.export=debug", nullptr); }
};

TEST_F(ShellTest, ConstructionNeedsGraphicsAndTakesSettings) {
  EditorResources none = resources();
  none.graphics = nullptr;
  try {
    EditorShell shell(none, EditorConfig{});
    FAIL() << "no exception";
  } catch (const editor::EditorError& e) {
    EXPECT_STREQ(e.what(), "editor shell: no map graphics");
  }
  EditorConfig config;
  config.ui_scale = 30;
  config.expert = true;
  const auto shell = make_shell(nullptr, config);
  EXPECT_EQ(shell->view_state().mesh, resources().view_tables.view.season_shift);
  EXPECT_EQ(shell->ui_scale_setting(), 75);
  EXPECT_TRUE(shell->expert());
  EXPECT_EQ(shell->tool(), Tool::select);
  EXPECT_EQ(shell->brush(), 1);
  EXPECT_EQ(shell->view().camera().cell_x, 8);
}

TEST_F(ShellTest, UiScaleSetterClampsAndCallsBackOnChangeOnly) {
  Calls calls;
  const auto shell = make_shell(&calls);
  shell->set_ui_scale(30);
  EXPECT_EQ(shell->ui_scale_setting(), 75);
  {
    const testing::LogCapture log;
    shell->set_ui_scale(75);
    EXPECT_EQ(log.count("UI scale"), 0u) << "the stored value again logs nothing";
    shell->set_ui_scale(0);
    EXPECT_EQ(log.count("UI scale 75 -> 0 (applied "), 1u);
  }
  EXPECT_EQ(shell->ui_scale_setting(), 0);
  EXPECT_EQ(calls.scales, (std::vector<std::int32_t>{75, 0}));
  // A step from automatic starts at the percent the display gives.
  shell->set_display_scale(1.5f);
  shell->set_display_height(1080);
  const std::int32_t from = shell->ui_scale_percent();
  shell->step_ui_scale(+1);
  EXPECT_EQ(shell->ui_scale_setting(), step_ui_scale(from, 1));
  EXPECT_NE(shell->ui_scale_setting(), 0);
}

TEST_F(ShellTest, ExpertOffResetsExpertOnlyToolSettings) {
  Calls calls;
  EditorConfig config;
  config.expert = true;
  const auto shell = make_shell(&calls, config);
  shell->transport_tool().settings().rail = TrackMode::portal;
  shell->transport_tool().settings().road = TrackMode::piece;
  shell->transport_tool().settings().strictness = editor::Strictness::format_only;
  shell->catalogue().set_raw_ground(true);
  shell->set_expert(true);
  EXPECT_TRUE(calls.experts.empty());
  shell->set_expert(false);
  EXPECT_EQ(shell->transport_tool().settings().rail, TrackMode::track);
  EXPECT_EQ(shell->transport_tool().settings().road, TrackMode::track);
  EXPECT_EQ(shell->transport_tool().settings().strictness, editor::Strictness::game_rules);
  EXPECT_FALSE(shell->catalogue().raw_ground());
  shell->transport_tool().settings().rail = TrackMode::tunnel;
  shell->set_expert(true);
  EXPECT_EQ(shell->transport_tool().settings().rail, TrackMode::tunnel);
  EXPECT_EQ(calls.experts, (std::vector<bool>{false, true}));
}

// Autosaves land below the user root only when the setting is on and a root is given; a tick
// while a stroke is open writes nothing.
TEST_F(ShellTest, AutosaverOnlyWithTheSettingAndAUserRoot) {
  testing::TempDir dir;
  const auto start = std::chrono::steady_clock::now();
  const auto later = start + std::chrono::seconds(181);
  const struct {
    bool autosave;
    bool root;
    bool writes;
  } cases[] = {{true, true, true}, {true, false, false}, {false, true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.autosave) + " " + std::to_string(c.root));
    const fs::path root = dir / (std::to_string(c.autosave) + std::to_string(c.root));
    EditorConfig config;
    config.autosave = c.autosave;
    if (c.root) config.user_root = root;
    const auto shell = make_shell(nullptr, config);
    shell->new_blank(1);
    ASSERT_TRUE(shell->run_panel_command(editor::SetMapName{"AUTO"}, "rename"));
    const fs::path saved = root / "editor" / "autosave" / "auto" / "AV.DAT";
    shell->autosave_tick(start);
    shell->begin_stroke("held");
    shell->autosave_tick(later);
    EXPECT_FALSE(fs::exists(saved)) << "nothing while a stroke is open";
    shell->end_stroke();
    shell->autosave_tick(later);
    EXPECT_EQ(fs::exists(saved), c.writes);
    EXPECT_FALSE(fs::exists(editor::editor_dirs("").autosave)) << "nothing relative to the working folder";
  }
}

TEST_F(ShellTest, FocusPanelTakesExactLowerCaseNames) {
  const auto shell = make_shell();
  EXPECT_FALSE(shell->focus_panel("Tools"));
  EXPECT_EQ(shell->focused_panel(), nullptr);
  EXPECT_TRUE(shell->focus_panel("history"));
  EXPECT_STREQ(shell->focused_panel(), "###history");
}

TEST_F(ShellTest, CrashInfoWithoutAndWithDocument) {
  const auto shell = make_shell();
  const auto info = shell->crash_info();
  ASSERT_EQ(info.size(), 6u);
  EXPECT_EQ(info[0], (std::pair<std::string, std::string>{"editor.tool", "Select"}));
  EXPECT_EQ(info[1].second, "simple");
  EXPECT_EQ(info[2].second, "game_rules");
  EXPECT_EQ(info[3], (std::pair<std::string, std::string>{"editor.folder", "(new)"}));
  EXPECT_EQ(info[4].second, "no");
  EXPECT_EQ(info[5], (std::pair<std::string, std::string>{
                         "editor.view", "camera (8, 0) zoom 1 D 15 rotated false level surface"}));
  shell->new_blank(1);
  const auto with_doc = shell->crash_info();
  const auto doc_entries = shell->document()->crash_info();
  ASSERT_EQ(with_doc.size(), 6u + doc_entries.size());
  EXPECT_TRUE(std::equal(doc_entries.begin(), doc_entries.end(), with_doc.begin() + 6));
}

TEST_F(ShellTest, OriginalFolderRecognition) {
  testing::TempDir dir;
  const fs::path orig = original_folder(dir / "MAP01");
  EXPECT_TRUE(is_original_folder(orig));
  const auto write = [](const fs::path& folder, const std::string& json) {
    fs::create_directories(folder);
    std::ofstream(folder / "VELKOR.JSON") << json;
  };
  write(dir / "broken", "{");
  {
    const testing::LogCapture log;
    EXPECT_TRUE(is_original_folder(dir / "broken"));
    EXPECT_EQ(log.count(log::path_str(dir / "broken") + ": VELKOR.JSON unreadable ("), 1u);
    EXPECT_EQ(log.count("; treated as an original map"), 1u);
    EXPECT_EQ(log.count("treated as not written by the editor"), 0u);
  }
  write(dir / "noprov", R"({"map":{"editor":{}}})");
  EXPECT_TRUE(is_original_folder(dir / "noprov"));
  write(dir / "notobj", R"({"map":3})");
  EXPECT_TRUE(is_original_folder(dir / "notobj"));
  write(dir / "mine", R"({"map":{"provenance":{"origin":"blank"}}})");
  EXPECT_FALSE(is_original_folder(dir / "mine"));
}

TEST_F(ShellTest, OriginalMapIsReadOnlyAndNeverOverwritten) {
  testing::TempDir dir;
  const fs::path orig = original_folder(dir / "MAP01");
  const fs::path foreign = original_folder(dir / "OTHER");
  const auto shell = make_shell();
  ASSERT_TRUE(shell->open(orig));
  EXPECT_TRUE(shell->read_only());
  EXPECT_EQ(shell->folder(), orig);
  EXPECT_FALSE(shell->save());
  EXPECT_TRUE(shell->save_dialog_requested());
  EXPECT_FALSE(shell->save_as(orig));
  EXPECT_EQ(shell->status(), "An original map is never overwritten; choose another name.");
  EXPECT_FALSE(shell->save_as(foreign));
  EXPECT_EQ(shell->status(), "The folder exists and was not written by the editor.");
  EXPECT_TRUE(shell->read_only());

  const fs::path mine = dir / "mine";
  ASSERT_TRUE(shell->save_as(mine));
  EXPECT_FALSE(shell->read_only());
  EXPECT_EQ(shell->folder(), mine);
  EXPECT_FALSE(is_original_folder(mine));
  // An editor-written folder is accepted again, and plain Save now writes there.
  ASSERT_TRUE(shell->run_panel_command(editor::SetMapName{"RENAMED"}, "rename"));
  EXPECT_TRUE(shell->document()->dirty());
  EXPECT_TRUE(shell->save());
  EXPECT_FALSE(shell->document()->dirty());
  EXPECT_TRUE(shell->open(mine));
  EXPECT_FALSE(shell->read_only());
}

TEST_F(ShellTest, OpenFailureKeepsTheDocument) {
  testing::TempDir dir;
  const auto shell = make_shell();
  shell->new_blank(1);
  const editor::Document* before = shell->document();
  EXPECT_FALSE(shell->open(dir / "missing"));
  EXPECT_EQ(shell->document(), before);
  EXPECT_EQ(shell->status().rfind("Open failed: ", 0), 0u) << shell->status();
}

// A failed open or save reads in the chosen language from heading to reason; only the folder,
// the file and the system's reason are shown as they are.
TEST_F(ShellTest, OpenAndSaveFailuresSpeakTheEditorsLanguage) {
  testing::TempDir dir;
  const fs::path missing = dir / "missing";
  const fs::path empty = dir / "EMPTY";
  fs::create_directories(empty);
  const fs::path plain = dir.write("plain.txt", "x");
  const fs::path no_maps =
      mods::kit::write_folder_mod(dir / "mods", "nomaps", {{"mod.json", mods::kit::manifest_json("nomaps")}});
  // MB.DAT cannot be replaced by a file where a folder of that name stands.
  const fs::path blocked = dir / "BLOCKED";
  fs::create_directories(blocked / "MB.DAT");
  struct Row {
    Lang lang;
    const char* not_found;
    const char* no_map;
    const char* no_folder;
    const char* no_package_map;
    const char* save_failed;
  };
  for (const Row& row :
       {Row{Lang::de, "Öffnen fehlgeschlagen: {}: nicht gefunden",
            "Öffnen fehlgeschlagen: {}: kein Karten- oder Spielstandordner, Datei fehlt: AV.DAT",
            "Öffnen fehlgeschlagen: {}: kein Karten- oder Spielstandordner",
            "Öffnen fehlgeschlagen: {}: Das Mod-Paket enthält keine Karte (maps/<Ordner>/map.json).",
            "Speichern fehlgeschlagen: {}: Schreiben fehlgeschlagen: "},
        Row{Lang::en, "Open failed: {}: not found", "Open failed: {}: not a map or save folder, file missing: AV.DAT",
            "Open failed: {}: not a map or save folder",
            "Open failed: {}: The mod package holds no map (maps/<folder>/map.json).",
            "Save failed: {}: writing failed: "}}) {
    const auto shell = make_shell();
    shell->set_language(row.lang);
    shell->new_blank(1);
    const auto with = [](const char* text, const fs::path& path) {
      return fmt::format(fmt::runtime(text), path.string());
    };
    EXPECT_FALSE(shell->open(missing));
    EXPECT_EQ(shell->status(), with(row.not_found, missing));
    EXPECT_FALSE(shell->open(empty));
    EXPECT_EQ(shell->status(), with(row.no_map, empty));
    EXPECT_FALSE(shell->open(plain));
    EXPECT_EQ(shell->status(), with(row.no_folder, plain));
    EXPECT_FALSE(shell->open(no_maps));
    EXPECT_EQ(shell->status(), with(row.no_package_map, no_maps));

    // The folder cannot be made under a file: the system's reason follows.
    EXPECT_FALSE(shell->save_as(plain / "sub"));
    const std::string head = with(row.save_failed, plain / "sub");
    EXPECT_TRUE(shell->status().starts_with(head)) << shell->status();
    EXPECT_GT(shell->status().size(), head.size()) << "no reason given";
    EXPECT_EQ(shell->status().find("cannot"), std::string::npos) << shell->status();
    // A file that cannot be written is named.
    EXPECT_FALSE(shell->save_as(blocked));
    EXPECT_TRUE(shell->status().starts_with(with(row.save_failed, blocked) + "MB.DAT: ")) << shell->status();
    EXPECT_EQ(shell->status().find("cannot write"), std::string::npos) << shell->status();

    // Expert mode adds the reader's own text in brackets.
    shell->set_expert(true);
    EXPECT_FALSE(shell->open(missing));
    EXPECT_TRUE(shell->status().starts_with(with(row.not_found, missing) + " [")) << shell->status();
    EXPECT_NE(shell->status().find("does not exist"), std::string::npos) << shell->status();
  }
}

TEST_F(ShellTest, PackageOpensItsFirstMapReadOnly) {
  testing::TempDir dir;
  mods::kit::Files files = {{"mod.json", mods::kit::manifest_json("two_maps")}};
  for (const std::string folder : {"BETA", "ALPHA"}) {
    const save::SaveSet set = testkit::blank_set("PACKED");
    for (std::size_t i = 0; i < save::kMapFileCount; ++i) {
      const auto& bytes = set.file(static_cast<save::SaveFile>(i));
      files.emplace_back("maps/" + folder + "/" + std::string(save::kSpecs[i].name),
                         std::string(bytes.begin(), bytes.end()));
    }
    files.emplace_back("maps/" + folder + "/map.json", R"({"name":{"en":")" + folder + R"("},"scenario":1})");
  }
  const fs::path pack = mods::kit::write_folder_mod(dir / "mods", "two", files);
  const auto shell = make_shell();
  ASSERT_TRUE(shell->open(pack)) << shell->status();
  EXPECT_TRUE(shell->read_only());
  EXPECT_TRUE(shell->folder().empty());
  EXPECT_EQ(shell->status(), "Opened: " + shell->document()->display_name() + " (maps/ALPHA)");
}

TEST_F(ShellTest, ScenarioEditWithRefusedCommandLeavesNoStep) {
  const auto shell = make_shell();
  shell->new_blank(1);
  const std::string before = shell->document()->state_hash();
  ScenarioEdit edit;
  edit.commands = {editor::SetMapName{"FIRST"}, editor::SetScenarioProfile{99}};
  EXPECT_FALSE(shell->apply_scenario(edit));
  EXPECT_EQ(shell->document()->state_hash(), before);
  EXPECT_EQ(shell->document()->history().cursor(), 0u);
  EXPECT_FALSE(shell->stroke_open());
  EXPECT_EQ(shell->status().rfind("Refused: ", 0), 0u) << shell->status();
  edit.commands = {editor::SetMapName{"FIRST"}, editor::SetScenarioProfile{2}};
  EXPECT_TRUE(shell->apply_scenario(edit));
  EXPECT_EQ(shell->document()->history().cursor(), 1u);
  EXPECT_EQ(shell->status(), "Scenario applied: 2 change(s)");
}

TEST_F(ShellTest, GermanEditorShowsGermanRefusals) {
  const auto shell = make_shell();
  shell->set_language(Lang::de);
  shell->new_blank(1);
  // A refused scenario command: the document's English reason stays out of the status line.
  ScenarioEdit edit;
  edit.commands = {editor::SetMapName{"FIRST"}, editor::SetScenarioProfile{99}};
  EXPECT_FALSE(shell->apply_scenario(edit));
  EXPECT_EQ(shell->status(), "Abgelehnt: Das Szenario-Profil ist eine Zahl von 1 bis 10.");
  // Remake-only options the game refuses.
  ScenarioEdit options;
  options.options = editor::ScenarioOptions{};
  options.options->start_cash = -5;
  EXPECT_FALSE(shell->apply_scenario(options));
  EXPECT_EQ(shell->status(), "Abgelehnt: Startkapital nur von 0 bis 20.000.000.000 DM.");
  // In expert mode the technical reason follows in brackets.
  shell->set_expert(true);
  EXPECT_FALSE(shell->apply_scenario(edit));
  EXPECT_EQ(shell->status(),
            "Abgelehnt: Das Szenario-Profil ist eine Zahl von 1 bis 10. "
            "[set_scenario_profile 99: the slot is 1..10]");
  shell->set_expert(false);
  // The vehicle tool on a cell without a vehicle.
  shell->set_tool(Tool::vehicle);
  EXPECT_FALSE(shell->vehicle_click(render::Point{20, 20}, true));
  EXPECT_EQ(shell->status(), "Abgelehnt: Hier steht kein Fahrzeug.");
  // An accepted edit reads German too.
  edit.commands = {editor::SetScenarioProfile{2}};
  options.options->start_cash = 1000;
  edit.options = options.options;
  EXPECT_TRUE(shell->apply_scenario(edit));
  EXPECT_EQ(shell->status(), "Szenario übernommen: 1 Änderung(en), Nur-Remake-Optionen");
}

TEST_F(ShellTest, LeavingFollowsTheStages) {
  using Stage = EditorShell::ExitStage;
  {  // Clean document, no title screen: the editor ends at once.
    const auto shell = make_shell();
    shell->new_blank(1);
    shell->request_exit();
    EXPECT_TRUE(shell->quit_requested());
    EXPECT_FALSE(shell->to_title());
  }
  EditorConfig config;
  config.can_return_to_title = true;
  {  // Unsaved new map, Save: Save as needed, leaving stops.
    const auto shell = make_shell(nullptr, config);
    shell->new_blank(1);
    ASSERT_TRUE(shell->run_panel_command(editor::SetMapName{"X"}, "rename"));
    shell->request_exit();
    EXPECT_EQ(shell->exit_stage(), Stage::save);
    shell->exit_save(true);
    EXPECT_EQ(shell->exit_stage(), Stage::none);
    EXPECT_TRUE(shell->save_dialog_requested());
    EXPECT_FALSE(shell->quit_requested());
    // Don't save: on to the target, then the main menu.
    shell->request_exit();
    shell->exit_save(false);
    EXPECT_EQ(shell->exit_stage(), Stage::target);
    shell->exit_to(true);
    EXPECT_TRUE(shell->quit_requested());
    EXPECT_TRUE(shell->to_title());
  }
  {  // Clean document, the title screen reachable: the target question, which Cancel leaves.
    const auto shell = make_shell(nullptr, config);
    shell->new_blank(1);
    shell->request_exit();
    EXPECT_EQ(shell->exit_stage(), Stage::target);
    shell->cancel_exit();
    EXPECT_EQ(shell->exit_stage(), Stage::none);
    EXPECT_FALSE(shell->quit_requested());
  }
  {  // A map with its own folder saves and goes on to the target; Quit ends without the title.
    testing::TempDir dir;
    const auto shell = make_shell(nullptr, config);
    shell->new_blank(1);
    ASSERT_TRUE(shell->save_as(dir / "mine"));
    ASSERT_TRUE(shell->run_panel_command(editor::SetMapName{"Y"}, "rename"));
    shell->request_exit();
    ASSERT_EQ(shell->exit_stage(), Stage::save);
    shell->exit_save(true);
    EXPECT_EQ(shell->exit_stage(), Stage::target);
    EXPECT_FALSE(shell->document()->dirty());
    shell->exit_to(false);
    EXPECT_TRUE(shell->quit_requested());
    EXPECT_FALSE(shell->to_title());
  }
}

TEST_F(ShellTest, ShortcutTable) {
  struct Case {
    Chord chord;
    Tool tool;
    std::optional<Shortcut> want;
  };
  const std::vector<Case> cases = {
      {{'S', true, false, false}, Tool::select, Shortcut{Action::save}},
      {{'S', false, false, false}, Tool::rail, Shortcut{Action::select_tool, Tool::select}},
      {{'S', false, false, true}, Tool::select, std::nullopt},
      {{'Z', true, true, false}, Tool::select, Shortcut{Action::redo}},
      {{'Y', true, false, false}, Tool::select, Shortcut{Action::redo}},
      {{'R', false, false, false}, Tool::select, Shortcut{Action::select_tool, Tool::rail}},
      {{'R', false, false, false}, Tool::station, Shortcut{Action::rotate}},
      {{'R', false, true, false}, Tool::station, Shortcut{Action::rotate_back}},
      {{Chord::page_up, false, false, false}, Tool::select, Shortcut{Action::level_up, Tool::select, true}},
      {{Chord::page_down, false, false, false}, Tool::select, Shortcut{Action::level_down, Tool::select, true}},
      {{Chord::page_up, true, false, false}, Tool::select, std::nullopt},
      {{Chord::f5, false, false, false}, Tool::station, Shortcut{Action::toggle_half_size}},
      {{Chord::escape, false, false, false}, Tool::select, Shortcut{Action::cancel}},
      {{Chord::left_bracket, false, false, false}, Tool::select, Shortcut{Action::brush_smaller}},
      {{400, false, false, false}, Tool::select, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(shortcut(c.chord, c.tool), c.want) << "key " << c.chord.key << " tool " << static_cast<int>(c.tool);
}

TEST_F(ShellTest, RedoChordIsFixedWhenRebound) {
  app::KeyOverrides keys;
  ui::KeyInput plain_x;
  plain_x.key = ui::Key::character;
  plain_x.ch = 'x';
  const app::RebindOutcome outcome = app::rebind_key(keys, app::KeyAction::editor_redo, plain_x);
  ASSERT_EQ(outcome.result, app::RebindResult::ok) << static_cast<int>(outcome.other);
  ASSERT_TRUE(app::key_overridden(app::KeyAction::editor_redo));
  EXPECT_EQ(shortcut({'Z', true, true, false}, Tool::select), Shortcut{Action::redo});
  EXPECT_EQ(shortcut({'Y', true, false, false}, Tool::select), std::nullopt);
  EXPECT_EQ(shortcut({'X', false, false, false}, Tool::select), Shortcut{Action::redo});
  app::reset_all_keys(keys);
  EXPECT_FALSE(app::key_overridden(app::KeyAction::editor_redo));
  const auto shell = make_shell();
  shell->new_blank(1);
  ASSERT_TRUE(shell->run_panel_command(editor::SetMapName{"X"}, "rename"));
  ASSERT_TRUE(shell->undo());
  EXPECT_TRUE(shell->key_press({'Z', true, true, false}));
  EXPECT_EQ(shell->document()->history().cursor(), 1u);
}

TEST_F(ShellTest, ClickIntentAndWheelUseTables) {
  struct Click {
    Button button;
    Modifiers mods;
    ClickIntent want;
  };
  const std::vector<Click> clicks = {
      {Button::left, {true, false, false}, {true, false, false}},
      {Button::right, {true, true, false}, {true, false, false}},
      {Button::right, {false, false, false}, {true, false, true}},
      {Button::right, {false, true, true}, {true, false, true}},
      {Button::left, {false, false, true}, {false, false, false}},
      {Button::left, {false, true, false}, {false, true, false}},
  };
  for (const Click& c : clicks) EXPECT_EQ(click_intent(c.button, c.mods), c.want);
  EXPECT_EQ(wheel_use({false, false, false}), WheelUse::zoom);
  EXPECT_EQ(wheel_use({false, true, false}), WheelUse::zoom);
  EXPECT_EQ(wheel_use({true, false, false}), WheelUse::legacy_level);
  EXPECT_EQ(wheel_use({true, false, true}), WheelUse::level);
  EXPECT_EQ(wheel_use({false, false, true}), WheelUse::level);
}

TEST_F(ShellTest, KeysRunActions) {
  const auto shell = make_shell();
  // Page Up: the old key raises the level from the surface to level 0 and says so.
  EXPECT_TRUE(shell->key_press({Chord::page_up, false, false, false}));
  EXPECT_EQ(shell->working_level(), 0);
  EXPECT_TRUE(logged("old editor key used (code 0x120)"));
  EXPECT_FALSE(shell->key_press({Chord::page_up, true, false, false}));
  EXPECT_EQ(shell->working_level(), 0);
  shell->key_press({'Q', false, false, false});
  EXPECT_EQ(shell->working_level(), std::nullopt);
  shell->set_working_level(20);
  EXPECT_EQ(shell->working_level(), 15);
  shell->key_press({'E', false, false, false});
  EXPECT_EQ(shell->working_level(), 15);
  shell->set_working_level(-3);
  EXPECT_EQ(shell->working_level(), 0);
  shell->set_brush(12);
  shell->key_press({Chord::right_bracket, false, false, false});
  EXPECT_EQ(shell->brush(), 9);
  shell->set_brush(0);
  EXPECT_EQ(shell->brush(), 1);
  // R: rail tool; in the rail slope mode R turns the slope.
  shell->key_press({'R', false, false, false});
  EXPECT_EQ(shell->tool(), Tool::rail);
  shell->transport_tool().settings().rail = TrackMode::slope;
  const std::int32_t variant = shell->transport_tool().settings().slope_variant;
  shell->key_press({'R', false, false, false});
  EXPECT_NE(shell->transport_tool().settings().slope_variant, variant);
  // In the station tool R turns the station type.
  shell->key_press({'A', false, false, false});
  ASSERT_EQ(shell->tool(), Tool::station);
  const std::int32_t type = shell->transport_tool().settings().station_type;
  shell->key_press({'R', false, false, false});
  EXPECT_EQ(shell->tool(), Tool::station);
  EXPECT_NE(shell->transport_tool().settings().station_type, type);
  shell->key_press({'R', false, true, false});
  EXPECT_EQ(shell->transport_tool().settings().station_type, type);
  // F5 toggles the half size.
  shell->key_press({Chord::f5, false, false, false});
  EXPECT_EQ(shell->view().zoom(), 2);
}

TEST_F(ShellTest, WheelZoomsInTheRailTracksAndTurnsTheSlopeInTheSlopeMode) {
  const auto shell = make_shell();
  shell->new_blank(1);
  shell->set_tool(Tool::rail);
  shell->wheel(-1, {});
  EXPECT_EQ(shell->view().zoom(), 2);
  shell->wheel(1, {});
  EXPECT_EQ(shell->view().zoom(), 1);
  shell->transport_tool().settings().rail = TrackMode::slope;
  const std::int32_t variant = shell->transport_tool().settings().slope_variant;
  shell->wheel(-1, {});
  EXPECT_NE(shell->transport_tool().settings().slope_variant, variant);
  EXPECT_EQ(shell->view().zoom(), 1);
  // Alt + wheel towards the user at level 0 returns to the surface.
  shell->set_working_level(0);
  shell->wheel(-1, {false, false, true});
  EXPECT_EQ(shell->working_level(), std::nullopt);
}

TEST_F(ShellTest, OpenAndNewWaitBehindUnsavedChanges) {
  const auto shell = make_shell();
  shell->request(Action::open);
  EXPECT_TRUE(shell->open_dialog_requested());
  shell->new_blank(1);
  const editor::Document* first = shell->document();
  ASSERT_TRUE(shell->run_panel_command(editor::SetMapName{"X"}, "rename"));
  shell->request(Action::new_blank);
  EXPECT_EQ(shell->pending(), Action::new_blank);
  EXPECT_EQ(shell->document(), first);
  shell->new_cleared_copy();
  EXPECT_NE(shell->document(), first);
}

TEST_F(ShellTest, StatusIsCutAtCharacterBoundary) {
  const auto width = [](std::string_view s) { return static_cast<float>(s.size()); };
  EXPECT_EQ(fit_status("short", 10.0f, width), "short");
  // "ä" is two bytes: a cut never splits it.
  EXPECT_EQ(fit_status("abäcdefgh", 6.0f, width), "ab...");
  EXPECT_EQ(fit_status("abäcdefgh", 7.0f, width), "abä...");
}

// In the menu bar a status that does not fit is cut with "..."; hovering it shows the whole text.
TEST_F(ShellTest, LongStatusShowsItsEndOnlyInTheTooltip) {
  Gui gui;
  testing::TempDir dir;
  const auto shell = make_shell();
  // Longer and longer failing folder names, until the status no longer fits the bar.
  std::string end;
  for (std::size_t n = 20; n < 400 && end.empty(); n += 4) {
    EXPECT_FALSE(shell->open(dir / std::string(n, 'x')));
    const std::string status = shell->status();
    gui.frame(*shell);
    gui.frame(*shell);
    ASSERT_TRUE(testkit::shows("Open failed:"));
    if (!testkit::shows(status.substr(status.size() - 8))) end = status.substr(status.size() - 8);
  }
  ASSERT_FALSE(end.empty()) << "the status never outgrew the bar";
  EXPECT_TRUE(testkit::shows("..."));
  const ImRect shown = testkit::text_boxes("Open failed:").back();
  ImGui::GetIO().AddMousePosEvent(shown.GetCenter().x, shown.GetCenter().y);
  gui.frame(*shell);
  gui.frame(*shell);
  EXPECT_TRUE(testkit::shows(end)) << "the tooltip carries the whole status";
}

TEST_F(ShellTest, GroundStrokeIsOneUndoStepAndEscRestores) {
  const auto shell = make_shell();
  shell->new_blank(1);
  shell->set_tool(Tool::ground);
  shell->catalogue().set_ground_surface(editor::Surface::field, 3);
  std::size_t expected = 0;
  for (int x = 10; x < 30; ++x)
    expected += shell->surface_plan({x, 40}, editor::Surface::field).commands.size();
  ASSERT_GT(expected, 0u);
  shell->begin_stroke("paint ground");
  for (int x = 10; x < 30; ++x) shell->paint({x, 40}, false);
  for (int x = 29; x >= 10; --x) shell->paint({x, 40}, false);
  shell->end_stroke();
  const editor::History& h = shell->document()->history();
  ASSERT_EQ(h.cursor(), 1u);
  EXPECT_EQ(h.steps()[0].label, "paint ground");
  EXPECT_EQ(h.steps()[0].commands.size(), expected);
  // Esc restores the map and leaves no step.
  const std::string before = shell->document()->state_hash();
  shell->begin_stroke("paint ground");
  shell->catalogue().set_ground_surface(editor::Surface::own_land, 3);
  shell->paint({50, 50}, false);
  EXPECT_NE(shell->document()->state_hash(), before);
  EXPECT_TRUE(shell->key_press({Chord::escape, false, false, false}));
  EXPECT_EQ(shell->document()->state_hash(), before);
  EXPECT_EQ(shell->document()->history().cursor(), 1u);
  // A tool switch commits the open stroke.
  shell->begin_stroke("paint ground");
  shell->paint({60, 60}, false);
  shell->set_tool(Tool::rail);
  EXPECT_FALSE(shell->stroke_open());
  EXPECT_EQ(shell->document()->history().cursor(), 2u);
}

TEST_F(ShellTest, TransportLevelClampsPerTool) {
  const auto shell = make_shell();
  shell->new_blank(1);
  shell->set_working_level(14);
  shell->set_tool(Tool::rail);
  EXPECT_EQ(shell->transport_level({5, 5}), 11);
  shell->set_tool(Tool::demolish);
  EXPECT_EQ(shell->transport_level({5, 5}), 14);
  shell->set_working_level(std::nullopt);
  EXPECT_EQ(shell->transport_level({5, 5}), shell->document()->map().ground_level(5, 5));
}

TEST_F(ShellTest, PickGroundAndSuperProjectRefusal) {
  const auto shell = make_shell();
  shell->new_blank(1);
  ASSERT_TRUE(shell->run_panel_command(editor::SetCellSprite{12, 10, 3, 0x34}, "water"));
  shell->set_tool(Tool::ground);
  shell->pick_ground({12, 10});
  EXPECT_EQ(shell->status(), "No ground type here but: Water");
  shell->catalogue().set_ground_surface(editor::Surface::field, 3);
  shell->pick_ground({20, 20});
  EXPECT_EQ(shell->catalogue().ground_surface(), editor::Surface::open_land);
  EXPECT_EQ(shell->status().rfind("Ground type taken: ", 0), 0u) << shell->status();

  const std::size_t steps = shell->document()->history().cursor();
  shell->set_tool(Tool::super_project);
  EXPECT_FALSE(shell->super_project_click({40, 3}, false));
  EXPECT_EQ(shell->status(), "Refused: No Super Project line can pass here.");
  EXPECT_EQ(shell->document()->history().cursor(), steps);
}

TEST_F(ShellTest, OverlaysFollowTheSwitches) {
  const auto shell = make_shell();
  shell->new_blank(1);
  shell->set_tool(Tool::height);
  shell->set_cursor(render::Point{40, 40});
  const auto shapes = shell->overlay_shapes();
  const auto has = [](const std::vector<OverlayShape>& s, OverlayKind k) {
    return std::any_of(s.begin(), s.end(), [k](const OverlayShape& o) { return o.kind == k; });
  };
  EXPECT_TRUE(has(shapes, OverlayKind::brush));
  EXPECT_TRUE(has(shapes, OverlayKind::cursor));
  shell->overlays().brush = false;
  const auto without_brush = shell->overlay_shapes();
  EXPECT_FALSE(has(without_brush, OverlayKind::brush));
  EXPECT_TRUE(has(without_brush, OverlayKind::cursor));
  shell->overlays().enabled = false;
  EXPECT_TRUE(shell->overlay_shapes().empty());
  EXPECT_TRUE(shell->pointer_reason().empty());
}

TEST_F(ShellTest, TowerCellOwnedByThePlayer) {
  const auto shell = make_shell();
  shell->new_blank(1);
  shell->set_tool(Tool::tower);
  shell->tower_tool().settings().protect = true;
  ASSERT_TRUE(shell->run_panel_command(shell->tower_tool().place_command({30, 30}), "place tower"))
      << shell->status();
  ASSERT_EQ(editor::describe_cell(shell->document()->map(), 30, 30).kind, editor::CellKind::tower);
  ASSERT_NE(shell->document()->map().ma[sim::transport::MapLayers::index(30, 30)] & 8, 0);
  EXPECT_NE(shell->cell_text({30, 30}).find("Owned by: the player's company."), std::string::npos)
      << shell->cell_text({30, 30});
}

TEST_F(ShellTest, DockLayoutBuildsAndRebuildsOnScaleOrSize) {
  Gui gui;
  // Expert mode, so that the Catalogue window is shown too.
  EditorConfig expert;
  expert.expert = true;
  const auto shell = make_shell(nullptr, expert);
  gui.frame(*shell);
  gui.frame(*shell);
  ASSERT_TRUE(shell->layout_built());
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  const DockFractions f = dock_fractions_px(vp->WorkSize.x, vp->WorkSize.y, shell->dock_minimum());
  ImGuiWindow* history = ImGui::FindWindowByName("History###history");
  ImGuiWindow* inspector = ImGui::FindWindowByName("What is here?###inspector");
  ASSERT_NE(history, nullptr);
  ASSERT_NE(inspector, nullptr);
  ASSERT_NE(history->DockNode, nullptr);
  ASSERT_NE(inspector->DockNode, nullptr);
  // Inspector in the right column, History in the bottom row's right part.
  const float right_x = vp->WorkPos.x + vp->WorkSize.x * f.left + (vp->WorkSize.x * (1.0f - f.left)) * (1.0f - f.right);
  EXPECT_NEAR(inspector->DockNode->Pos.x, right_x, 2.0f);
  EXPECT_NEAR(inspector->DockNode->Pos.y, vp->WorkPos.y, 1.0f);
  EXPECT_GT(history->DockNode->Pos.y, vp->WorkPos.y + vp->WorkSize.y * (1.0f - f.bottom) - 2.0f);
  // The other three: Tools on the left, the Catalogue under the Inspector, Validation left of
  // History in the bottom row.
  ImGuiWindow* tools = ImGui::FindWindowByName("###tools");
  ImGuiWindow* catalogue = ImGui::FindWindowByName("###catalogue");
  ImGuiWindow* validation = ImGui::FindWindowByName("###validation");
  ASSERT_TRUE(tools != nullptr && catalogue != nullptr && validation != nullptr);
  ASSERT_TRUE(tools->DockNode != nullptr && catalogue->DockNode != nullptr && validation->DockNode != nullptr);
  const float centre_x = vp->WorkPos.x + vp->WorkSize.x * f.left;
  const float centre_w = vp->WorkSize.x * (1.0f - f.left) * (1.0f - f.right);
  const float bottom_y = vp->WorkPos.y + vp->WorkSize.y * (1.0f - f.bottom);
  EXPECT_NEAR(tools->DockNode->Pos.x, vp->WorkPos.x, 1.0f);
  EXPECT_NEAR(tools->DockNode->Pos.y, vp->WorkPos.y, 1.0f);
  EXPECT_NEAR(tools->DockNode->Size.x, vp->WorkSize.x * f.left, 3.0f);
  EXPECT_NEAR(tools->DockNode->Size.y, vp->WorkSize.y, 1.0f);
  EXPECT_NEAR(catalogue->DockNode->Pos.x, right_x, 2.0f);
  EXPECT_NEAR(catalogue->DockNode->Pos.y, vp->WorkPos.y + vp->WorkSize.y * 0.55f, 3.0f);
  EXPECT_NEAR(validation->DockNode->Pos.x, centre_x, 3.0f);
  EXPECT_NEAR(validation->DockNode->Pos.y, bottom_y, 3.0f);
  EXPECT_NEAR(history->DockNode->Pos.x, centre_x + centre_w * 0.6f, 3.0f);
  // A plain redraw keeps the layout (and with it what the user arranged); a work area two
  // points smaller or another UI scale builds it again in the next frame.
  const auto builds = [] {
    const std::vector<std::string> lines = log::recent_lines();
    return std::count_if(lines.begin(), lines.end(),
                         [](const std::string& l) { return l.find("dock layout built") != std::string::npos; });
  };
  const auto built = builds();
  gui.frame(*shell);
  ImGui::GetIO().DisplaySize = ImVec2(1279.0f, 800.0f);
  gui.frame(*shell);
  EXPECT_EQ(builds(), built);
  ImGui::GetIO().DisplaySize = ImVec2(1278.0f, 800.0f);
  gui.frame(*shell);
  EXPECT_EQ(builds(), built + 1);
  shell->set_ui_scale(150);
  gui.frame(*shell);
  EXPECT_EQ(builds(), built + 2);
  gui.frame(*shell);
  EXPECT_EQ(builds(), built + 2);
}

TEST_F(ShellTest, UnsavedChangesDialogSaveAndDiscard) {
  Gui gui;
  const auto shell = make_shell();
  shell->new_blank(1);
  ASSERT_TRUE(shell->run_panel_command(editor::SetMapName{"X"}, "rename"));
  const editor::Document* first = shell->document();
  // Discard runs the parked New.
  shell->request(Action::new_blank);
  ASSERT_TRUE(gui.click(*shell, "Discard"));
  EXPECT_FALSE(shell->pending());
  EXPECT_NE(shell->document(), first);
  EXPECT_FALSE(shell->document()->dirty());
  // Save on a new map ends in Save as and drops the parked Open.
  ASSERT_TRUE(shell->run_panel_command(editor::SetMapName{"Y"}, "rename"));
  shell->request(Action::open);
  ASSERT_TRUE(gui.click(*shell, "Save"));
  EXPECT_FALSE(shell->pending());
  gui.frame(*shell);
  EXPECT_TRUE(popup_open("###saveas"));
  EXPECT_FALSE(popup_open("###open"));
  EXPECT_FALSE(shell->open_dialog_requested());
  // The dialog's field chooses the folder, and says so: the map keeps the name it has.
  gui.frame(*shell);
  EXPECT_TRUE(testkit::shows("Folder name"));
  EXPECT_FALSE(testkit::shows("Map name"));
}

TEST_F(ShellTest, KnownMapsAreGroupedByEditionInTheirOrder) {
  const std::vector<KnownMap> maps = {
      {"ONE", "a/1", "de-cd"}, {"TWO", "b/2", "fr-cd"}, {"THREE", "a/3", "de-cd"}, {"FOUR", "c/4", "mine"}};
  std::vector<std::string> names;
  for (const KnownMap* m : grouped_maps(maps)) names.push_back(m->name);
  EXPECT_EQ(names, (std::vector<std::string>{"ONE", "THREE", "TWO", "FOUR"}));
  EXPECT_TRUE(grouped_maps({}).empty());
}

// The Save-as dialog proposes the map's name and saves below the user root into the folder made
// of it: lower case, one hyphen for each run of other characters.
TEST_F(ShellTest, SaveAsDialogSavesIntoTheFolderNamedAfterTheMap) {
  Gui gui;
  testing::TempDir dir;
  EditorConfig config;
  config.user_root = dir.path();
  const auto shell = make_shell(nullptr, config);
  shell->new_blank(1);
  ASSERT_TRUE(shell->run_panel_command(editor::SetMapName{"MY MAP  2"}, "rename"));
  shell->request(Action::save_as);
  const fs::path target = dir / "editor" / "maps" / "my-map-2";
  gui.frame(*shell);
  gui.frame(*shell);
  EXPECT_TRUE(testkit::shows("Target folder: " + target.string()));
  ASSERT_TRUE(gui.click(*shell, "OK"));
  EXPECT_TRUE(fs::exists(target / "AV.DAT"));
  EXPECT_EQ(shell->folder(), target);
  EXPECT_FALSE(shell->document()->dirty());
}

// Opening a map whose autosave lies under the folder name of earlier releases (Ü on the code of h
// gave "mhnchen") says so, and the Open dialog offers that autosave first.
TEST_F(ShellTest, OpenOffersTheAutosaveOfTheMapAlsoUnderItsEarlierFolderName) {
  Gui gui;
  testing::TempDir dir;
  EditorConfig config;
  config.user_root = dir.path();
  const auto shell = make_shell(nullptr, config);
  shell->new_blank(1);
  ASSERT_TRUE(shell->run_panel_command(editor::SetMapName{"M\u00FCnchen"}, "rename"));
  const fs::path target = shell->default_save_folder();
  EXPECT_EQ(target, dir / "editor" / "maps" / "muenchen");
  ASSERT_TRUE(shell->save_as(target)) << shell->status();
  const fs::path earlier = dir / "editor" / "autosave" / "mhnchen";
  fs::create_directories(earlier.parent_path());
  fs::copy(target, earlier);

  const auto again = make_shell(nullptr, config);
  ASSERT_TRUE(again->open(target)) << again->status();
  EXPECT_EQ(again->status(), "Opened: M\u00DCNCHEN - Autosave of this map: mhnchen");
  EXPECT_EQ(again->offered_autosave(), earlier);
  again->request(Action::open);
  ASSERT_TRUE(gui.click(*again, "Autosave of this map: M\u00DCNCHEN"));
  EXPECT_EQ(again->folder(), earlier);
  EXPECT_EQ(again->offered_autosave(), std::nullopt) << "the open map is that autosave";
}

// An autosave opened from the Open dialog is the map its record names: Save writes the recovered
// state into the map's folder and the status line names that folder; the autosave is then older
// than the map's last save and no longer offered.
TEST_F(ShellTest, SaveOfAnOpenedAutosaveWritesIntoTheMapsFolder) {
  Gui gui;
  testing::TempDir dir;
  EditorConfig config;
  config.user_root = dir.path();
  const fs::path map = editor::editor_dirs(dir.path()).maps / "erste-karte";
  const auto first = make_shell(nullptr, config);
  first->new_blank(1);
  ASSERT_TRUE(first->save_as(map)) << first->status();
  ASSERT_TRUE(first->run_panel_command(editor::SetHeight{3, 4, 15}, "height"));
  ASSERT_TRUE(first->autosave_now());
  const std::string recovered = first->document()->state_hash();

  const auto again = make_shell(nullptr, config);
  ASSERT_TRUE(again->open(map)) << again->status();
  ASSERT_TRUE(again->offered_autosave());
  again->request(Action::open);
  ASSERT_TRUE(gui.click(*again, "Autosave of this map: NEW MAP"));
  EXPECT_EQ(again->folder(), map);
  EXPECT_FALSE(again->read_only());
  EXPECT_TRUE(again->document()->dirty()) << "the recovered steps are not in the map's folder yet";
  EXPECT_EQ(again->offered_autosave(), std::nullopt) << "the open map is that autosave";
  ASSERT_TRUE(again->save()) << again->status();
  EXPECT_EQ(again->status(), "Saved: " + map.string());
  EXPECT_FALSE(again->document()->dirty());
  save::IoReport report;
  EXPECT_EQ(editor::Document::open(map, testkit::tables(), report)->state_hash(), recovered);

  const auto later = make_shell(nullptr, config);
  ASSERT_TRUE(later->open(map)) << later->status();
  EXPECT_EQ(later->offered_autosave(), std::nullopt) << "the map was saved after its autosave";
}

// A new map's autosave opened is that new map: it has no folder, so Save asks as Save as does, and
// the autosave follows the map into the folder it is saved into.
TEST_F(ShellTest, SaveOfAnOpenedAutosaveOfANewMapAsksForAFolder) {
  Gui gui;
  testing::TempDir dir;
  EditorConfig config;
  config.user_root = dir.path();
  const auto first = make_shell(nullptr, config);
  first->new_blank(1);
  ASSERT_TRUE(first->run_panel_command(editor::SetHeight{3, 4, 15}, "height"));
  const std::optional<fs::path> autosave = first->autosave_now();
  ASSERT_TRUE(autosave);

  const auto again = make_shell(nullptr, config);
  ASSERT_TRUE(again->open(*autosave)) << again->status();
  EXPECT_TRUE(again->folder().empty());
  EXPECT_TRUE(again->document()->dirty()) << "the new map was never saved";
  EXPECT_FALSE(again->save());
  for (int i = 0; i < 3; ++i) gui.frame(*again);
  EXPECT_TRUE(popup_open("###saveas"));
  const fs::path map = editor::editor_dirs(dir.path()).maps / "neu";
  ASSERT_TRUE(again->save_as(map)) << again->status();
  ASSERT_TRUE(again->run_panel_command(editor::SetHeight{3, 4, 16}, "height"));
  EXPECT_EQ(again->autosave_now(), autosave);
  const auto later = make_shell(nullptr, config);
  ASSERT_TRUE(later->open(map)) << later->status();
  EXPECT_EQ(later->offered_autosave(), autosave) << "the autosave continued from the map's save";
}

// Enter in the Save-as dialog's name field saves as OK does, whether Save (of a new map) or Save
// as opened the dialog.
TEST_F(ShellTest, EnterInTheSaveAsFieldSaves) {
  const struct {
    Action action;
    bool saved_before;
    const char* folder;
  } cases[] = {{Action::save, false, "new-mapx"}, {Action::save_as, true, "new-mapx"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.action));
    Gui gui;
    testing::TempDir dir;
    EditorConfig config;
    config.user_root = dir.path();
    const auto shell = make_shell(nullptr, config);
    shell->new_blank(1);
    const fs::path maps = editor::editor_dirs(dir.path()).maps;
    if (c.saved_before) {
      ASSERT_TRUE(shell->save_as(maps / "first"));
    }
    ASSERT_TRUE(shell->run_panel_command(editor::SetHeight{3, 4, 15}, "height"));
    shell->request(c.action);
    for (int i = 0; i < 3; ++i) gui.frame(*shell);
    ASSERT_TRUE(popup_open("###saveas"));
    const std::vector<ImRect> label = testkit::text_boxes("Folder name");
    ASSERT_FALSE(label.empty());
    // The field stands left of its label; a click there puts the text cursor after the name.
    ImGuiIO& io = ImGui::GetIO();
    io.AddMousePosEvent(label.back().Min.x - 20.0f, label.back().GetCenter().y);
    gui.frame(*shell);
    io.AddMouseButtonEvent(ImGuiMouseButton_Left, true);
    gui.frame(*shell);
    io.AddMouseButtonEvent(ImGuiMouseButton_Left, false);
    gui.frame(*shell);
    ASSERT_TRUE(io.WantTextInput);
    io.AddInputCharacter('x');
    gui.frame(*shell);
    io.AddKeyEvent(ImGuiKey_Enter, true);
    gui.frame(*shell);
    io.AddKeyEvent(ImGuiKey_Enter, false);
    gui.frame(*shell);
    gui.frame(*shell);
    EXPECT_FALSE(popup_open("###saveas"));
    EXPECT_EQ(shell->folder(), maps / c.folder) << shell->status();
    EXPECT_TRUE(fs::exists(maps / c.folder / "AV.DAT"));
    EXPECT_FALSE(shell->document()->dirty());
  }
}

// The Save-as dialog opens with the keyboard in its name field: Enter at once saves under the name
// it proposes, whether Save (of a new map) or Save as opened it.
TEST_F(ShellTest, SaveAsDialogOpensWithTheKeyboardInItsField) {
  for (const Action action : {Action::save, Action::save_as}) {
    SCOPED_TRACE(static_cast<int>(action));
    Gui gui;
    testing::TempDir dir;
    EditorConfig config;
    config.user_root = dir.path();
    const auto shell = make_shell(nullptr, config);
    shell->new_blank(1);
    ASSERT_TRUE(shell->run_panel_command(editor::SetMapName{"TESTKARTE"}, "rename"));
    shell->request(action);
    for (int i = 0; i < 3; ++i) gui.frame(*shell);
    ASSERT_TRUE(popup_open("###saveas"));
    ImGuiIO& io = ImGui::GetIO();
    EXPECT_TRUE(io.WantTextInput);
    io.AddKeyEvent(ImGuiKey_Enter, true);
    gui.frame(*shell);
    io.AddKeyEvent(ImGuiKey_Enter, false);
    gui.frame(*shell);
    EXPECT_FALSE(popup_open("###saveas"));
    const fs::path target = editor::editor_dirs(dir.path()).maps / "testkarte";
    EXPECT_EQ(shell->folder(), target) << shell->status();
    EXPECT_TRUE(fs::exists(target / "AV.DAT"));
    EXPECT_FALSE(shell->document()->dirty());
  }
}

// The Save-as field takes a folder name of at most 63 bytes: typed past that, the name is cut
// there, and the folder is made from the name so cut.
TEST_F(ShellTest, SaveAsFieldTakesAtMost63Bytes) {
  Gui gui;
  testing::TempDir dir;
  EditorConfig config;
  config.user_root = dir.path();
  const auto shell = make_shell(nullptr, config);
  shell->new_blank(1);
  ASSERT_TRUE(shell->run_panel_command(editor::SetMapName{"TESTKARTE"}, "rename"));
  shell->request(Action::save_as);
  for (int i = 0; i < 3; ++i) gui.frame(*shell);
  ASSERT_TRUE(popup_open("###saveas"));
  ImGuiIO& io = ImGui::GetIO();
  ASSERT_TRUE(io.WantTextInput);
  // The proposed name is chosen as a whole: 70 bytes typed take its place.
  for (int i = 0; i < 70; ++i) {
    io.AddInputCharacter(static_cast<unsigned>('a' + i % 26));
    gui.frame(*shell);
  }
  io.AddKeyEvent(ImGuiKey_Enter, true);
  gui.frame(*shell);
  io.AddKeyEvent(ImGuiKey_Enter, false);
  gui.frame(*shell);
  EXPECT_FALSE(popup_open("###saveas"));
  std::string typed;
  for (int i = 0; i < 63; ++i) typed.push_back(static_cast<char>('a' + i % 26));
  const fs::path target = editor::editor_dirs(dir.path()).maps / typed;
  EXPECT_EQ(shell->folder(), target) << shell->status();
  EXPECT_TRUE(fs::exists(target / "AV.DAT"));
}

// A new map's autosave follows it into its first save: the map's next autosave goes into the same
// autosave folder, and none is left behind.
TEST_F(ShellTest, NewMapsAutosaveFollowsItIntoItsFirstSave) {
  testing::TempDir dir;
  EditorConfig config;
  config.user_root = dir.path();
  const auto shell = make_shell(nullptr, config);
  shell->new_blank(1);
  ASSERT_TRUE(shell->run_panel_command(editor::SetMapName{"TESTKARTE"}, "rename"));
  ASSERT_TRUE(shell->run_panel_command(editor::SetHeight{3, 4, 15}, "height"));
  const std::optional<fs::path> first = shell->autosave_now();
  const fs::path autosaves = editor::editor_dirs(dir.path()).autosave;
  ASSERT_EQ(first, autosaves / "testkarte");
  ASSERT_TRUE(shell->save_as(shell->default_save_folder())) << shell->status();
  ASSERT_TRUE(shell->run_panel_command(editor::SetHeight{3, 4, 16}, "height"));
  EXPECT_EQ(shell->autosave_now(), first);
  EXPECT_EQ(std::distance(fs::directory_iterator(autosaves), fs::directory_iterator()), 1);
}

// An autosave belongs to the map it was taken from. It is offered (and the Open dialog lists it
// first) for the same map folder while that map was not saved after it, or for the same blank
// map; a map of the same name in another folder, a second blank map of the name and a saved map
// named like a blank one are offered none, and their own autosaves go beside it.
TEST_F(ShellTest, AutosaveIsOfferedOnlyForTheMapItWasTakenFrom) {
  struct Outcome {
    std::optional<fs::path> offered;   // what the shell under test offers
    std::optional<fs::path> expected;  // what it should offer
  };
  const struct {
    const char* what;
    std::function<Outcome(const EditorConfig& config, const fs::path& maps)> run;
  } cases[] = {
      {"same folder, autosave newer than the last save",
       [](const EditorConfig& config, const fs::path& maps) {
         const auto first = make_shell(nullptr, config);
         first->new_blank(1);
         EXPECT_TRUE(first->save_as(maps / "huegel-strasse"));
         EXPECT_TRUE(first->run_panel_command(editor::SetHeight{3, 4, 15}, "height"));
         const std::optional<fs::path> autosave = first->autosave_now();
         const auto again = make_shell(nullptr, config);
         EXPECT_TRUE(again->open(maps / "huegel-strasse"));
         EXPECT_NE(again->status().find("Autosave of this map"), std::string::npos) << again->status();
         return Outcome{again->offered_autosave(), autosave};
       }},
      {"same folder, saved after the autosave",
       [](const EditorConfig& config, const fs::path& maps) {
         const auto first = make_shell(nullptr, config);
         first->new_blank(1);
         EXPECT_TRUE(first->save_as(maps / "huegel-strasse"));
         EXPECT_TRUE(first->run_panel_command(editor::SetHeight{3, 4, 15}, "height"));
         EXPECT_TRUE(first->autosave_now());
         EXPECT_TRUE(first->run_panel_command(editor::SetHeight{3, 4, 16}, "height"));
         EXPECT_TRUE(first->save());
         EXPECT_EQ(first->offered_autosave(), std::nullopt) << "the open map was saved after it";
         const auto again = make_shell(nullptr, config);
         EXPECT_TRUE(again->open(maps / "huegel-strasse"));
         EXPECT_EQ(again->status().find("Autosave"), std::string::npos) << again->status();
         return Outcome{again->offered_autosave(), std::nullopt};
       }},
      {"another folder, the same name",
       [](const EditorConfig& config, const fs::path& maps) {
         const auto first = make_shell(nullptr, config);
         first->new_blank(1);
         EXPECT_TRUE(first->save_as(maps / "tal"));
         first->new_blank(1);
         EXPECT_TRUE(first->save_as(maps / "berg"));
         EXPECT_TRUE(first->run_panel_command(editor::SetHeight{3, 4, 15}, "height"));
         const std::optional<fs::path> berg = first->autosave_now();
         const auto again = make_shell(nullptr, config);
         EXPECT_TRUE(again->open(maps / "tal"));
         const std::optional<fs::path> offered = again->offered_autosave();
         EXPECT_TRUE(again->run_panel_command(editor::SetHeight{3, 4, 16}, "height"));
         EXPECT_NE(again->autosave_now(), berg) << "the other map's autosave stays";
         return Outcome{offered, std::nullopt};
       }},
      {"two blank maps of one name",
       [](const EditorConfig& config, const fs::path&) {
         const auto shell = make_shell(nullptr, config);
         shell->new_blank(1);
         EXPECT_TRUE(shell->run_panel_command(editor::SetHeight{3, 4, 15}, "height"));
         const std::optional<fs::path> first = shell->autosave_now();
         EXPECT_EQ(shell->offered_autosave(), first) << "the blank map's own autosave";
         const std::string first_state = shell->document()->state_hash();
         shell->new_blank(1);
         const std::optional<fs::path> offered = shell->offered_autosave();
         EXPECT_TRUE(shell->run_panel_command(editor::SetHeight{3, 4, 16}, "height"));
         const std::optional<fs::path> second = shell->autosave_now();
         EXPECT_TRUE(first && second && *first != *second) << "each blank map has its own autosave";
         save::IoReport report;
         if (first) {
           EXPECT_EQ(editor::Document::open(*first, testkit::tables(), report)->state_hash(), first_state);
         }
         return Outcome{offered, std::nullopt};
       }},
      {"a saved map and a blank map of its name",
       [](const EditorConfig& config, const fs::path& maps) {
         const auto first = make_shell(nullptr, config);
         first->new_blank(1);
         EXPECT_TRUE(first->save_as(maps / "huegel-strasse"));
         first->new_blank(1);
         EXPECT_TRUE(first->run_panel_command(editor::SetHeight{3, 4, 15}, "height"));
         EXPECT_TRUE(first->autosave_now());
         const auto again = make_shell(nullptr, config);
         EXPECT_TRUE(again->open(maps / "huegel-strasse"));
         EXPECT_EQ(again->status().find("Autosave"), std::string::npos) << again->status();
         return Outcome{again->offered_autosave(), std::nullopt};
       }},
      {"a blank map and a saved map of its name",
       [](const EditorConfig& config, const fs::path& maps) {
         const auto first = make_shell(nullptr, config);
         first->new_blank(1);
         EXPECT_TRUE(first->save_as(maps / "huegel-strasse"));
         EXPECT_TRUE(first->run_panel_command(editor::SetHeight{3, 4, 15}, "height"));
         EXPECT_TRUE(first->autosave_now());
         const auto again = make_shell(nullptr, config);
         again->new_blank(1);
         return Outcome{again->offered_autosave(), std::nullopt};
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TempDir dir;
    EditorConfig config;
    config.user_root = dir.path();
    const Outcome outcome = c.run(config, editor::editor_dirs(dir.path()).maps);
    EXPECT_EQ(outcome.offered, outcome.expected);
  }
}

// A map saved into the folder its name proposes opens again when that name begins with "sav":
// the folder is a map by its marker or, without the marker, by the editor's sidecar.
TEST_F(ShellTest, MapSavedIntoAFolderNamedLikeASaveOpensAgain) {
  testing::TempDir dir;
  EditorConfig config;
  config.user_root = dir.path();
  for (const auto& [name, folder, marker] : std::vector<std::tuple<std::string, std::string, bool>>{
           {"SAVANNE", "savanne", true}, {"SAVOY", "savoy", false}}) {
    const auto shell = make_shell(nullptr, config);
    shell->new_blank(1);
    ASSERT_TRUE(shell->run_panel_command(editor::SetMapName{name}, "rename"));
    const fs::path target = shell->default_save_folder();
    EXPECT_EQ(target, dir / "editor" / "maps" / folder);
    ASSERT_TRUE(shell->save_as(target)) << shell->status();
    if (!marker) {
      ASSERT_TRUE(fs::remove(target / "MAP"));
    }

    const auto again = make_shell(nullptr, config);
    ASSERT_TRUE(again->open(target)) << again->status();
    EXPECT_FALSE(again->document()->is_save()) << name;
    EXPECT_FALSE(again->read_only()) << name;
    EXPECT_EQ(again->document()->display_name(), name);
  }
}

// Runs `body` on another thread and waits up to 20 s for it. When the time is up, the FIFO is
// opened for writing and closed again, so that a reader waiting on it wakes up, and false is
// returned.
bool finishes(const std::function<void()>& body, const fs::path& fifo) {
  std::future<void> done = std::async(std::launch::async, body);
  if (done.wait_for(std::chrono::seconds(20)) == std::future_status::ready) return true;
  const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
  if (fd >= 0) ::close(fd);
  done.wait();
  return false;
}

// A sidecar that is no regular file of its own is never waited on nor read: opening the folder
// and saving into it treat it as a map the editor did not write.
TEST_F(ShellTest, SidecarThatIsAFifoOrALinkIsNeitherWaitedOnNorRead) {
  testing::TempDir dir;
  const std::vector<std::pair<std::string, std::function<void(const fs::path&)>>> kinds = {
      {"fifo", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
      {"zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }},
  };
  for (const auto& [name, make] : kinds) {
    const fs::path folder = original_folder(dir / name);
    const fs::path sidecar = folder / "VELKOR.JSON";
    make(sidecar);
    const auto shell = make_shell();
    bool opened = false;
    ASSERT_TRUE(finishes([&] { opened = shell->open(folder); }, sidecar)) << name << ": open waits";
    EXPECT_TRUE(opened) << name << ": " << shell->status();
    EXPECT_TRUE(shell->read_only()) << name;

    const auto other = make_shell();
    other->new_blank(1);
    bool saved = true;
    ASSERT_TRUE(finishes([&] { saved = other->save_as(folder); }, sidecar)) << name << ": save as waits";
    EXPECT_FALSE(saved) << name;
    EXPECT_EQ(other->status(), tr(Str::status_target_exists, Lang::en)) << name;
  }
}

// The Open dialog lists the map folders of the editor's maps folder, which may itself be a link
// to a folder elsewhere (the player moved it), and a link among them to a map kept elsewhere; a
// linked map opens and saves where the link leads, the link staying. A link to nothing is no map.
TEST_F(ShellTest, OpenDialogListsTheEditorsMapsWithLinkedOnesThatSaveWhereTheyLead) {
  testing::TempDir dir;
  const fs::path elsewhere = dir / "elsewhere";
  original_folder(elsewhere / "real");
  const fs::path outside = dir / "outside";
  {
    const auto writer = make_shell();
    writer->new_blank(1);
    ASSERT_TRUE(writer->run_panel_command(editor::SetMapName{"AUSSEN"}, "rename"));
    ASSERT_TRUE(writer->save_as(outside)) << writer->status();
  }
  fs::create_directory_symlink(outside, elsewhere / "linked");
  fs::create_directory_symlink(dir / "nowhere", elsewhere / "dangling");
  fs::create_directories(dir / "user" / "editor");
  const fs::path maps = dir / "user" / "editor" / "maps";
  fs::create_directory_symlink(elsewhere, maps);
  EditorConfig config;
  config.user_root = dir / "user";
  const auto shell = make_shell(nullptr, config);
  Gui gui;
  for (const std::string name : {"real", "linked"}) {
    SCOPED_TRACE(name);
    shell->request(Action::open);
    for (int i = 0; i < 3; ++i) gui.frame(*shell);
    ASSERT_TRUE(popup_open("###open"));
    EXPECT_TRUE(testkit::shows((maps / "real").string()));
    EXPECT_TRUE(testkit::shows((maps / "linked").string()));
    EXPECT_FALSE(testkit::shows("dangling"));
    ASSERT_TRUE(gui.click(*shell, (maps / name).string()));
    gui.frame(*shell);
    ASSERT_NE(shell->document(), nullptr) << shell->status();
    EXPECT_EQ(shell->folder(), maps / name);
  }
  EXPECT_FALSE(shell->read_only());
  ASSERT_TRUE(shell->run_panel_command(editor::SetMapName{"LINKED"}, "rename"));
  ASSERT_TRUE(shell->save()) << shell->status();
  EXPECT_TRUE(fs::is_symlink(elsewhere / "linked"));
  const auto again = make_shell();
  ASSERT_TRUE(again->open(outside)) << again->status();
  EXPECT_EQ(again->document()->display_name(), "LINKED");
}

// The Open dialog shows each folder of the editor's maps by its full path, and the name of the map
// in it as the row's tooltip (a folder without a readable map: its folder name); a known map of
// the game shows its name, with its folder as the tooltip.
TEST_F(ShellTest, OpenDialogShowsTheEditorsMapsByTheirFullPath) {
  testing::TempDir dir;
  const fs::path maps = dir / "user" / "editor" / "maps";
  save::IoReport report;
  testkit::blank_set("BERGSTADT").write(maps / "berg", save::WriteKind::map_folder, report);
  fs::create_directories(maps / "leer");
  EditorResources res = resources();
  res.maps = {KnownMap{"TALSTADT", dir / "game" / "MAP01", ""}};
  EditorConfig config;
  config.user_root = dir / "user";
  config.lang = Lang::de;
  const auto shell = std::make_unique<EditorShell>(res, config);
  Gui gui;
  shell->request(Action::open);
  for (int i = 0; i < 3; ++i) gui.frame(*shell);
  ASSERT_TRUE(popup_open("###open"));
  EXPECT_FALSE(testkit::shows("BERGSTADT")) << "the map's name is no part of its row";
  // A known map's row shows its folder on hover (one more place where the text is drawn); the
  // editor's own maps show their path and nothing more.
  struct Row {
    std::string shown;
    std::string tooltip;
    std::size_t more;
  };
  const Row rows[] = {{(maps / "berg").string(), "BERGSTADT", 0},
                      {"TALSTADT", (dir / "game" / "MAP01").string(), 1}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.shown);
    const std::size_t before = testkit::text_boxes(row.tooltip).size();
    ASSERT_TRUE(gui.hover(*shell, row.shown));
    EXPECT_EQ(testkit::text_boxes(row.tooltip).size(), before + row.more);
    ImGui::GetIO().AddMousePosEvent(2.0f, 790.0f);
    gui.frame(*shell);
  }
  ASSERT_TRUE(gui.click(*shell, (maps / "berg").string()));
  ASSERT_NE(shell->document(), nullptr) << shell->status();
  EXPECT_EQ(shell->folder(), maps / "berg");
}

#if defined(__x86_64__)
// The Open dialog reads the editor's maps folder, the names in the maps and the offered autosave
// when it opens, and its frames after that touch no file: a slow or network disk stops the
// editor's picture at most once, not in every frame the dialog stands.
TEST_F(ShellTest, OpenDialogFramesTouchNoFile) {
  testing::TempDir dir;
  const fs::path maps = dir / "user" / "editor" / "maps";
  save::IoReport report;
  testkit::blank_set("BERGSTADT").write(maps / "berg", save::WriteKind::map_folder, report);
  testkit::blank_set("TALSTADT").write(maps / "tal", save::WriteKind::map_folder, report);
  EditorConfig config;
  config.user_root = dir / "user";
  const auto shell = make_shell(nullptr, config);
  Gui gui;
  shell->request(Action::open);
  for (int i = 0; i < 3; ++i) gui.frame(*shell);
  ASSERT_TRUE(popup_open("###open"));
  testing::FileCallTrap::calls = 0;
  std::string failure;
  std::thread frames([&] {
    try {
      testing::FileCallTrap::set_here();
    } catch (const std::exception& e) {
      failure = e.what();
      return;
    }
    for (int i = 0; i < 5; ++i) gui.frame(*shell);
  });
  frames.join();
  ASSERT_TRUE(failure.empty()) << failure;
  EXPECT_EQ(testing::FileCallTrap::calls.load(), 0u) << "system calls" << testing::FileCallTrap::seen();
  for (const char* folder : {"berg", "tal"}) EXPECT_TRUE(testkit::shows((maps / folder).string())) << folder;
  ASSERT_TRUE(gui.click(*shell, (maps / "tal").string()));
  EXPECT_EQ(shell->folder(), maps / "tal");
}
#endif

TEST_F(ShellTest, OpenDialogOkWithEmptyFieldKeepsThePopup) {
  Gui gui;
  const auto shell = make_shell();
  shell->request(Action::open);
  gui.frame(*shell);
  gui.frame(*shell);
  ASSERT_TRUE(popup_open("###open"));
  ASSERT_TRUE(gui.click(*shell, "OK"));
  gui.frame(*shell);
  EXPECT_TRUE(popup_open("###open"));
  EXPECT_EQ(shell->document(), nullptr);
}

// Holding the pointer on a History row shows the step's first command, in simple and in expert
// mode alike.
TEST_F(ShellTest, HistoryRowShowsItsFirstCommandOnHover) {
  for (const bool expert : {false, true}) {
    SCOPED_TRACE(expert ? "expert" : "simple");
    Gui gui;
    EditorConfig config;
    config.expert = expert;
    const auto shell = make_shell(nullptr, config);
    shell->new_blank(1);
    ASSERT_TRUE(shell->run_panel_command(editor::SetMapName{"A"}, "name A"));
    ASSERT_TRUE(shell->run_panel_command(editor::SetMapName{"B"}, "name B"));
    const auto& steps = shell->document()->history().steps();
    ASSERT_EQ(steps.size(), 2u);
    ASSERT_FALSE(steps[1].commands.empty());
    const std::string first = steps[1].commands.front();
    ASSERT_NE(first, steps[0].commands.front());
    // The tooltip is one more place where the text is drawn (the expert's status line shows the
    // last command too).
    gui.frame(*shell);
    const std::size_t before = testkit::text_boxes(first).size();
    ASSERT_TRUE(gui.hover(*shell, "2. name B (1)"));
    EXPECT_EQ(testkit::text_boxes(first).size(), before + 1);
    EXPECT_FALSE(testkit::shows(steps[0].commands.front())) << "only the hovered step's command";
  }
}

TEST_F(ShellTest, HistoryRowsWalkTheSteps) {
  Gui gui;
  const auto shell = make_shell();
  shell->new_blank(1);
  for (const char* name : {"A", "B", "C"})
    ASSERT_TRUE(shell->run_panel_command(editor::SetMapName{name}, std::string("name ") + name));
  ASSERT_TRUE(gui.click(*shell, "Start"));
  EXPECT_EQ(shell->document()->history().cursor(), 0u);
  ASSERT_TRUE(gui.click(*shell, "2. name B (1)"));
  EXPECT_EQ(shell->document()->history().cursor(), 2u);
  // Nothing moves while a stroke is open.
  shell->begin_stroke("held");
  EXPECT_FALSE(shell->undo());
  EXPECT_FALSE(shell->redo());
  shell->end_stroke();
  EXPECT_EQ(shell->document()->history().cursor(), 2u);
}

TEST_F(ShellTest, MiddleDragPansTwiceAtHalfSize) {
  Gui gui;
  const auto shell = make_shell();
  shell->new_blank(1);
  gui.frame(*shell);
  shell->request(Action::toggle_half_size);
  ImGuiIO& io = ImGui::GetIO();
  io.AddMousePosEvent(640.0f, 300.0f);
  gui.frame(*shell);
  io.AddMouseButtonEvent(ImGuiMouseButton_Middle, true);
  gui.frame(*shell);
  const render::Camera before = shell->view().camera();
  io.AddMousePosEvent(630.0f, 300.0f);
  gui.frame(*shell);
  const render::Camera after = shell->view().camera();
  EXPECT_EQ(after.pixel().x - before.pixel().x, 20);
}

// A map of the editor's in its own folder, changed since: the next Save writes into that folder.
std::unique_ptr<EditorShell> shell_with_changed_map(const fs::path& folder) {
  auto shell = make_shell();
  shell->new_blank(1);
  EXPECT_TRUE(shell->save_as(folder)) << shell->status();
  EXPECT_TRUE(shell->run_panel_command(editor::SetHeight{3, 4, 15}, "height"));
  EXPECT_TRUE(shell->document()->dirty());
  return shell;
}

// No line of the log names the folder more than once.
void expect_named_once(const testing::LogCapture& log, const fs::path& folder) {
  const std::string name = folder.string();
  for (const std::string& line : log.lines()) {
    const std::size_t first = line.find(name);
    if (first != std::string::npos) {
      EXPECT_EQ(line.find(name, first + name.size()), std::string::npos) << line;
    }
  }
}

// The editor's line of each try that finds the folder held (editor.io at debug level).
constexpr std::string_view kBusyTry = "is not written into";

TEST_F(ShellTest, SaveWaitsWithTheWindowRunningWhileAnotherProgramWritesIntoTheFolder) {
  testing::TempDir dir;
  const fs::path mine = dir / "mine";
  Gui gui;
  const auto shell = shell_with_changed_map(mine);
  const std::map<std::string, std::string> before = testing::tree(mine);
  editor::testkit::FolderHolder holder(mine);
  ASSERT_TRUE(holder.held());
  testing::LogCapture log;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(shell->save());
  // The save returned while the other program still holds the folder: it waits, and says so.
  EXPECT_TRUE(shell->save_pending());
  const std::string waiting = "Waiting: another program is writing into " + mine.string();
  EXPECT_EQ(shell->status(), waiting);
  EXPECT_EQ(log.count(kBusyTry), 1u);
  // A second Save while it waits starts nothing.
  EXPECT_FALSE(shell->save());
  EXPECT_EQ(log.count(kBusyTry), 1u);
  // The window draws its frames meanwhile, and they try the save again now and then.
  int frames = 0;
  while (log.count(kBusyTry) < 3 && shell->save_pending()) {
    gui.frame(*shell);
    ++frames;
  }
  ASSERT_TRUE(shell->save_pending()) << shell->status();
  EXPECT_GT(frames, 2);
  EXPECT_EQ(shell->status(), waiting);
  EXPECT_TRUE(shell->document()->dirty());
  EXPECT_EQ(testing::tree(mine), before);
  EXPECT_EQ(shell->failed_saves(), 0u);

  holder.release();
  while (shell->save_pending() && std::chrono::steady_clock::now() - start < std::chrono::seconds(20))
    gui.frame(*shell);
  EXPECT_FALSE(shell->save_pending());
  EXPECT_EQ(shell->status(), "Saved: " + mine.string());
  EXPECT_FALSE(shell->document()->dirty());
  EXPECT_EQ(shell->failed_saves(), 0u);
  EXPECT_NE(testing::tree(mine), before);
  const auto again = make_shell();
  ASSERT_TRUE(again->open(mine));
  EXPECT_FALSE(again->document()->dirty());
  EXPECT_EQ(again->document()->state_hash(), shell->document()->state_hash());
}

TEST_F(ShellTest, SaveFailsWithTheRefusalWhenAnotherProgramHoldsTheFolderPastTheWait) {
  testing::TempDir dir;
  const fs::path mine = dir / "mine";
  Gui gui;
  const auto shell = shell_with_changed_map(mine);
  const std::map<std::string, std::string> before = testing::tree(mine);
  editor::testkit::FolderHolder holder(mine);
  ASSERT_TRUE(holder.held());
  // The tries are driven on a clock of the test's own: just before the wait is over the save still
  // waits, once it is over it fails.
  testing::LogCapture log;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(shell->save());
  shell->save_tick(start + EditorShell::kSaveWait - EditorShell::kSaveRetry);
  ASSERT_TRUE(shell->save_pending()) << "gave up before the wait was over: " << shell->status();
  EXPECT_EQ(shell->failed_saves(), 0u);
  shell->save_tick(start + 3 * EditorShell::kSaveWait);
  ASSERT_FALSE(shell->save_pending()) << "still waiting after the wait";
  // The folder is named once, in the status and in the log's one line of the failure.
  const std::string line = mine.string() + ": another program is writing into it; nothing was written";
  EXPECT_EQ(shell->status(), "Save failed: " + line);
  EXPECT_EQ(log.count("save failed: " + line), 1u);
  expect_named_once(log, mine);
  EXPECT_EQ(shell->failed_saves(), 1u);
  EXPECT_TRUE(shell->document()->dirty());
  EXPECT_EQ(testing::tree(mine), before);
}

TEST_F(ShellTest, SaveAsIntoAFolderHoldingAForeignMapInAnyCaseWritesNothing) {
  testing::TempDir dir;
  const auto shell = make_shell();
  shell->new_blank(1);
  struct Case {
    const char* name;
    const char* map_file;
    const char* sidecar;  // none: no sidecar
  } cases[] = {
      {"upper case", "AV.DAT", nullptr},
      {"lower case", "av.dat", nullptr},
      {"sidecar without the mark", "Av.Dat", "{\"format\": 1}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path target = dir / c.name;
    fs::create_directories(target);
    testing::write_file(target / c.map_file, std::vector<std::uint8_t>(16, 3));
    testing::write_file(target / "notes.txt", std::vector<std::uint8_t>{'n'});
    if (c.sidecar != nullptr) {
      const std::string_view text(c.sidecar);
      testing::write_file(target / "velkor.json", std::vector<std::uint8_t>(text.begin(), text.end()));
    }
    const std::map<std::string, std::string> before = testing::tree(target);
    const std::uint64_t failed = shell->failed_saves();
    EXPECT_FALSE(shell->save_as(target));
    EXPECT_EQ(shell->status(), "The folder exists and was not written by the editor.");
    EXPECT_EQ(shell->failed_saves(), failed + 1);
    EXPECT_FALSE(shell->save_pending());
    EXPECT_EQ(testing::tree(target), before);
    EXPECT_TRUE(shell->folder().empty());
  }
}

TEST_F(ShellTest, AutosaveSkipsARoundWhileAnotherProgramWritesIntoItsFolder) {
  testing::TempDir dir;
  EditorConfig config;
  config.user_root = dir.path();
  const auto shell = make_shell(nullptr, config);
  shell->new_blank(1);
  ASSERT_TRUE(shell->run_panel_command(editor::SetMapName{"AUTO"}, "rename"));
  const fs::path folder = dir / "editor" / "autosave" / "auto";
  auto now = std::chrono::steady_clock::now();
  shell->autosave_tick(now);
  now += std::chrono::seconds(181);
  shell->autosave_tick(now);
  ASSERT_TRUE(fs::exists(folder / "AV.DAT"));
  ASSERT_TRUE(shell->run_panel_command(editor::SetHeight{3, 4, 15}, "height"));
  const std::map<std::string, std::string> before = testing::tree(folder);
  const std::string status = shell->status();
  {
    editor::testkit::FolderHolder holder(folder);
    ASSERT_TRUE(holder.held());
    testing::LogCapture log;
    now += std::chrono::seconds(181);
    shell->autosave_tick(now);
    EXPECT_EQ(log.count("the autosave of 'AUTO' tries again at its next time"), 1u);
    EXPECT_EQ(log.count("autosave to "), 0u) << "no failure is logged";
    EXPECT_EQ(testing::tree(folder), before);
    EXPECT_EQ(shell->status(), status);
    EXPECT_EQ(shell->failed_saves(), 0u);
  }
  // Not before its next time, then as usual.
  shell->autosave_tick(now + std::chrono::seconds(1));
  EXPECT_EQ(testing::tree(folder), before);
  shell->autosave_tick(now + std::chrono::seconds(181));
  EXPECT_NE(testing::tree(folder), before);
  EXPECT_EQ(shell->status(), status);
}

// An Open of a folder that another program is writing into never holds the window's frame: the
// status says that it waits, the frames try again on the test's own clock, and the map opens once
// the folder is free; held past the wait, the open fails with the refusal, the folder named once.
TEST_F(ShellTest, OpenWaitsWithTheWindowRunningWhileAnotherProgramWritesIntoTheFolder) {
  testing::TempDir dir;
  const fs::path mine = dir / "mine";
  Gui gui;
  const auto saved = shell_with_changed_map(mine);
  ASSERT_TRUE(saved->save()) << saved->status();
  auto time = std::chrono::steady_clock::now();
  EditorConfig config;
  config.clock = [&time] { return time; };
  const auto shell = make_shell(nullptr, config);
  shell->new_blank(2);
  const editor::Document* blank = shell->document();
  const std::string waiting = "Waiting: another program is writing into " + mine.string();
  {
    editor::testkit::FolderHolder holder(mine);
    ASSERT_TRUE(holder.held());
    testing::LogCapture log;
    EXPECT_FALSE(shell->open(mine));
    EXPECT_TRUE(shell->open_pending());
    EXPECT_EQ(shell->status(), waiting);
    // A second Open while it waits starts nothing.
    EXPECT_FALSE(shell->open(mine));
    // Frames run and try again while the folder stays held; a frame that waited for the folder
    // would end the open (at its deadline) instead of leaving it waiting.
    for (int i = 0; i < 5; ++i) {
      time += EditorShell::kSaveRetry;
      gui.frame(*shell);
      ASSERT_TRUE(shell->open_pending()) << shell->status();
    }
    EXPECT_EQ(shell->status(), waiting);
    EXPECT_EQ(shell->document(), blank);
    EXPECT_EQ(log.count("the open waits for it"), 1u);
    holder.release();
    time += EditorShell::kSaveRetry;
    gui.frame(*shell);
    EXPECT_FALSE(shell->open_pending());
  }
  ASSERT_NE(shell->document(), blank);
  EXPECT_EQ(shell->folder(), mine);
  EXPECT_EQ(shell->document()->state_hash(), saved->document()->state_hash());
  EXPECT_EQ(shell->status().rfind("Opened", 0), 0u) << shell->status();

  shell->new_blank(2);
  blank = shell->document();
  editor::testkit::FolderHolder holder(mine);
  ASSERT_TRUE(holder.held());
  testing::LogCapture log;
  EXPECT_FALSE(shell->open(mine));
  time += EditorShell::kSaveWait - EditorShell::kSaveRetry;
  gui.frame(*shell);
  ASSERT_TRUE(shell->open_pending()) << "gave up before the wait was over: " << shell->status();
  time += 2 * EditorShell::kSaveRetry;
  gui.frame(*shell);
  ASSERT_FALSE(shell->open_pending()) << "still waiting after the wait";
  const std::string line = mine.string() + ": another program is writing into it; nothing was read";
  EXPECT_EQ(shell->status(), "Open failed: " + line);
  EXPECT_EQ(log.count("cannot open " + line), 1u);
  EXPECT_EQ(log.count("nothing was read"), 1u);
  expect_named_once(log, mine);
  EXPECT_EQ(shell->document(), blank);
}

// A waiting open or save that the program ends (a request to quit) fails with the line that the
// wait was ended and nothing was read or written.
TEST_F(ShellTest, EndedWaitsSayThatNothingWasReadOrWritten) {
  testing::TempDir dir;
  const fs::path mine = dir / "mine";
  const auto shell = shell_with_changed_map(mine);
  const std::map<std::string, std::string> before = testing::tree(mine);
  editor::testkit::FolderHolder holder(mine);
  ASSERT_TRUE(holder.held());
  testing::LogCapture log;
  EXPECT_FALSE(shell->save());
  ASSERT_TRUE(shell->save_pending());
  shell->end_waits();
  EXPECT_FALSE(shell->save_pending());
  const std::string line = mine.string() + ": another program is writing into it; the wait was ended, nothing was";
  EXPECT_EQ(shell->status(), "Save failed: " + line + " written");
  EXPECT_EQ(log.count("save failed: " + line + " written"), 1u);
  EXPECT_EQ(shell->failed_saves(), 1u);
  EXPECT_EQ(testing::tree(mine), before);

  const auto other = make_shell();
  EXPECT_FALSE(other->open(mine));
  ASSERT_TRUE(other->open_pending());
  other->end_waits();
  EXPECT_FALSE(other->open_pending());
  EXPECT_EQ(other->status(), "Open failed: " + line + " read");
  EXPECT_EQ(log.count("cannot open " + line + " read"), 1u);
  EXPECT_EQ(other->document(), nullptr);
}

// A write that stops after some of its files took their names says in the status what is on
// disk, in the writer's words, as the command line and the log do.
TEST_F(ShellTest, SaveThatStopsPartWaySaysWhatIsOnDisk) {
  testing::TempDir dir;
  const fs::path mine = dir / "mine";
  const auto shell = shell_with_changed_map(mine);
  static int places = 0;
  places = 0;
  files::detail::entries_hook = [](std::string_view step) { return step == "place" && ++places == 3 ? EIO : 0; };
  testing::LogCapture log;
  EXPECT_FALSE(shell->save());
  files::detail::entries_hook = nullptr;
  const std::string status = shell->status();
  EXPECT_EQ(status.rfind("Save failed: " + mine.string() + ": writing failed: ", 0), 0u) << status;
  const std::string on_disk = "; 2 of ";
  const std::string rest =
      " files of the new set took their names and the others wait under temporary names beside them; every reader "
      "reads the new set, and the next write into the folder by this user puts them in place";
  ASSERT_NE(status.find(on_disk), std::string::npos) << status;
  EXPECT_TRUE(status.ends_with(rest)) << status;
  // The log's line says the same of the disk.
  EXPECT_EQ(log.count(rest), 1u);
  EXPECT_EQ(shell->failed_saves(), 1u);
  EXPECT_TRUE(shell->document()->dirty());
}

// A folder marked append-only refuses every write: the status says what clears the mark, and the
// folder keeps what it held.
TEST_F(ShellTest, SaveIntoAnAppendOnlyFolderSaysWhatClearsIt) {
  testing::TempDir dir;
  const fs::path mine = dir / "mine";
  const auto shell = shell_with_changed_map(mine);
  const std::map<std::string, std::string> before = testing::tree(mine);
  const std::string quoted = testing::shell_quote(mine.string());
  if (testing::run("chattr +a " + quoted + " 2>&1").exit_code != 0) GTEST_SKIP() << "no chattr +a here (root on ext4)";
  EXPECT_FALSE(shell->save());
  const std::string status = shell->status();
  (void)testing::run("chattr -a " + quoted);
  EXPECT_EQ(status,
            "Save failed: " + mine.string() +
                ": writing failed: an immutable or append-only folder; no write can change it until that mark is "
                "taken away (chattr -i -a); nothing was changed");
  EXPECT_EQ(status.find("the next write finishes it"), std::string::npos);
  EXPECT_EQ(testing::tree(mine), before);
}

}  // namespace
}  // namespace vlk::editor_ui

// The hand-over to the map editor, with a recording editor entry.
#include "shell/editor_mode.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <vlk/editor_ui/preview_set.hpp>
#include <vlk/platform/platform.hpp>
#include <vlk/testing/support.hpp>

#include "game_folder.hpp"

namespace vlk::app {
namespace {

namespace fs = std::filesystem;

// What the fake editor was handed. The tests read it after run_editor_mode has returned, and they
// also call the callbacks in config then, so those must work without anything local to that call.
struct Recorded {
  int calls = 0;
  editor_ui::EditorResources resources;
  editor_ui::EditorConfig config;
  editor_ui::RunOptions run;
};

// Members are built in the order they are declared: dirs needs dir, and window comes after
// platform and is destroyed before it. The entry points back at this object, so a kit must stay in
// place while an entry made from it is in use.
struct EditorKit {
  testing::TempDir dir;
  UserDirs dirs = user_dirs_at(dir / "user", false);
  platform::Platform platform{platform::InitOptions{"velkor-test", true}};
  platform::Window window{platform::WindowOptions{"Velkor", {640, 480}, true, false, false, true, {}}};
  Recorded rec;

  EditorEntry entry(int result = 0, bool set_back = false) {
    return [this, result, set_back](platform::Window&, const editor_ui::EditorResources& r,
                                    const editor_ui::EditorConfig& c, const editor_ui::RunOptions& o) {
      ++rec.calls;
      rec.resources.maps = r.maps;
      rec.resources.preview = r.preview;
      rec.resources.palette = r.palette;
      rec.config = c;
      rec.run = o;
      // The flag pointer is null when the caller gave no flag, so it is tested before the write.
      if (set_back && o.closed_by_user != nullptr) *o.closed_by_user = true;
      return result;
    };
  }
  // The found flag is dropped, so a missing file is not reported here; tests that expect no file
  // check the path itself.
  Settings stored() const {
    bool found = false;
    return load_settings(dirs.config_file(), found);
  }
};

TEST(EditorMode, WithoutDataUsesThePreviewGraphics) {
  EditorKit kit;
  Options o;
  o.headless = true;
  o.user_dir = kit.dir / "user";
  o.frames = 7;
  const testing::LogCapture log;
  EXPECT_EQ(run_editor_mode(o, kit.dirs, kit.window, nullptr, Language::de, nullptr, kit.entry()), 0);
  EXPECT_EQ(log.count("editor without --data: built-in preview graphics"), 1u);
  EXPECT_TRUE(kit.rec.resources.preview);
  EXPECT_TRUE(kit.rec.resources.maps.empty());
  EXPECT_EQ(kit.rec.resources.palette, editor_ui::make_preview_set().palette);
  EXPECT_EQ(kit.rec.config.lang, editor_ui::Lang::de);
  EXPECT_FALSE(kit.rec.config.can_return_to_title);
  EXPECT_EQ(kit.rec.run.frames, 7u);
  EXPECT_EQ(kit.rec.run.closed_by_user, nullptr);
}

TEST(EditorMode, CommandLineScaleIsUsedAndChangesAreNotStored) {
  EditorKit kit;
  Options o;
  o.ui_scale = 150;
  ASSERT_EQ(run_editor_mode(o, kit.dirs, kit.window, nullptr, Language::en, nullptr, kit.entry()), 0);
  EXPECT_EQ(kit.rec.config.ui_scale, 150);
  // The new scale differs from the 150 of the command line, yet even this later change must leave
  // no settings file.
  kit.rec.config.on_ui_scale_changed(200);
  EXPECT_FALSE(fs::exists(kit.dirs.config_file()));
}

TEST(EditorMode, TwoChangesInARowBothLand) {
  EditorKit kit;
  Options o;
  ASSERT_EQ(run_editor_mode(o, kit.dirs, kit.window, nullptr, Language::en, nullptr, kit.entry()), 0);
  EXPECT_TRUE(kit.rec.config.autosave);
  EXPECT_EQ(kit.rec.config.user_root, kit.dirs.root);
  fs::create_directories(kit.dirs.root);
  // Each callback stores on its own. The second and third must keep what came before: a store made
  // from settings read at the start would put the scale back and lose 125.
  kit.rec.config.on_ui_scale_changed(125);
  kit.rec.config.on_expert_changed(true);
  kit.rec.config.on_dosbox_drive_c_changed(kit.dir / "c");
  const Settings s = kit.stored();
  EXPECT_EQ(s.editor_ui_scale, 125);
  EXPECT_TRUE(s.editor_expert);
  EXPECT_EQ(s.editor_dosbox_drive_c, log::path_str(kit.dir / "c"));
}

TEST(EditorMode, HeadlessWithoutUserDirStoresNothing) {
  EditorKit kit;
  Options o;
  o.headless = true;
  ASSERT_EQ(run_editor_mode(o, kit.dirs, kit.window, nullptr, Language::en, nullptr, kit.entry()), 0);
  EXPECT_TRUE(kit.rec.config.user_root.empty());
  EXPECT_FALSE(kit.rec.config.autosave);
  // With nowhere to store, the callbacks must still be callable and simply leave no file.
  kit.rec.config.on_ui_scale_changed(125);
  kit.rec.config.on_expert_changed(true);
  EXPECT_FALSE(fs::exists(kit.dirs.config_file()));
}

TEST(EditorMode, CommandLineModeWinsOverTheStoredOne) {
  EditorKit kit;
  fs::create_directories(kit.dirs.root);
  Settings s;
  s.editor_expert = false;
  ASSERT_TRUE(save_settings(kit.dirs.config_file(), s));
  Options o;
  o.editor_expert = true;
  ASSERT_EQ(run_editor_mode(o, kit.dirs, kit.window, nullptr, Language::en, nullptr, kit.entry()), 0);
  EXPECT_TRUE(kit.rec.config.expert);
  kit.rec.config.on_expert_changed(false);
  kit.rec.config.on_ui_scale_changed(130);
  // The stored mode was false from the start, so true here would mean that a store, such as the
  // one for scale 130, had written the command line's mode into the file.
  EXPECT_FALSE(kit.stored().editor_expert);
  EXPECT_EQ(kit.stored().editor_ui_scale, 130);
}

TEST(EditorMode, LoadedDataGivesMapsAndTheWayBack) {
  EditorKit kit;
  const shell_test::GameFolder folder(kit.dir / "data");
  // known() returns its array by value; the named copy lives longer than data, which is declared
  // after it.
  const auto known = folder.known();
  LoadedData data(folder.root, known);
  Options o;
  o.data = folder.root;
  bool back = false;
  ASSERT_EQ(run_editor_mode(o, kit.dirs, kit.window, &data, Language::en, &back, kit.entry(0, true)), 0);
  EXPECT_TRUE(back);
  EXPECT_TRUE(kit.rec.config.can_return_to_title);
  EXPECT_FALSE(kit.rec.resources.preview);
  EXPECT_EQ(kit.rec.resources.palette, *data.palette("PLT1.COL", 3));
  ASSERT_EQ(kit.rec.resources.maps.size(), 2u);
  // The name comes from the map's own info and the folder from its place on disk; MAP03 is listed
  // before MAP07.
  EXPECT_EQ(kit.rec.resources.maps[0].name, "KLEINSTADT");
  EXPECT_EQ(kit.rec.resources.maps[0].folder, folder.root / "MAP03");
}

TEST(EditorMode, MissingMapPaletteEndsWithOne) {
  EditorKit kit;
  const shell_test::GameFolder folder(kit.dir / "data");
  // PLT1.COL of one bank: bank 3 is missing.
  std::vector<std::uint8_t> one = testing::read_file(folder.root / "PLT1.COL");
  one.resize(768);
  // The short file must be in place before LoadedData is made from the folder.
  testing::write_file(folder.root / "PLT1.COL", one);
  const auto known = folder.known();
  LoadedData data(folder.root, known);
  Options o;
  o.data = folder.root;
  const testing::LogCapture log;
  // The fake editor would return 0, so the 1 comes from run_editor_mode itself, and the zero call
  // count shows that it gave up before the hand-over.
  EXPECT_EQ(run_editor_mode(o, kit.dirs, kit.window, &data, Language::en, nullptr, kit.entry()), 1);
  EXPECT_EQ(kit.rec.calls, 0);
  EXPECT_EQ(log.count("palette PLT1.COL bank 3 is missing in " + folder.root.string()), 1u);
}

}  // namespace
}  // namespace vlk::app

#include <vlk/editor_ui/panels/export_dialog.hpp>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <vlk/core/log.hpp>
#include <vlk/editor/document.hpp>
#include <vlk/testing/support.hpp>

#include "imgui_kit.hpp"
#include "imgui_labels.hpp"
#include "map_kit.hpp"

namespace vlk::editor_ui {
namespace {

namespace fs = std::filesystem;
using editor::Finding;
using editor::Severity;

// A document of the blank map whose AV.DAT holds the scenario word `profile`, opened from `folder`.
std::unique_ptr<editor::Document> profile_document(unsigned profile, const fs::path& folder, const char* name = "SLOT") {
  // The scenario word is spread over two bytes with the low one first, so 12 is stored as 12, 0.
  // The second byte is set to 0, hence only profiles up to 255 can be expressed.
  save::SaveSet set = testkit::blank_set(name);
  set.file(save::SaveFile::av)[0] = static_cast<std::uint8_t>(profile);
  set.file(save::SaveFile::av)[1] = 0;
  return testkit::open_folder(set, folder);
}

// The shell's side of the exports, recorded.
struct Shell {
  // The callbacks capture this and the host keeps a pointer to blocking, so a Shell must stay
  // where it was built and not be copied or moved. The document is not owned and has to outlive
  // the frames that use it.
  explicit Shell(editor::Document* doc, const fs::path& root) {
    host.doc = doc;
    host.user_root = root;
    // Builds the line the tests compare with, such as "Exported: out/MAP01", in the host's current
    // language.
    host.set_status = [this](Str id, std::string_view detail) {
      status = std::string(tr(id, host.lang)) + ": " + std::string(detail);
    };
    // The calls are counted as well as stored, since an empty list alone would not tell "set to
    // nothing" from "never set".
    host.set_markers = [this](std::vector<ExportMarker> m) {
      markers = std::move(m);
      ++marker_sets;
    };
    host.set_dosbox_drive_c = [this](const fs::path& drive) { stored_drives.push_back(drive); };
    host.end_stroke = [this] { ++strokes_ended; };
    // The export functions write their blocking findings straight into this vector, so it shows
    // the state after the latest export.
    host.blocking = &blocking;
  }
  void frame(testkit::ImGuiKit& kit) {
    kit.frame([this] { dialog.draw(host); });
  }
  // The click helper draws the frames it needs through the callback, so a test may click right
  // after request() without drawing a frame itself.
  bool click(testkit::ImGuiKit& kit, std::string_view text) {
    return testkit::click_text(kit, text, [&] { frame(kit); });
  }

  ExportHost host;
  ExportDialog dialog;
  std::string status;
  std::vector<ExportMarker> markers;
  int marker_sets = 0;
  std::vector<fs::path> stored_drives;
  int strokes_ended = 0;
  std::vector<Finding> blocking;
};

TEST(ExportDialog, ProposedTargets) {
  testing::TempDir dir;
  testkit::ImGuiKit kit;
  struct Case {
    unsigned profile;
    ExportKind kind;
    std::string path;
    int slot;
    const char* title;
  };
  const fs::path base = dir / "root" / "editor" / "export";
  // The map folder takes its number from the profile, 7 giving MAP07 and 0 giving MAP00, while the
  // scenario save proposes SAV01 even for profile 4. The package folder is the document name in
  // lower case with hyphens. The DOSBox slot is the profile held within 1 to 10: 0 becomes 1, 12
  // becomes 10 and 6 stays.
  const std::vector<Case> cases = {
      {7, ExportKind::map_folder, (base / "MAP07").string(), 1, "MAPnn map folder ..."},
      {0, ExportKind::map_folder, (base / "MAP00").string(), 1, "MAPnn map folder ..."},
      {4, ExportKind::scenario_save, (base / "SAV01").string(), 1, "Scenario as save SAVnn ..."},
      // The game's mods folder of the user folder: the game lists the package's map from there.
      {4, ExportKind::package, (dir / "root" / "mods" / "my-map-1").string(), 1, "Mod package ..."},
      {0, ExportKind::dosbox, "", 1, "Copy to DOSBox ..."},
      {12, ExportKind::dosbox, "", 10, "Copy to DOSBox ..."},
      {6, ExportKind::dosbox, "", 6, "Copy to DOSBox ..."},
  };
  int n = 0;
  for (const Case& c : cases) {
    // The counter gives each case a folder of its own, so no document is opened over the files of
    // another.
    const auto doc = profile_document(c.profile, dir / std::to_string(n++), "My Map 1");
    Shell s(doc.get(), dir / "root");
    s.dialog.request(c.kind);
    s.frame(kit);
    // One frame is enough to take up the request and fill in the target. The title is looked for
    // only after a second frame.
    EXPECT_EQ(s.dialog.pending(), ExportKind::none);
    EXPECT_EQ(s.dialog.kind(), c.kind);
    EXPECT_EQ(s.dialog.path(), c.path) << c.profile;
    EXPECT_EQ(s.dialog.slot(), c.slot) << c.profile;
    s.frame(kit);
    EXPECT_TRUE(testkit::shows(c.title)) << c.title;
    ASSERT_TRUE(s.click(kit, "Cancel"));
    // The cases share one ImGui kit, so the dialog must be gone from the screen before the next
    // case looks for its own title.
    s.frame(kit);
    EXPECT_FALSE(testkit::shows(c.title)) << c.title;
  }
}

TEST(ExportDialog, RequestWaitsForADocument) {
  testing::TempDir dir;
  testkit::ImGuiKit kit;
  Shell s(nullptr, dir.path());
  s.dialog.request(ExportKind::package);
  s.frame(kit);
  // Without a document the request is kept rather than dropped, and it opens the dialog once a
  // document is there.
  EXPECT_EQ(s.dialog.pending(), ExportKind::package);
  EXPECT_FALSE(testkit::shows("Mod package ..."));
  const auto doc = testkit::blank_document("LATER");
  s.host.doc = doc.get();
  s.frame(kit);
  s.frame(kit);
  EXPECT_EQ(s.dialog.pending(), ExportKind::none);
  EXPECT_TRUE(testkit::shows("Mod package ..."));
  // The author field and the zip option show that the dialog opened for the requested kind, not
  // just with its title.
  EXPECT_TRUE(testkit::shows("Author"));
  EXPECT_TRUE(testkit::shows("As .zip"));
}

TEST(ExportDialog, PackageTargetGetsZipExactly) {
  struct Case {
    const char* target;
    bool zip;
    const char* want;
  };
  // The ending is appended unless the target already ends in ".zip" in lower case: "pkg.zip"
  // stays, while "pkg.ZIP" becomes "pkg.ZIP.zip". An empty target turns into ".zip", and without
  // the zip option the target is returned unchanged.
  for (const Case& c : {Case{"out/pkg", true, "out/pkg.zip"}, Case{"out/pkg.ZIP", true, "out/pkg.ZIP.zip"},
                        Case{"out/pkg.zip", true, "out/pkg.zip"}, Case{"out/pkg", false, "out/pkg"},
                        Case{"", true, ".zip"}}) {
    EXPECT_EQ(package_target(c.target, c.zip), fs::path(c.want)) << c.target;
  }
}

TEST(ExportDialog, RefusalMarksBlockingCellsAndSuccessKeepsMarkers) {
  testing::TempDir dir;
  const auto doc = testkit::blank_document("MARKS");
  Shell s(doc.get(), dir.path());
  editor::ExportResult refused;
  refused.message = "refused here";
  // A finding at -1, -1 has no cell. Both findings belong in the blocking list, but only the one
  // at 3, 4 can become a marker.
  refused.blocking = {{"F-NONE", Severity::error, -1, -1, "no cell"}, {"F-CELL", Severity::error, 3, 4, "at a cell"}};
  EXPECT_FALSE(finish_export(s.host, refused));
  EXPECT_EQ(s.blocking, refused.blocking);
  ASSERT_EQ(s.markers.size(), 1u);
  EXPECT_EQ(s.markers[0].cell, (render::Point{3, 4}));
  EXPECT_EQ(s.markers[0].text, "[F-CELL] at a cell");
  EXPECT_EQ(s.status, "Export refused: refused here");

  // The same host is used again, so this also shows that a success clears the findings left by the
  // refusal.
  editor::ExportResult done;
  done.ok = true;
  done.message = "'MARKS' written as map folder out/MAP01 (hash 1234)";
  done.written = "out/MAP01";
  done.notes = {"first note", "second note"};
  EXPECT_TRUE(finish_export(s.host, done));
  EXPECT_TRUE(s.blocking.empty());
  EXPECT_EQ(s.marker_sets, 1) << "an export without blocking findings leaves the markers";
  // The status names the written folder and joins the notes with " / ". The longer message is left
  // out for a user who is not an expert.
  EXPECT_EQ(s.status, "Exported: out/MAP01 / first note / second note");
  // German names the written folder in its words; the model's English line is the expert's.
  s.host.lang = Lang::de;
  EXPECT_TRUE(finish_export(s.host, done));
  EXPECT_EQ(s.status, "Exportiert: out/MAP01 / first note / second note");
  // The expert switch adds the message in square brackets between the folder and the notes.
  s.host.expert = true;
  EXPECT_TRUE(finish_export(s.host, done));
  EXPECT_EQ(s.status, "Exportiert: out/MAP01 [" + done.message + "] / first note / second note");
}

TEST(ExportDialog, MapExportThroughTheDialog) {
  testing::TempDir dir;
  testkit::ImGuiKit kit;
  // Profile 0 is the case the map export refuses, with the finding F-AV-SCENARIO checked below.
  const auto zero = profile_document(0, dir / "zero", "ZERO");
  Shell s(zero.get(), dir / "root");
  s.dialog.request(ExportKind::map_folder);
  ASSERT_TRUE(s.click(kit, "OK"));
  s.frame(kit);
  EXPECT_TRUE(testkit::shows("MAPnn map folder ...")) << "a refused export keeps its dialog open";
  // rfind with start 0 can match only at the very beginning, so a result of 0 means "starts with".
  // The rest of the text is left open.
  EXPECT_EQ(s.dialog.refusal().rfind("Export refused: MAPnn export of 'ZERO' refused", 0), 0u) << s.dialog.refusal();
  EXPECT_TRUE(testkit::shows(s.dialog.refusal()));
  // The pending brush stroke is ended even though the export is then refused.
  EXPECT_EQ(s.strokes_ended, 1);
  ASSERT_EQ(s.blocking.size(), 1u);
  EXPECT_EQ(s.blocking[0].rule, "F-AV-SCENARIO");
  // The markers were set once, to an empty list. A refusal replaces the previous markers even when
  // none of its findings has a cell.
  EXPECT_EQ(s.marker_sets, 1);
  EXPECT_TRUE(s.markers.empty()) << "a finding without a cell adds no marker";
  EXPECT_EQ(s.status.rfind("Export refused: MAPnn export of 'ZERO' refused", 0), 0u) << s.status;
  // The refusal comes before anything is written: not even the target folder may exist.
  EXPECT_FALSE(fs::exists(dir / "root" / "editor" / "export" / "MAP00"));

  // A folder name that is no slot gives a note after " / ".
  const auto doc = testkit::blank_document("NOTED");
  // Changes the document under the same host and calls the export function directly, so the
  // findings of the refused export must be cleared by this success.
  s.host.doc = doc.get();
  EXPECT_TRUE(export_map_folder(s.host, dir / "out" / "MyMap", false));
  EXPECT_TRUE(s.blocking.empty());
  EXPECT_EQ(s.status.rfind("Exported: " + log::path_str(dir / "out" / "MyMap"), 0), 0u) << s.status;
  EXPECT_NE(s.status.find(" / the original finds maps only as MAP01..MAP10"), std::string::npos) << s.status;
  EXPECT_TRUE(fs::exists(dir / "out" / "MyMap" / "AV.DAT"));
}

// A refusal longer than the dialog is wide is shown whole in the dialog, wrapped inside it; the
// next opening starts without it, and an export that succeeds closes the dialog.
TEST(ExportDialog, RefusalIsShownWholeInTheDialog) {
  testing::TempDir dir;
  testkit::ImGuiKit kit;
  const auto doc = testkit::blank_document("REFUSED");
  Shell s(doc.get(), dir / "root");
  s.dialog.request(ExportKind::package);
  // The blank document has neither author nor license, which is what gets the package refused.
  ASSERT_TRUE(s.click(kit, "OK"));
  const std::string want =
      "Export refused: mod package refused: set an author and a license (map info, or CLI --author/--license)";
  EXPECT_EQ(s.dialog.refusal(), want);
  EXPECT_EQ(s.status, want);
  s.frame(kit);
  // ImGui identifies a window by the part from "###" on, so this finds the dialog whatever its
  // visible title is.
  const ImGuiWindow* dialog = ImGui::FindWindowByName("###export");
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(dialog->Active);
  EXPECT_TRUE(testkit::shows(want));
  // Words from the start, the middle and the end of the refusal stand for the whole text. The last
  // box found is used, as a word like "Export" may also be drawn elsewhere.
  for (const char* word : {"Export", "author", "--author/--license)"}) {
    const std::vector<ImRect> boxes = testkit::text_boxes(word);
    ASSERT_FALSE(boxes.empty()) << word;
    EXPECT_TRUE(dialog->Rect().Contains(boxes.back())) << word << " lies inside the dialog";
  }
  const std::vector<ImRect> first = testkit::text_boxes("Export refused");
  const std::vector<ImRect> last = testkit::text_boxes("--author/--license)");
  // back() on an empty vector is undefined, so the test has to stop here if either text was not
  // drawn.
  ASSERT_FALSE(first.empty() || last.empty());
  EXPECT_GT(last.back().Min.y, first.back().Max.y) << "the refusal is wrapped onto a second line";

  // Cancel, open again: the refusal is gone; with an author and a license the export succeeds and
  // the dialog closes.
  ASSERT_TRUE(s.click(kit, "Cancel"));
  s.dialog.request(ExportKind::package);
  s.frame(kit);
  EXPECT_TRUE(s.dialog.refusal().empty());
  doc->set_map_info(save::Json::parse(R"({"author":"Ann","license":"MIT"})"));
  // Requested again after the map info was set, so that this opening takes place with the author
  // and the license present.
  s.dialog.request(ExportKind::package);
  ASSERT_TRUE(s.click(kit, "OK"));
  s.frame(kit);
  EXPECT_EQ(s.status.rfind("Exported: ", 0), 0u) << s.status;
  EXPECT_FALSE(testkit::shows("Mod package ..."));
}

// A package into a folder of the player's that is no package is refused even with overwrite
// ticked: the dialog stays open and shows the refusal naming the folder and a file in it, and
// the folder stays as it was.
TEST(ExportDialog, PackageIntoAFolderThatIsNoPackageShowsTheRefusal) {
  testing::TempDir dir;
  testkit::ImGuiKit kit;
  const auto doc = testkit::blank_document("NOTES");
  doc->set_map_info(save::Json::parse(R"({"author":"Ann","license":"MIT"})"));
  Shell s(doc.get(), dir / "root");
  const fs::path folder = dir / "root" / "mods" / "notes";
  dir.write("root/mods/notes/notes.txt", "mine");
  // A snapshot of the whole temporary folder, compared at the end, so a half-written package or a
  // changed file anywhere below it would show.
  const auto before = testing::tree(dir.path());
  s.dialog.request(ExportKind::package);
  s.frame(kit);
  // The document name NOTES leads to the folder "notes". This makes sure that the dialog really
  // aims at the prepared folder, as otherwise the export could succeed elsewhere.
  ASSERT_EQ(s.dialog.path(), folder.string());
  ASSERT_TRUE(s.click(kit, "Overwrite an existing editor folder"));
  ASSERT_TRUE(s.dialog.overwrite());
  ASSERT_TRUE(s.click(kit, "OK"));
  const std::string want = "Export refused: mod package refused: " + log::path_str(folder) +
                           " holds notes.txt and no mod.json: a package is written only into an empty folder or "
                           "over a package; choose another folder";
  EXPECT_EQ(s.dialog.refusal(), want);
  s.frame(kit);
  EXPECT_TRUE(testkit::shows("Mod package ...")) << "the dialog stays open";
  EXPECT_TRUE(testkit::shows(want));
  EXPECT_EQ(testing::tree(dir.path()), before);
}

TEST(ExportDialog, OverwriteIsUncheckedAtEveryOpening) {
  testing::TempDir dir;
  testkit::ImGuiKit kit;
  const auto doc = testkit::blank_document("OVER");
  Shell s(doc.get(), dir.path());
  s.dialog.request(ExportKind::scenario_save);
  ASSERT_TRUE(s.click(kit, "Overwrite an existing editor folder"));
  EXPECT_TRUE(s.dialog.overwrite());
  // The export succeeds with the box ticked, so the tick has been used once and the next opening
  // must not inherit it.
  ASSERT_TRUE(s.click(kit, "OK"));
  EXPECT_EQ(s.status.rfind("Exported: ", 0), 0u) << s.status;
  s.dialog.request(ExportKind::scenario_save);
  s.frame(kit);
  EXPECT_FALSE(s.dialog.overwrite());
}

TEST(ExportDialog, DosboxCopyNeedsADrive) {
  testing::TempDir dir;
  testkit::ImGuiKit kit;
  const auto doc = profile_document(3, dir / "map", "TO DOSBOX");
  Shell s(doc.get(), dir / "root");
  // Set before the request, since the dialog fills its drive field from the host when it opens.
  s.host.dosbox_drive_c = dir / "old drive";
  s.dialog.request(ExportKind::dosbox);
  s.frame(kit);
  s.frame(kit);
  EXPECT_EQ(s.dialog.dosbox_drive(), (dir / "old drive").string());
  EXPECT_TRUE(testkit::shows("-> " + (dir / "old drive" / "KALOMBRA" / "T6" / "MAP03").string()));
  // Empty the drive field as a user would, then confirm.
  ASSERT_TRUE(s.click(kit, (dir / "old drive").string()));
  ImGuiIO& io = ImGui::GetIO();
  // Key events are queued and take effect with the next frame. Ctrl+A selects the whole text, then
  // Ctrl is released before Backspace goes down, so that a plain Backspace deletes the selection.
  io.AddKeyEvent(ImGuiMod_Ctrl, true);
  io.AddKeyEvent(ImGuiKey_A, true);
  s.frame(kit);
  io.AddKeyEvent(ImGuiKey_A, false);
  io.AddKeyEvent(ImGuiMod_Ctrl, false);
  io.AddKeyEvent(ImGuiKey_Backspace, true);
  s.frame(kit);
  io.AddKeyEvent(ImGuiKey_Backspace, false);
  s.frame(kit);
  ASSERT_EQ(s.dialog.dosbox_drive(), "");
  ASSERT_TRUE(s.click(kit, "OK"));
  // The drive typed in is handed to the shell before the export is tried, so even the empty one is
  // recorded, exactly once.
  EXPECT_EQ(s.stored_drives, std::vector<fs::path>{fs::path()});
  EXPECT_EQ(s.status, "Export refused: set the DOSBox drive C folder first");
  // The refusal comes before the staging step, so no staging folder is left behind.
  EXPECT_FALSE(fs::exists(dir / "root" / "editor" / "dosbox"));
}

TEST(ExportDialog, DosboxCopyStagesAndCopiesIntoTheSlot) {
  testing::TempDir dir;
  const auto doc = profile_document(3, dir / "map", "TO DOSBOX");
  Shell s(doc.get(), dir / "root");
  const fs::path drive = dir / "drive";
  // Only the parent folder is laid out here. The slot folder MAP03 is created by the copy.
  fs::create_directories(drive / "KALOMBRA" / "T6");
  s.host.dosbox_drive_c = drive;
  EXPECT_TRUE(copy_map_to_dosbox(s.host, 3, false)) << s.status;
  // The map is first exported to a staging folder named after the document, "TO DOSBOX" giving
  // "to-dosbox", and from there copied into the slot.
  EXPECT_TRUE(fs::exists(dir / "root" / "editor" / "dosbox" / "to-dosbox" / "AV.DAT"));
  EXPECT_TRUE(fs::exists(drive / "KALOMBRA" / "T6" / "MAP03" / "AV.DAT"));
  EXPECT_EQ(s.status.rfind("Exported: ", 0), 0u) << s.status;
  // A second copy into the occupied slot needs overwrite; staging is always overwritten.
  EXPECT_FALSE(copy_map_to_dosbox(s.host, 3, false));
  EXPECT_EQ(s.status.rfind("Export refused: copy to DOSBox refused: ", 0), 0u) << s.status;
  EXPECT_TRUE(copy_map_to_dosbox(s.host, 3, true)) << s.status;
}

TEST(ExportDialog, WithoutDocumentNothingHappens) {
  testing::TempDir dir;
  Shell s(nullptr, dir.path());
  // With a drive set, the copy below cannot fail merely for lack of one; the absent document has
  // to be the reason.
  s.host.dosbox_drive_c = dir / "drive";
  EXPECT_FALSE(export_map_folder(s.host, dir / "MAP01", true));
  EXPECT_FALSE(export_scenario_save(s.host, dir / "SAV01", true));
  EXPECT_FALSE(export_mod_package(s.host, dir / "pkg", editor::PackageSettings{}, true));
  EXPECT_FALSE(copy_map_to_dosbox(s.host, 1, true));
  // Without a document the functions return false silently, even with overwrite on: no status, no
  // ended stroke and nothing on disk.
  EXPECT_TRUE(s.status.empty());
  EXPECT_EQ(s.strokes_ended, 0);
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

}  // namespace
}  // namespace vlk::editor_ui

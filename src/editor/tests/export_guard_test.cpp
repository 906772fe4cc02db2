/*
 * Builds real folders, files and links in a temporary directory and asks the export guard whether
 * each may be written to. The guard answers with no value when the target is free to use, or else
 * with the full refusal text. Two tables drive most of the work, one for ordinary exports and one
 * for packages, and both compare modification times before and after to show that asking changes
 * nothing. The other tests look at sidecars that cannot be read, at how the path appears in the
 * text, and at the helpers for letter case and map names.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <vlk/core/log.hpp>
#include <vlk/editor/export.hpp>
#include <vlk/testing/as_user.hpp>
#include <vlk/testing/support.hpp>

namespace vlk::editor {
namespace {

namespace fs = std::filesystem;

// Every entry below `root` (links not followed) with its modification time.
std::map<std::string, fs::file_time_type> tree_times(const fs::path& root) {
  // Keyed by path, so that an entry created or removed shows up as well as one rewritten.
  std::map<std::string, fs::file_time_type> out;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    // last_write_time follows a link and would throw on one that leads nowhere, like `dangling`.
    // Links therefore get a fixed default time, and only their presence is compared.
    out[it->path().string()] = fs::symlink_status(it->path()).type() == fs::file_type::symlink
                                   ? fs::file_time_type{}
                                   : fs::last_write_time(it->path());
  }
  // The iterator does not list the root itself. Its time changes when an entry directly below it
  // comes or goes.
  out[root.string()] = fs::last_write_time(root);
  return out;
}

// In these texts {} stands for the target and is replaced in the test loops. This refusal also
// covers the media folder itself, not only what lies below it.
constexpr const char* kMedia = "{} is below original/cd or original/floppy: the game media are never written";
// Confirming the overwrite does not lift this refusal; it is expected with the flag on and off.
constexpr const char* kForeign =
    "{} holds a map the editor did not write (an original map?); it is never overwritten: choose another folder";
// This text is for a folder and the next one for a file. Both go away with the overwrite flag,
// although a file must then also be one that an export may replace.
constexpr const char* kNotEmpty = "{} exists and is not empty; confirm overwriting (CLI: --force)";
constexpr const char* kConfirm = "{} exists; confirm overwriting (CLI: --force)";
constexpr const char* kNotFolder = "{} exists and is not a folder";
constexpr const char* kLink =
    "{} is a symbolic link; an export never writes through a link: name the folder or file itself";

// The path of the link is given relative to the target, so both tables' fixtures place their link
// at deep/er/link.
constexpr const char* kLinkInside =
    "{} holds the symbolic link deep/er/link; an export never writes into a folder holding a link: remove it or "
    "choose another folder";

// The provenance object inside map is what marks a folder as the editor's. The fixtures below drop
// it or replace map with a number, and both folders then count as foreign.
constexpr const char* kEditorSidecar =
    R"({"format":"velkor-save","version":2,"map":{"name":"x","provenance":{"origin":"blank"}}})";

struct GuardCase {
  std::string target;  // below the test folder
  bool overwrite;
  // Null means that the guard must return no value, which is a permission and not an empty text.
  const char* text;    // the refusal with "{}" for the target, or null
};

TEST(ExportGuard, TableOverRealFoldersAndLinks) {
  testing::TempDir dir;
  const auto folder = [&](const std::string& name) { fs::create_directories(dir / name); };
  // Three spellings of the same folder name stand side by side, which needs a file system that
  // tells letter cases apart. The same holds for p.zip and p.ZIP further down.
  folder("game/Original/CD/MAP01");
  folder("game/original/floppy");
  folder("game/ORIGINAL/cd");
  fs::create_directory_symlink(dir / "game/Original/CD", dir / "media_link");
  fs::create_directory_symlink(dir / "game", dir / "game_link");
  // The AV.DAT here and in `editor` are the same zero bytes; only the sidecar makes one folder
  // foreign and the other the editor's own.
  dir.write("foreign/AV.DAT", std::vector<std::uint8_t>(7168));
  dir.write("map_not_object/AV.DAT", std::vector<std::uint8_t>(7168));
  dir.write("map_not_object/VELKOR.JSON", R"({"format":"velkor-save","version":2,"map":5})");
  dir.write("no_provenance/AV.DAT", std::vector<std::uint8_t>(7168));
  dir.write("no_provenance/VELKOR.JSON", R"({"format":"velkor-save","version":2,"map":{"name":"x"}})");
  dir.write("av_folder/VELKOR.JSON", "{}");
  // AV.DAT is a folder here and still counts as a map that must not be overwritten.
  fs::create_directories(dir / "av_folder/AV.DAT");
  dir.write("editor/AV.DAT", std::vector<std::uint8_t>(7168));
  dir.write("editor/VELKOR.JSON", kEditorSidecar);
  // A stray note in an editor's map folder does not make it foreign, so a confirmed overwrite is
  // allowed.
  fs::copy(dir / "editor", dir / "editor_notes");
  dir.write("editor_notes/NOTES.TXT", "mine");
  dir.write("lower_case/av.dat", std::vector<std::uint8_t>(7168));
  dir.write("mixed_case/Av.Dat", std::vector<std::uint8_t>(7168));
  dir.write("lower_sidecar/av.dat", std::vector<std::uint8_t>(7168));
  dir.write("lower_sidecar/velkor.json", kEditorSidecar);
  dir.write("linked_inside/deep/er/file", "x");
  fs::create_symlink(dir / "plain.txt", dir / "linked_inside/deep/er/link");
  folder("empty");
  dir.write("full/notes.txt", "x");
  // Without an AV.DAT there is no map to protect, so even a broken sidecar does not block a
  // confirmed overwrite.
  dir.write("sidecar_only/VELKOR.JSON", "{broken");
  dir.write("p.zip", "PK");
  dir.write("p.ZIP", "PK");
  dir.write("plain.txt", "x");
  fs::create_directory_symlink(dir / "empty", dir / "empty_link");
  fs::create_symlink(dir / "p.zip", dir / "zip_link.zip");
  // The link leads to nothing, yet the name is taken. A check that followed links would see a free
  // path here.
  fs::create_symlink(dir / "nowhere", dir / "dangling");

  // Order matters where several refusals fit: a foreign map is named as such even without the
  // overwrite flag, where the folder is also not empty. Media folders are found in any letter
  // case, through links and through dot segments, and before they exist, as with CD/NEW/MAP02. The
  // names must match whole and in order, so original/cdx and cd/original are free. A confirmed
  // overwrite replaces p.zip but not p.ZIP or plain.txt.
  const std::vector<GuardCase> cases = {
      {"game/Original/CD/MAP01", true, kMedia},
      {"game/Original/CD/NEW/MAP02", false, kMedia},
      {"game/ORIGINAL/cd", true, kMedia},
      {"game/original/floppy", false, kMedia},
      {"game/original/Floppy/x", false, kMedia},
      {"media_link/MAP07", true, kMedia},
      {"game_link/original/cd", false, kMedia},
      {"game_link/./original/../original/CD/x", false, kMedia},
      {"game/original/cdx/MAP01", false, nullptr},
      {"game/cd/original", false, nullptr},
      {"game/original", false, kNotEmpty},
      {"foreign", false, kForeign},
      {"foreign", true, kForeign},
      {"map_not_object", true, kForeign},
      {"no_provenance", true, kForeign},
      {"av_folder", true, kForeign},
      {"editor", true, nullptr},
      {"editor", false, kNotEmpty},
      {"editor_notes", true, nullptr},
      // A map is found in any letter case, and so is the editor's sidecar.
      {"lower_case", true, kForeign},
      {"lower_case", false, kForeign},
      {"mixed_case", true, kForeign},
      {"lower_sidecar", true, nullptr},
      {"lower_sidecar", false, kNotEmpty},
      // A link below a map, save or DOSBox target is kept beside the export, never followed.
      {"linked_inside", true, nullptr},
      {"linked_inside", false, kNotEmpty},
      {"empty", false, nullptr},
      {"full", false, kNotEmpty},
      {"full", true, nullptr},
      {"sidecar_only", true, nullptr},
      {"p.zip", true, nullptr},
      {"p.zip", false, kConfirm},
      {"p.ZIP", true, kNotFolder},
      {"plain.txt", false, kConfirm},
      {"plain.txt", true, kNotFolder},
      {"missing/parents/MAP01", false, nullptr},
      {"empty_link", true, kLink},
      {"zip_link.zip", true, kLink},
      {"dangling", false, kLink},
  };
  // Taken after the last fixture is written, otherwise the setup itself would show up as a change.
  const auto before = tree_times(dir.path());
  for (const GuardCase& c : cases) {
    const fs::path target = dir / c.target;
    const std::optional<std::string> got = check_export_target(target, c.overwrite);
    std::optional<std::string> expected;
    if (c.text != nullptr) {
      expected = std::string(c.text);
      // The text names the target as it was passed: for media_link/MAP07 the path through the
      // link, not the folder it leads to.
      expected->replace(expected->find("{}"), 2, log::path_str(target));
    }
    EXPECT_EQ(got, expected) << c.target << " overwrite=" << c.overwrite;
  }
  EXPECT_EQ(tree_times(dir.path()), before) << "the guard changes nothing";
  // A target with missing parents is accepted, but the guard must leave creating them to the
  // export.
  EXPECT_FALSE(fs::exists(dir / "missing"));
}

// A package ships what its folder holds, so it goes only into an empty folder or over a package:
// a mod.json that reads as a manifest, in its exact name. A link anywhere below is refused too.
TEST(ExportGuard, PackageTargetHoldsAPackageOrNothing) {
  testing::TempDir dir;
  constexpr const char* kManifest =
      R"({"manifest":1,"id":"hand","name":{"en":"Hand"},"version":"0.1.0","authors":["Bo"],"license":"MIT",)"
      R"("game":"*","contents":{"maps":["maps/hand"]},"tags":["maps"]})";
  fs::create_directories(dir / "empty");
  dir.write("notes/notes.txt", "mine");
  // The manifest is valid and only its name differs in letter case. Unlike AV.DAT and the sidecar,
  // mod.json is accepted in one spelling only.
  dir.write("variant/Mod.Json", kManifest);
  dir.write("not_json/mod.json", "not json");
  dir.write("folder_manifest/mod.json/inside.txt", "mine");
  dir.write("package/mod.json", kManifest);
  dir.write("package/maps/hand/notes.txt", "mine");
  // The copy has to be recursive to bring along maps/hand. What is left to tell it from the
  // accepted `package` is the link added below.
  fs::copy(dir / "package", dir / "linked_inside", fs::copy_options::recursive);
  fs::create_directories(dir / "linked_inside/deep/er");
  fs::create_symlink(dir / "notes/notes.txt", dir / "linked_inside/deep/er/link");
  // A valid manifest does not excuse a foreign map: av.dat without an editor's sidecar wins.
  dir.write("map/av.dat", std::vector<std::uint8_t>(7168));
  dir.write("map/mod.json", kManifest);

  // Most cases pass true, since the manifest rules hold even for a confirmed overwrite. A real
  // package still needs that confirmation. The link inside is reported before it, as linked_inside
  // gets the same text with the flag on and off.
  const std::vector<GuardCase> cases = {
      {"empty", false, nullptr},
      {"missing/MODS", false, nullptr},
      {"notes", true,
       "{} holds notes.txt and no mod.json: a package is written only into an empty folder or over a "
       "package; choose another folder"},
      {"variant", true,
       "{} holds Mod.Json and no mod.json: a package is written only into an empty folder or over "
       "a package; choose another folder"},
      {"folder_manifest", true,
       "{} holds a mod.json that is no package manifest (a folder, not a regular file): a "
       "package is written only into an empty folder or over a package; choose another "
       "folder"},
      // A mod.json that does not parse says why, with the parser's first error.
      {"not_json", true,
       "{} holds a mod.json that is no package manifest ((document): invalid JSON, line 1, column "
       "1: invalid literal, expected 'null'): a package is written only into an empty folder or "
       "over a package; choose another folder"},
      {"package", false, kNotEmpty},
      {"package", true, nullptr},
      {"linked_inside", true, kLinkInside},
      {"linked_inside", false, kLinkInside},
      {"map", true, kForeign},
  };
  const auto before = tree_times(dir.path());
  for (const GuardCase& c : cases) {
    const fs::path target = dir / c.target;
    std::optional<std::string> expected;
    if (c.text != nullptr) {
      expected = std::string(c.text);
      expected->replace(expected->find("{}"), 2, log::path_str(target));
    }
    EXPECT_EQ(detail::check_package_target(target, c.overwrite), expected) << c.target << " overwrite=" << c.overwrite;
    // The other exports keep a link below their target and are not asked for a manifest.
    if (c.target == "linked_inside" || c.target == "notes") {
      EXPECT_EQ(check_export_target(target, true), std::nullopt) << c.target;
    }
  }
  EXPECT_EQ(tree_times(dir.path()), before) << "the guard changes nothing";
}

TEST(ExportGuard, UnreadableSidecarIsForeignWithAWarning) {
  testing::TempDir dir;
  dir.write("m/AV.DAT", std::vector<std::uint8_t>(7168));
  // The JSON breaks off in the middle, so parsing fails and nothing can be said about who wrote
  // the map.
  dir.write("m/VELKOR.JSON", "{\"map\": ");
  testing::LogCapture log;
  for (const bool overwrite : {false, true}) {
    const std::optional<std::string> text = check_export_target(dir / "m", overwrite);
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("it is never overwritten"), std::string::npos) << *text;
  }
  // One warning for each of the two calls. The searched text stops after the line number, which
  // leaves the column and the parser's wording open.
  EXPECT_EQ(log.count(log::path_str(dir / "m") + ": VELKOR.JSON unreadable (JSON 1:"), 2u);
  EXPECT_EQ(log.count("; treated as not written by the editor"), 2u);
}

// A sidecar that is there and cannot be read for a system error says nothing of who wrote the
// map: the folder is foreign, and the warning carries the read's reason.
TEST(ExportGuard, SidecarReadErrorIsForeignWithItsReasonInTheWarning) {
  testing::TempDir dir;
  dir.write("m/AV.DAT", std::vector<std::uint8_t>(7168));
  dir.write("m/VELKOR.JSON", kEditorSidecar);
  // The temporary folder is handed over so that the ordinary user can work in it; only the sidecar
  // is then closed to reading.
  testing::give_to_ordinary_user(dir.path());
  // Mode 0 does not stop a process with root rights, so the check runs as an ordinary user. The
  // sidecar's content would be accepted if it could be read, which leaves the failed read as the
  // only ground for the refusal.
  ASSERT_EQ(::chmod((dir / "m" / "VELKOR.JSON").c_str(), 0), 0);
  testing::as_ordinary_user([&] {
    testing::LogCapture log;
    const std::optional<std::string> text = check_export_target(dir / "m", true);
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, log::path_str(dir / "m") +
                         " holds a map the editor did not write (an original map?); it is never overwritten: choose "
                         "another folder");
    EXPECT_EQ(log.count(log::path_str(dir / "m") +
                        ": VELKOR.JSON unreadable (Permission denied); treated as not written by the editor"),
              1u);
  });
}

// The sidecar is read only as a regular file of its own: a link, even to a sidecar the editor
// wrote, a FIFO and a device are not read (nor waited on), and the folder counts as foreign.
TEST(ExportGuard, SidecarThatIsALinkOrNoRegularFileIsForeign) {
  testing::TempDir dir;
  const std::string editor_sidecar = R"({"version": 1, "map": {"provenance": {"origin": "blank"}}})";
  dir.write("own/AV.DAT", std::vector<std::uint8_t>(7168));
  dir.write("own/VELKOR.JSON", editor_sidecar);
  // Shows first that this sidecar is accepted as a regular file. The link to it below is therefore
  // refused for being a link and not for what it holds.
  EXPECT_EQ(check_export_target(dir / "own", true), std::nullopt);
  // Reading /dev/zero would never come to an end, and opening a FIFO for reading waits for a
  // writer, so a guard that tried either would hang the test.
  const std::vector<std::pair<std::string, std::function<void(const fs::path&)>>> kinds = {
      {"link", [&](const fs::path& p) { fs::create_symlink(dir / "own" / "VELKOR.JSON", p); }},
      {"zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }},
      {"fifo", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
  };
  for (const auto& [name, make] : kinds) {
    // Written first, because this also creates the folder in which the sidecar is then made.
    dir.write(name + "/AV.DAT", std::vector<std::uint8_t>(7168));
    make(dir / name / "VELKOR.JSON");
    const std::optional<std::string> text = check_export_target(dir / name, true);
    ASSERT_TRUE(text) << name;
    EXPECT_NE(text->find("it is never overwritten"), std::string::npos) << name << ": " << *text;
  }
}

TEST(ExportGuard, TargetTextIsThePathAsPassed) {
  testing::TempDir dir;
  dir.write("full/x", "x");
  // The path runs through the folder and back, and must appear like that in the text, not
  // shortened.
  const fs::path odd = dir / "full" / ".." / "full";
  EXPECT_EQ(check_export_target(odd, false),
            log::path_str(odd) + " exists and is not empty; confirm overwriting (CLI: --force)");
  // Control bytes in a name reach the text escaped.
  const fs::path controlled = dir / "a\x1b[2Jb" / "original" / "cd";
  const std::optional<std::string> text = check_export_target(controlled, false);
  ASSERT_TRUE(text);
  EXPECT_EQ(text->find('\x1b'), std::string::npos) << *text;
}

TEST(ExportGuard, CaseHelpersAndReservedNames) {
  // Only ASCII letters are changed; the two bytes of the umlaut stay as they are. The expected
  // literal is split because a b right after \x84 would be read as another hex digit.
  EXPECT_EQ(detail::lower("MaP07 ÄB"), "map07 \xc3\x84" "b");
  EXPECT_EQ(detail::upper("map07"), "MAP07");
  // Reserved are the letters MAP in any case followed by exactly two decimal digits, including 00
  // and 99. MAP1 and MAP100 fail by length, MAP0a by its last character.
  for (const char* yes : {"MAP00", "map07", "Map99", "MAP10"}) EXPECT_TRUE(detail::reserved_map_folder(yes)) << yes;
  for (const char* no : {"MAP1", "MAP100", "MAPxx", "MyMap", "SAV01", "", "MAP0a"})
    EXPECT_FALSE(detail::reserved_map_folder(no)) << no;
}

}  // namespace
}  // namespace vlk::editor

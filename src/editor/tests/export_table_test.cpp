// The four exports over the folders a player may have in their target's place, with and without
// overwrite: what each writes, what it refuses (the folder as it was), and what of the folder
// stays beside the files it writes.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <vlk/core/log.hpp>
#include <vlk/editor/export.hpp>
#include <vlk/editor/package.hpp>
#include <vlk/save/json.hpp>
#include <vlk/testing/support.hpp>

#include "editor_kit.hpp"

namespace vlk::editor {
namespace {

namespace fs = std::filesystem;

enum class Product { map, save, package, dosbox };

const char* name_of(Product p) {
  switch (p) {
    case Product::map: return "map";
    case Product::save: return "save";
    case Product::package: return "package";
    default: return "dosbox";
  }
}

// What a target holds before the export.
enum class Lay { empty, earlier, earlier_notes, players, other_maps, hand_made, link };

const char* name_of(Lay l) {
  switch (l) {
    case Lay::empty: return "an empty folder";
    case Lay::earlier: return "an earlier export";
    case Lay::earlier_notes: return "an earlier export with a player's file";
    case Lay::players: return "a player's folder";
    case Lay::other_maps: return "a package with another maps folder";
    case Lay::hand_made: return "a hand-made package";
    default: return "a folder holding a link";
  }
}

// The outcomes: written, or the guard's refusal ("{}" the target).
constexpr const char* kWritten = nullptr;
constexpr const char* kNotEmpty = "{} exists and is not empty; confirm overwriting (CLI: --force)";
constexpr const char* kNoPackage =
    "{} holds notes.txt and no mod.json: a package is written only into an empty folder or over a package; choose "
    "another folder";
constexpr const char* kLinkInside =
    "{} holds the symbolic link private/link; an export never writes into a folder holding a link: remove it or "
    "choose another folder";

struct Row {
  Lay lay;
  Product product;
  const char* without;  // the outcome without overwrite
  const char* with;     // with overwrite
};

const std::vector<Row>& rows() {
  using enum Lay;
  using enum Product;
  static const std::vector<Row> table = {
      {empty, map, kWritten, kWritten},
      {empty, save, kWritten, kWritten},
      {empty, package, kWritten, kWritten},
      {empty, dosbox, kWritten, kWritten},
      {earlier, map, kNotEmpty, kWritten},
      {earlier, save, kNotEmpty, kWritten},
      {earlier, package, kNotEmpty, kWritten},
      {earlier, dosbox, kNotEmpty, kWritten},
      {earlier_notes, map, kNotEmpty, kWritten},
      {earlier_notes, save, kNotEmpty, kWritten},
      {earlier_notes, package, kNotEmpty, kWritten},
      {earlier_notes, dosbox, kNotEmpty, kWritten},
      // A package never goes out with the files of a folder that is no package.
      {players, map, kNotEmpty, kWritten},
      {players, save, kNotEmpty, kWritten},
      {players, package, kNoPackage, kNoPackage},
      {players, dosbox, kNotEmpty, kWritten},
      {other_maps, map, kNotEmpty, kWritten},
      {other_maps, save, kNotEmpty, kWritten},
      {other_maps, package, kNotEmpty, kWritten},
      {other_maps, dosbox, kNotEmpty, kWritten},
      {hand_made, map, kNotEmpty, kWritten},
      {hand_made, save, kNotEmpty, kWritten},
      {hand_made, package, kNotEmpty, kWritten},
      {hand_made, dosbox, kNotEmpty, kWritten},
      {link, map, kLinkInside, kLinkInside},
      {link, save, kLinkInside, kLinkInside},
      {link, package, kLinkInside, kLinkInside},
      {link, dosbox, kLinkInside, kLinkInside},
  };
  return table;
}

class ExportTable : public ::testing::Test {
 protected:
  void SetUp() override {
    doc_ = Document::create_blank(testkit::game_tables(), 3, "TABLE");
    doc_->set_map_info(save::Json::parse(R"({"author":"Ann","license":"CC0-1.0"})"));
    ASSERT_TRUE(export_map(*doc_, dir_ / "source", ExportOptions{}).ok);
    dir_.write("outside.txt", "the player's");
  }

  // The folder an export of `p` writes in the case folder `at`.
  static fs::path target_of(Product p, const fs::path& at) {
    return p == Product::dosbox ? dosbox_slot_folder(at / "c", 3) : at / "T";
  }

  ExportResult run(Product p, const fs::path& at, bool overwrite, const std::string& folder = "table") {
    ExportOptions options;
    options.overwrite = overwrite;
    switch (p) {
      case Product::map: return export_map(*doc_, target_of(p, at), options);
      case Product::save: return export_scenario_save(*doc_, target_of(p, at), options, sim::RuleOptions{});
      case Product::package: {
        PackageSettings s;
        s.version = "1.0.0";
        s.folder = folder;
        return export_package(*doc_, target_of(p, at), s, originals_, options);
      }
      default: return copy_to_dosbox(dir_ / "source", at / "c", 3, overwrite);
    }
  }

  // Lays the target of the case folder `at` as `lay` says.
  void lay(Lay lay, Product p, const fs::path& at) {
    fs::create_directories(at / "c" / "KALOMBRA" / "T6");
    const fs::path t = target_of(p, at);
    const auto put = [&](const std::string& path, const std::string& text) {
      fs::create_directories((t / path).parent_path());
      testing::write_file(t / path, std::vector<std::uint8_t>(text.begin(), text.end()));
    };
    switch (lay) {
      case Lay::empty: fs::create_directories(t); break;
      case Lay::earlier_notes:
      case Lay::earlier: {
        const ExportResult first = run(p, at, false);
        ASSERT_TRUE(first.ok) << first.message;
        if (lay == Lay::earlier_notes) put("notes.txt", "mine");
        break;
      }
      case Lay::players:
        put("notes.txt", "mine");
        put("private/secret.txt", "mine too");
        break;
      case Lay::other_maps: {
        PackageSettings s;
        s.version = "1.0.0";
        s.folder = "other";
        ExportOptions options;
        ASSERT_TRUE(export_package(*doc_, t, s, originals_, options).ok);
        put("README.md", "mine");
        break;
      }
      case Lay::hand_made:
        put("mod.json",
            R"({"manifest":1,"id":"hand","name":{"en":"Hand"},"version":"0.1.0","authors":["Bo"],"license":"MIT",)"
            R"("game":"*","contents":{"maps":["maps/hand"]},"tags":["maps"]})");
        for (std::size_t i = 0; i < save::kMapFileCount; ++i) {
          const std::string file(save::kSpecs[i].name);
          put("maps/hand/" + file, testing::read_text(dir_ / "source" / file));
        }
        put("maps/hand/map.json", R"({"name":{"en":"Hand"},"scenario":3})");
        put("maps/hand/notes.txt", "mine");
        put("README.md", "mine");
        break;
      case Lay::link:
        put("notes.txt", "mine");
        fs::create_directories(t / "private");
        fs::create_symlink(dir_ / "outside.txt", t / "private" / "link");
        break;
    }
  }

  // The paths below its target that an export of `p` writes.
  static std::set<std::string> written_by(Product p) {
    std::set<std::string> out;
    const std::size_t files = p == Product::save ? save::kSpecs.size() : save::kMapFileCount;
    const std::string below = p == Product::package ? "maps/table/" : "";
    for (std::size_t i = 0; i < files; ++i) out.insert(below + std::string(save::kSpecs[i].name));
    if (p == Product::package) {
      out.insert({"mod.json", "maps/table/map.json"});
    } else {
      out.insert({p == Product::save ? "SAV" : "MAP", "VELKOR.JSON"});
    }
    return out;
  }

  testing::TempDir dir_;
  std::unique_ptr<Document> doc_;
  const mods::OriginalFiles originals_;
};

TEST_F(ExportTable, WritesRefusesAndKeepsAsEachRowSays) {
  int n = 0;
  for (const Row& row : rows()) {
    for (const bool overwrite : {false, true}) {
      SCOPED_TRACE(std::string(name_of(row.product)) + " over " + name_of(row.lay) +
                   (overwrite ? ", overwrite" : ", no overwrite"));
      const fs::path at = dir_ / std::to_string(n++);
      lay(row.lay, row.product, at);
      const fs::path t = target_of(row.product, at);
      const std::map<std::string, std::string> before = testing::tree(dir_.path());
      const std::map<std::string, std::string> target_before = testing::tree(t);
      const ExportResult result = run(row.product, at, overwrite);
      const char* expected = overwrite ? row.with : row.without;
      if (expected != kWritten) {
        std::string text(expected);
        text.replace(text.find("{}"), 2, log::path_str(t));
        const std::string what = row.product == Product::map       ? "MAPnn export"
                                 : row.product == Product::save    ? "scenario-as-save export"
                                 : row.product == Product::package ? "mod package"
                                                                   : "copy to DOSBox";
        EXPECT_EQ(result.message, what + " refused: " + text);
        EXPECT_EQ(testing::tree(dir_.path()), before) << "a refusal changes nothing";
        continue;
      }
      ASSERT_TRUE(result.ok) << result.message;
      const std::map<std::string, std::string> after = testing::tree(t);
      const std::set<std::string> written = written_by(row.product);
      for (const std::string& path : written) EXPECT_TRUE(after.contains(path)) << path;
      // Everything else of the target stays as it was: the player's files, other maps folders.
      for (const auto& [path, content] : target_before) {
        if (written.contains(path)) continue;
        const auto kept = after.find(path);
        ASSERT_NE(kept, after.end()) << path << " went";
        EXPECT_EQ(kept->second, content) << path;
      }
      EXPECT_EQ(testing::read_text(dir_ / "outside.txt"), "the player's");
    }
  }
}

}  // namespace
}  // namespace vlk::editor

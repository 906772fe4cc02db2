// The four exports and the editor's Save over the folders a player may have in their target's
// place, with and without overwrite: what each writes, what it removes, what it refuses (the case
// folder as it was), and that everything else of the folder stays as it was, in the same folder.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <vlk/core/log.hpp>
#include <vlk/editor/export.hpp>
#include <vlk/editor/package.hpp>
#include <vlk/save/json.hpp>
#include <vlk/testing/as_user.hpp>
#include <vlk/testing/support.hpp>

#include "editor_kit.hpp"

namespace vlk::editor {
namespace {

namespace fs = std::filesystem;

enum class Product { map, save, package, dosbox, doc_save };

const char* name_of(Product p) {
  switch (p) {
    case Product::map: return "map export";
    case Product::save: return "save export";
    case Product::package: return "package folder";
    case Product::dosbox: return "DOSBox copy";
    default: return "the editor's Save";
  }
}

// What the product's refusals start with ("" for the editor's Save, which has no guard).
std::string refusal_prefix(Product p) {
  switch (p) {
    case Product::map: return "MAPnn export refused: ";
    case Product::save: return "scenario-as-save export refused: ";
    case Product::package: return "mod package refused: ";
    case Product::dosbox: return "copy to DOSBox refused: ";
    default: return "";
  }
}

// What a target holds before the export, and how the export is run there.
enum class Lay {
  empty,
  earlier,          // an earlier export of the same kind
  players,          // the player's files at the top and deep, no export
  earlier_players,  // an earlier export with the player's files at the top and deep
  other_kind,       // folders (and a file) named like files of the other kind of folder
  case_variant,     // files named like the export's own in another letter case
  foreign_lower,    // a map the editor did not write, all 13 files in lower case, no sidecar
  not_manifest,     // an earlier export with a mod.json that is no JSON
  manifest_folder,  // an earlier export with a folder named mod.json
  link,             // an earlier export with links: one under an export's own name, one deep
  other_maps,       // a package with another maps folder and a README
  hand_made,        // a hand-made package
  locked_sub,       // an ordinary user's earlier export with a read-only (555) sub-folder of theirs
  locked_own,       // the same with the folder the export writes into read-only
  users,            // root exporting into an ordinary user's folder
  cwd,              // the working folder, named "."
  mount,            // a mount point (a private tmpfs)
};

const char* name_of(Lay l) {
  switch (l) {
    case Lay::empty: return "an empty folder";
    case Lay::earlier: return "an earlier export";
    case Lay::players: return "a player's folder";
    case Lay::earlier_players: return "an earlier export with the player's files";
    case Lay::other_kind: return "folders named like files of the other kind";
    case Lay::case_variant: return "case variants of the export's names";
    case Lay::foreign_lower: return "a lower-case map the editor did not write";
    case Lay::not_manifest: return "a mod.json that is no JSON";
    case Lay::manifest_folder: return "a folder named mod.json";
    case Lay::link: return "a folder holding links";
    case Lay::other_maps: return "a package with another maps folder";
    case Lay::hand_made: return "a hand-made package";
    case Lay::locked_sub: return "a user's read-only sub-folder";
    case Lay::locked_own: return "a user's read-only folder that the export writes into";
    case Lay::users: return "a user's folder, written by root";
    case Lay::cwd: return "the working folder";
    default: return "a mount point";
  }
}

// How an export ends: written (ok), refused by its guard (nothing written; the text follows the
// product's refusal prefix), written but failing the check of the written folder, or failed
// while writing with nothing changed (these two give their whole message). "{t}" stands for the
// target as the export names it, "{s}" for the map a DOSBox copy copies.
enum class Is { written, refused, written_not_ok, failed };

struct Outcome {
  Is is = Is::written;
  const char* text = nullptr;
};

constexpr Outcome W{};
constexpr Outcome kNotEmpty{Is::refused, "{t} exists and is not empty; confirm overwriting (CLI: --force)"};
constexpr Outcome kForeign{Is::refused,
                           "{t} holds a map the editor did not write (an original map?); it is never overwritten: "
                           "choose another folder"};
constexpr Outcome kNoPackage{Is::refused,
                             "{t} holds notes.txt and no mod.json: a package is written only into an empty folder or "
                             "over a package; choose another folder"};
constexpr Outcome kNotJson{Is::refused,
                           "{t} holds a mod.json that is no package manifest ((document): invalid JSON, line 1, "
                           "column 1: invalid literal, expected 'null'): a package is written only into an empty "
                           "folder or over a package; choose another folder"};
constexpr Outcome kManifestFolder{Is::refused,
                                  "{t} holds a mod.json that is no package manifest (a folder, not a regular file): a "
                                  "package is written only into an empty folder or over a package; choose another "
                                  "folder"};
constexpr Outcome kLinkInside{Is::refused,
                              "{t} holds the symbolic link private/link; an export never writes into a folder "
                              "holding a link: remove it or choose another folder"};
constexpr Outcome kReadsAsSave{Is::written_not_ok,
                               "{t} was written but does not pass the folder rules: CI.DAT is missing"};
constexpr Outcome kManifestCollision{Is::written_not_ok,
                                     "{t} was written but is not a valid mod package: mod.json: differs only in "
                                     "letter case from 'Mod.Json' (case collision)"};
// A folder this user may not write: refused before anything is written.
constexpr Outcome kLockedTop{Is::failed,
                             "writing {t} failed: cannot write into it: Permission denied; nothing was changed"};
constexpr Outcome kLockedTopDosbox{Is::failed,
                                   "copying {s} to {t} failed: cannot write into it: Permission denied; nothing was "
                                   "changed"};
constexpr Outcome kLockedTopSave{Is::failed, "{t}: cannot write into it: Permission denied; nothing was changed"};
constexpr Outcome kLockedMaps{Is::failed,
                              "writing {t} failed: maps/table: cannot write into it: Permission denied; nothing "
                              "was changed"};

struct Row {
  Lay lay;
  Product product;
  Outcome without;                        // without overwrite
  Outcome with;                           // with overwrite
  std::vector<std::string> removed = {};  // below the target: what a write removes
};

// The editor's Save has no guard and no overwrite: it writes wherever its caller sends it.
const std::vector<Row>& rows() {
  using enum Lay;
  using enum Product;
  static const std::vector<Row> table = {
      {empty, map, W, W},
      {empty, save, W, W},
      {empty, package, W, W},
      {empty, dosbox, W, W},
      {empty, doc_save, W, W},
      {earlier, map, kNotEmpty, W},
      {earlier, save, kNotEmpty, W},
      {earlier, package, kNotEmpty, W},
      {earlier, dosbox, kNotEmpty, W},
      {earlier, doc_save, W, W},
      // A package never goes out with the files of a folder that is no package.
      {players, map, kNotEmpty, W},
      {players, save, kNotEmpty, W},
      {players, package, kNoPackage, kNoPackage},
      {players, dosbox, kNotEmpty, W},
      {players, doc_save, W, W},
      {earlier_players, map, kNotEmpty, W},
      {earlier_players, save, kNotEmpty, W},
      {earlier_players, package, kNotEmpty, W},
      {earlier_players, dosbox, kNotEmpty, W},
      {earlier_players, doc_save, W, W},
      // Files of the other kind of folder go in any letter case; folders of their names stay. The
      // map export's check then finds a folder CE.DAT, which makes the folder read as a save.
      {other_kind, map, kNotEmpty, kReadsAsSave, {"CJ.DAT"}},
      {other_kind, save, kNotEmpty, W, {"MAP"}},
      {other_kind, package, kNotEmpty, W},
      {other_kind, dosbox, kNotEmpty, W, {"CJ.DAT"}},
      {other_kind, doc_save, W, W, {"CJ.DAT"}},
      // Another spelling of the export's own names is the player's, but for the files of the
      // other kind of folder, which go in any letter case. A package folder holding two
      // spellings of one name reads back as no package.
      {case_variant, map, kNotEmpty, W, {"sav", "ci.DAT"}},
      {case_variant, save, kNotEmpty, W, {"map"}},
      {case_variant, package, kNotEmpty, kManifestCollision},
      {case_variant, dosbox, kNotEmpty, W, {"sav", "ci.DAT"}},
      {case_variant, doc_save, W, W, {"sav", "ci.DAT"}},
      {foreign_lower, map, kForeign, kForeign},
      {foreign_lower, save, kForeign, kForeign},
      {foreign_lower, package, kForeign, kForeign},
      {foreign_lower, dosbox, kForeign, kForeign},
      {foreign_lower, doc_save, W, W},
      {not_manifest, map, kNotEmpty, W},
      {not_manifest, save, kNotEmpty, W},
      {not_manifest, package, kNotJson, kNotJson},
      {not_manifest, dosbox, kNotEmpty, W},
      {not_manifest, doc_save, W, W},
      {manifest_folder, map, kNotEmpty, W},
      {manifest_folder, save, kNotEmpty, W},
      {manifest_folder, package, kManifestFolder, kManifestFolder},
      {manifest_folder, dosbox, kNotEmpty, W},
      {manifest_folder, doc_save, W, W},
      // A link under an export's own name is replaced itself, the player's link stays; a package
      // would ship its links and is refused.
      {link, map, kNotEmpty, W},
      {link, save, kNotEmpty, W},
      {link, package, kLinkInside, kLinkInside},
      {link, dosbox, kNotEmpty, W},
      {link, doc_save, W, W},
      {other_maps, map, kNotEmpty, W},
      {other_maps, save, kNotEmpty, W},
      {other_maps, package, kNotEmpty, W},
      {other_maps, dosbox, kNotEmpty, W},
      {other_maps, doc_save, W, W},
      {hand_made, map, kNotEmpty, W},
      {hand_made, save, kNotEmpty, W},
      {hand_made, package, kNotEmpty, W},
      {hand_made, dosbox, kNotEmpty, W},
      {hand_made, doc_save, W, W},
      {locked_sub, map, kNotEmpty, W},
      {locked_sub, save, kNotEmpty, W},
      {locked_sub, package, kNotEmpty, W},
      {locked_sub, dosbox, kNotEmpty, W},
      {locked_sub, doc_save, W, W},
      {locked_own, map, kNotEmpty, kLockedTop},
      {locked_own, save, kNotEmpty, kLockedTop},
      {locked_own, package, kNotEmpty, kLockedMaps},
      {locked_own, dosbox, kNotEmpty, kLockedTopDosbox},
      {locked_own, doc_save, kLockedTopSave, kLockedTopSave},
      {users, map, kNotEmpty, W},
      {users, save, kNotEmpty, W},
      {users, package, kNotEmpty, W},
      {users, dosbox, kNotEmpty, W},
      {users, doc_save, W, W},
      {cwd, map, kNotEmpty, W},
      {cwd, save, kNotEmpty, W},
      {cwd, package, kNotEmpty, W},
      {cwd, dosbox, kNotEmpty, W},
      {cwd, doc_save, W, W},
      {mount, map, kNotEmpty, W},
      {mount, save, kNotEmpty, W},
      {mount, package, kNotEmpty, W},
      {mount, dosbox, kNotEmpty, W},
      {mount, doc_save, W, W},
  };
  return table;
}

std::string filled(std::string text, const std::string& target, const std::string& source) {
  for (const auto& [mark, value] : {std::pair<std::string, std::string>{"{t}", target}, {"{s}", source}}) {
    for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + value.size()))
      text.replace(at, mark.size(), value);
  }
  return text;
}

// Every entry below `root` with its mode and owner (links themselves), by its path below `root`,
// and the root itself under "" with its device and inode: what "touches nothing else" keeps.
std::map<std::string, std::string> meta_of(const fs::path& root) {
  std::map<std::string, std::string> out;
  const auto line = [](const fs::path& path, bool with_inode) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return std::string("<lstat failed: ") + std::strerror(errno) + ">";
    std::string text = std::to_string(st.st_mode) + " " + std::to_string(st.st_uid) + ":" + std::to_string(st.st_gid);
    if (with_inode) text += " dev " + std::to_string(st.st_dev) + " ino " + std::to_string(st.st_ino);
    return text;
  };
  out[""] = line(root, true);
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it)
    out[it->path().lexically_relative(root).generic_string()] = line(it->path(), false);
  return out;
}

// What differs between two trees, path by path, short enough to read.
std::vector<std::string> tree_changes(const std::map<std::string, std::string>& before,
                                      const std::map<std::string, std::string>& after) {
  std::vector<std::string> out;
  for (const auto& [path, content] : before) {
    const auto now = after.find(path);
    if (now == after.end()) {
      out.push_back(path + " went");
    } else if (now->second != content) {
      out.push_back(path + " changed");
    }
  }
  for (const auto& [path, content] : after)
    if (!before.contains(path)) out.push_back(path + " appeared");
  return out;
}

class ExportTable : public ::testing::Test {
 protected:
  void SetUp() override {
    doc_ = Document::create_blank(testkit::game_tables(), 3, "TABLE");
    doc_->set_map_info(save::Json::parse(R"({"author":"Ann","license":"CC0-1.0"})"));
    ASSERT_TRUE(export_map(*doc_, dir_ / "source", ExportOptions{}).ok);
    dir_.write("outside.txt", "the player's");
    // What each product writes into an empty folder, to compare the written files with.
    for (const Product p : {Product::map, Product::save, Product::package, Product::dosbox, Product::doc_save}) {
      const fs::path at = dir_ / "ref" / name_of(p);
      fs::create_directories(at / "c" / "KALOMBRA" / "T6");
      const ExportResult result = run(p, at, false);
      ASSERT_TRUE(result.ok) << result.message;
      reference_[p] = testing::tree(target_of(p, at));
    }
  }

  // The folder an export of `p` writes in the case folder `at`.
  static fs::path target_of(Product p, const fs::path& at) {
    return p == Product::dosbox ? dosbox_slot_folder(at / "c", 3) : at / "T";
  }

  // Runs the export of `p` into the case folder `at`, or, with `dot`, into the working folder as
  // "." (the DOSBox copy names its drive C from the slot as "../../..").
  ExportResult run(Product p, const fs::path& at, bool overwrite, const std::string& folder = "table",
                   bool dot = false) {
    ExportOptions options;
    options.overwrite = overwrite;
    const fs::path target = dot ? fs::path(".") : target_of(p, at);
    switch (p) {
      case Product::map: return export_map(*doc_, target, options);
      case Product::save: return export_scenario_save(*doc_, target, options, sim::RuleOptions{});
      case Product::package: {
        PackageSettings s;
        s.version = "1.0.0";
        s.folder = folder;
        return export_package(*doc_, target, s, originals_, options);
      }
      case Product::dosbox: return copy_to_dosbox(dir_ / "source", dot ? fs::path("../../..") : at / "c", 3, overwrite);
      default: {
        const save::IoReport report = doc_->save(target);
        ExportResult result;
        result.ok = report.ok();
        result.message = report.ok() ? std::string() : report.summary();
        if (result.ok) result.written = target;
        return result;
      }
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
    const auto earlier = [&](const std::string& folder = "table") {
      const ExportResult first = run(p, at, false, folder);
      ASSERT_TRUE(first.ok) << first.message;
    };
    switch (lay) {
      case Lay::empty: fs::create_directories(t); break;
      case Lay::earlier:
      case Lay::cwd:
      case Lay::mount:
      case Lay::locked_own: earlier(); break;
      case Lay::players:
        put("notes.txt", "mine");
        put("private/deep/secret.txt", "mine too");
        break;
      case Lay::earlier_players:
        earlier();
        put("notes.txt", "mine");
        put("private/deep/secret.txt", "mine too");
        if (p == Product::package) put("maps/table/notes.txt", "mine as well");
        break;
      case Lay::other_kind:
        earlier();
        if (p == Product::save) {
          put("map/x", "mine");
          put("MAP", "mine");
        } else if (p == Product::package) {
          put("maps/table/ci.dat/x.txt", "mine");
          put("maps/table/SAV", "mine");
        } else {
          put("sav/x", "mine");
          put("ci.dat/x", "mine");
          put("CE.DAT/x", "mine");
          put("CJ.DAT", "mine");
        }
        break;
      case Lay::case_variant:
        earlier();
        if (p == Product::package) {
          put("Mod.Json", testing::read_text(t / "mod.json"));
        } else if (p == Product::save) {
          put("av.dat", "mine");
          put("map", "mine");
          put("Sav", "mine");
        } else {
          put("av.dat", "mine");
          put("velkor.JSON", "mine");
          put("sav", "mine");
          put("ci.DAT", "mine");
        }
        break;
      case Lay::foreign_lower:
        for (std::size_t i = 0; i < save::kMapFileCount; ++i) {
          const std::string file(save::kSpecs[i].name);
          put(detail::lower(file), testing::read_text(dir_ / "source" / file));
        }
        break;
      case Lay::not_manifest:
        earlier();
        put("mod.json", "not json");
        break;
      case Lay::manifest_folder:
        earlier();
        fs::remove(t / "mod.json");
        put("mod.json/inside.txt", "mine");
        break;
      case Lay::link:
        earlier();
        put("notes.txt", "mine");
        fs::create_directories(t / "private");
        fs::create_symlink(dir_ / "outside.txt", t / "private" / "link");
        if (p != Product::package) {
          fs::remove(t / "MB.DAT");
          fs::create_symlink(dir_ / "outside.txt", t / "MB.DAT");
        }
        break;
      case Lay::other_maps: {
        PackageSettings s;
        s.version = "1.0.0";
        s.folder = "other";
        ASSERT_TRUE(export_package(*doc_, t, s, originals_, ExportOptions{}).ok);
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
      case Lay::locked_sub:
        earlier();
        put("private/secret.txt", "mine");
        break;
      case Lay::users:
        // The package goes under a maps folder of its own, which root makes in the user's folder.
        earlier(p == Product::package ? "other" : "table");
        put("notes.txt", "mine");
        break;
    }
  }

  // The paths below its target that an export of `p` writes, and the folders it makes for them.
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
  static std::set<std::string> folders_of(Product p) {
    return p == Product::package ? std::set<std::string>{"maps", "maps/table"} : std::set<std::string>{};
  }

  // Runs the export of one cell laid in the case folder `at` and checks it against the row: the
  // problems found, empty when all is as the row says. Everything is looked at where the export
  // runs (in a child as the ordinary user, or behind a private mount), so the problems come back
  // as texts.
  std::vector<std::string> run_and_check(const Row& row, bool overwrite, const fs::path& at) {
    std::vector<std::string> problems;
    const auto problem = [&](const std::string& text) { problems.push_back(text); };
    const fs::path t = target_of(row.product, at);
    const std::string t_rel = t.lexically_relative(at).generic_string() + "/";
    const bool dot = row.lay == Lay::cwd;
    const std::map<std::string, std::string> before = testing::tree(at);
    const std::map<std::string, std::string> meta = meta_of(t);
    const std::string outside = testing::read_text(dir_ / "outside.txt");

    std::optional<fs::path> back;
    if (dot) {
      back = fs::current_path();
      fs::current_path(t);
    }
    const ExportResult result = run(row.product, at, overwrite, "table", dot);
    if (dot) {
      // The working folder is the folder it was, and still there.
      std::error_code ec;
      const fs::path now = fs::current_path(ec);
      if (ec || !fs::exists(now)) problem("the working folder is gone");
      if (meta_of(".").at("") != meta.at("")) problem("the working folder is another folder");
      fs::current_path(*back);
    }

    const Outcome expected = overwrite ? row.with : row.without;
    const fs::path named =
        dot ? (row.product == Product::dosbox ? dosbox_slot_folder("../../..", 3) : fs::path(".")) : t;
    const std::string shown = log::path_str(named);
    std::string want_message;
    if (expected.is == Is::refused)
      want_message = refusal_prefix(row.product) + filled(expected.text, shown, log::path_str(dir_ / "source"));
    if (expected.is == Is::written_not_ok || expected.is == Is::failed)
      want_message = filled(expected.text, shown, log::path_str(dir_ / "source"));
    if (expected.is != Is::written && result.message != want_message)
      problem("message: " + result.message + "\n  wanted: " + want_message);
    if (result.ok != (expected.is == Is::written))
      problem("ok is " + std::string(result.ok ? "true" : "false") + ": " + result.message);
    if (testing::read_text(dir_ / "outside.txt") != outside) problem("the file outside the target changed");
    const std::map<std::string, std::string> after = testing::tree(at);
    const std::map<std::string, std::string> meta_after = meta_of(t);
    if (meta_after.at("") != meta.at("")) problem("the target is another folder or lost its mode or owner");

    if (expected.is == Is::refused || expected.is == Is::failed) {
      if (!result.written.empty()) problem("a refusal names a written folder");
      for (const std::string& change : tree_changes(before, after)) problem("a refusal changed something: " + change);
      if (meta_after != meta) problem("a refusal changed a mode or owner");
      return problems;
    }

    if (row.product != Product::doc_save && result.written != named)
      problem("written names " + log::path_str(result.written));
    const std::set<std::string> written = written_by(row.product);
    const std::set<std::string> folders = folders_of(row.product);
    const std::set<std::string> removed(row.removed.begin(), row.removed.end());
    const std::map<std::string, std::string>& reference = reference_.at(row.product);
    for (const std::string& path : written) {
      const auto got = after.find(t_rel + path);
      const fs::file_status status = fs::symlink_status(t / path);
      if (got == after.end() || !fs::is_regular_file(status)) {
        problem(path + " is not written as a regular file");
      } else if (got->second != reference.at(path)) {
        problem(path + " differs from the same export into an empty folder");
      }
    }
    for (const std::string& path : removed) {
      if (!before.contains(t_rel + path)) problem(path + " was not there to be removed");
      if (after.contains(t_rel + path)) problem(path + " was not removed");
    }
    // Everything else of the case folder stays as it was, mode and owner included, and nothing
    // but the export's own files appears.
    for (const auto& [path, content] : before) {
      const std::string below = path.starts_with(t_rel) ? path.substr(t_rel.size()) : std::string();
      if (written.contains(below) || removed.contains(below)) continue;
      const auto kept = after.find(path);
      if (kept == after.end()) {
        problem(path + " went");
      } else if (kept->second != content) {
        problem(path + " changed");
      } else if (!below.empty() && meta.contains(below) && meta_after.at(below) != meta.at(below)) {
        problem(path + " changed its mode or owner");
      }
    }
    for (const auto& [path, content] : after) {
      if (before.contains(path)) continue;
      const std::string below = path.starts_with(t_rel) ? path.substr(t_rel.size()) : std::string();
      if (!written.contains(below) && !folders.contains(below)) problem(path + " appeared");
    }
    if (row.lay == Lay::users) {
      const std::string user =
          " " + std::to_string(testing::kOrdinaryUser) + ":" + std::to_string(testing::kOrdinaryGroup);
      for (const auto& [path, line] : meta_after) {
        const std::string owner = line.substr(line.find(' '), user.size());
        if (owner != user) problem("'" + path + "' is owned by" + owner + ", not by the folder's user");
      }
    }
    return problems;
  }

  testing::TempDir dir_;
  std::unique_ptr<Document> doc_;
  const mods::OriginalFiles originals_;
  std::map<Product, std::map<std::string, std::string>> reference_;
};

TEST_F(ExportTable, WritesRemovesRefusesAndKeepsAsEachRowSays) {
  int n = 0;
  std::vector<std::string> skipped;
  for (const Row& row : rows()) {
    for (const bool overwrite : {false, true}) {
      const std::string cell = std::string(name_of(row.product)) + " over " + name_of(row.lay) +
                               (overwrite ? ", overwrite" : ", no overwrite");
      SCOPED_TRACE(cell);
      const fs::path at = dir_ / std::to_string(n++);
      lay(row.lay, row.product, at);
      if (HasFatalFailure()) return;
      const fs::path t = target_of(row.product, at);
      const auto report = [&](const std::vector<std::string>& problems) {
        for (const std::string& problem : problems) ADD_FAILURE() << problem;
      };
      switch (row.lay) {
        case Lay::locked_sub:
        case Lay::locked_own: {
          testing::give_to_ordinary_user(at);
          const fs::path locked = row.lay == Lay::locked_sub        ? t / "private"
                                  : row.product == Product::package ? t / "maps" / "table"
                                                                    : t;
          ASSERT_EQ(::chmod(locked.c_str(), 0555), 0) << std::strerror(errno);
          testing::as_ordinary_user([&] { report(run_and_check(row, overwrite, at)); });
          break;
        }
        case Lay::users:
          if (!testing::running_as_root()) {
            skipped.push_back(cell + ": needs root");
            break;
          }
          testing::give_to_ordinary_user(t);
          report(run_and_check(row, overwrite, at));
          break;
        case Lay::mount: {
          // The target becomes a tmpfs of its own in a private mount namespace, holding what it held.
          const testing::StoppedWrite child =
              testing::run_with_write_stop(testing::WriteStop::full_disk, t, 16u << 20, [&] {
                const std::vector<std::string> problems = run_and_check(row, overwrite, at);
                if (problems.empty()) return;
                for (const std::string& problem : problems) std::fprintf(stderr, "%s\n", problem.c_str());
                throw std::runtime_error("problems");
              });
          if (!child.supported) {
            skipped.push_back(cell + ": no private mount here");
            break;
          }
          EXPECT_TRUE(child.child.exited && child.child.exit_code == 0) << child.child.err;
          break;
        }
        default: report(run_and_check(row, overwrite, at)); break;
      }
    }
  }
  for (const std::string& cell : skipped) std::printf("skipped: %s\n", cell.c_str());
}

}  // namespace
}  // namespace vlk::editor

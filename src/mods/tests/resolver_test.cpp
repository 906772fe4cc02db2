/*
 * Checks which mods the resolver loads, in what order, and the text it records for each mod left
 * out. Small cases describe mods in a compact form that short_package() turns into parsed
 * packages; these go through resolve() as pointers, and the result is compared as id lists and
 * record strings. A Resolution points back at the packages it was given, so their storage must
 * stay alive and unmoved until the checks are done. Generated chains and rings cover large sets,
 * and the last test has a Python script compare the results for random mod folders.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <vlk/mods/json_value.hpp>
#include <vlk/mods/mod_setup.hpp>
#include <vlk/mods/resolver.hpp>
#include <vlk/testing/support.hpp>

#include "mod_kit.hpp"

namespace vlk::mods {
namespace {

using Ids = std::vector<std::string>;

// A mod in the short form the cases use. The extra text goes into the manifest JSON as it stands,
// for example "load_before":["c"], so it must be a valid list of members or empty.
struct Mod {
  std::string id;
  std::string extra;  // further manifest members
  std::string version = "1.0.0";
};

struct Case {
  std::string name;
  std::vector<Mod> mods;
  // No value means that no list was given: all installed mods then count as enabled and free
  // choices go by id. With a list, free choices follow its order, and installed mods outside it
  // are excluded as disabled.
  std::optional<Ids> enabled;
  // An empty edition turns the edition check off: in the last case a mod made for floppy and cd
  // still loads.
  std::string edition;
  Ids order;
  std::map<std::string, std::string> excluded;  // id -> the record's to_string
};

// The manifest reader wants ids of two characters or more; the resolver takes any id. The cases
// write every id as "m_" and one letter in the manifest, and the letter alone is used after.
std::string shorten(const std::string& id) { return id.starts_with("m_") ? id.substr(2) : id; }

// Parses a real manifest with widened ids, then shortens the mod's own id and the ids in all four
// lists that name other mods. All of them must be shortened together, or a reference to "m_b"
// would no longer match the mod "b". Longer ids such as "v10" pass through unchanged.
Package short_package(const Mod& m) {
  // Every quoted single lower-case letter "x" becomes "m_x".
  std::string extra;
  // {"b":"*"} becomes {"m_b":"*"}: the "*" is not a lower-case letter, and a word such as "any"
  // has no closing quote two places after its opening one. The bound i + 2 keeps the look-ahead
  // inside the string.
  for (std::size_t i = 0; i < m.extra.size(); ++i) {
    if (i + 2 < m.extra.size() && m.extra[i] == '"' && m.extra[i + 1] >= 'a' && m.extra[i + 1] <= 'z' &&
        m.extra[i + 2] == '"') {
      extra += std::string("\"m_") + m.extra[i + 1] + '"';
      // With the loop's own step this passes all three characters, so the closing quote is neither
      // copied twice nor taken for an opening one.
      i += 2;
    } else {
      extra += m.extra[i];
    }
  }
  Package p = kit::package_of(kit::manifest_json(m.id.size() == 1 ? "m_" + m.id : m.id, extra, m.version));
  ModManifest& manifest = *p.manifest;
  manifest.id = shorten(manifest.id);
  for (auto& d : manifest.dependencies) d.id = shorten(d.id);
  for (auto& c : manifest.conflicts) c.id = shorten(c.id);
  for (auto& id : manifest.load_after) id = shorten(id);
  for (auto& id : manifest.load_before) id = shorten(id);
  // Set after the id is shortened, so that records and log lines show /mods/a and not /mods/m_a.
  p.location = std::filesystem::path("/mods") / manifest.id;
  return p;
}

// The caller owns the storage because the returned Resolution holds pointers into it; it must
// outlive the result and must not be changed while the result is in use.
Resolution resolve_mods(const std::vector<Mod>& mods, const std::optional<Ids>& enabled, const std::string& edition,
                        std::vector<Package>& storage) {
  storage.clear();
  for (const auto& m : mods) storage.push_back(short_package(m));
  // Pointers are taken in a second pass, once all packages are in place. Taking them while the
  // vector still grows would leave the earlier ones dangling after a reallocation.
  std::vector<const Package*> available;
  for (const auto& p : storage) available.push_back(&p);
  ResolveRequest request;
  // The version that "game" ranges are tested against; the case asking for >=1.1.0 is refused
  // because of it.
  request.game_version = Semver{1, 0, 0, {}};
  request.edition = edition;
  request.enabled = enabled;
  return resolve(available, request);
}

// Gives the whole record text, reason included, so that a test has to spell out only the path.
std::string cycle_text(std::string_view path) {
  return fmt::format("cycle: load-order cycle {} (each must load before the next: dependencies, load_after, load_before)",
                     path);
}

// Compares the full load order and the full set of records, so an unexpected record fails a case
// just as a missing one does.
TEST(ResolveMods, CasesGiveTheirOrderAndRecords) {
  // Some contrasts matter here. An optional dependency that is disabled leaves its dependant
  // loaded, but one installed in the wrong version excludes it. A one-sided conflict drops only
  // the mod declaring it; a mutual one drops both. In "cycle", a and b wait for each other and are
  // excluded, c falls because it depends on a, and d still loads because load_after does not
  // require a to be loaded. In the first list case the list c, a, b gives a, b, c, since c has to
  // wait for b.
  const std::vector<Case> cases = {
      {"empty", {}, std::nullopt, "", {}, {}},
      {"list order with load_before",
       {{"a", ""}, {"b", R"("load_before":["c"])"}, {"c", ""}},
       Ids{"c", "a", "b"}, "", {"a", "b", "c"}, {}},
      {"load_before without a list", {{"z", R"("load_before":["a"])"}, {"a", ""}}, std::nullopt, "", {"z", "a"}, {}},
      {"id order without hints", {{"z", ""}, {"a", ""}}, std::nullopt, "", {"a", "z"}, {}},
      {"not installed and disabled",
       {{"a", ""}, {"b", ""}},
       Ids{"g", "a"}, "", {"a"},
       {{"g", "not installed: enabled, but no usable package with this id is in the mods folder"},
        {"b", "disabled: installed, but not enabled"}}},
      {"dependency chain",
       {{"a", R"("dependencies":{"b":"*"})"}, {"b", R"("dependencies":{"c":">=1.0.0"})"}},
       std::nullopt, "", {},
       {{"b", "missing dependency: needs 'c' >=1.0.0, which is not installed"},
        {"a", "dependency not loaded: needs 'b' *, which is not loaded (missing dependency)"}}},
      {"optional dependency disabled",
       {{"a", R"("dependencies":{"b":{"version":"*","optional":true}})"}, {"b", ""}},
       Ids{"a"}, "", {"a"}, {{"b", "disabled: installed, but not enabled"}}},
      {"optional dependency out of range",
       {{"a", R"("dependencies":{"b":{"version":">=2.0.0","optional":true}})"}, {"b", ""}},
       std::nullopt, "", {"b"},
       {{"a", "dependency version: needs 'b' >=2.0.0 (optional), but 1.0.0 is installed"}}},
      {"required dependency disabled",
       {{"a", R"("dependencies":{"b":"*"})"}, {"b", ""}},
       Ids{"a"}, "", {},
       {{"a", "dependency disabled: needs 'b' *, which is installed but not enabled"},
        {"b", "disabled: installed, but not enabled"}}},
      {"one-sided conflict",
       {{"a", R"("conflicts":{"b":"^1.0.0"})"}, {"b", ""}},
       std::nullopt, "", {"b"},
       {{"a", "conflict: declares a conflict with 'b' 1.0.0 (conflict range ^1.0.0)"}}},
      {"conflict outside its range", {{"a", R"("conflicts":{"b":">=2.0.0"})"}, {"b", ""}}, std::nullopt, "", {"a", "b"}, {}},
      {"mutual conflict and a dependant",
       {{"a", R"("conflicts":{"b":"*"})"}, {"b", R"("conflicts":{"a":"*"})"}, {"c", R"("dependencies":{"a":"*"})"}},
       std::nullopt, "", {},
       {{"a", "conflict: declares a conflict with 'b' 1.0.0 (conflict range *)"},
        {"b", "conflict: declares a conflict with 'a' 1.0.0 (conflict range *)"},
        {"c", "dependency not loaded: needs 'a' *, which is not loaded (conflict)"}}},
      {"cycle",
       {{"a", R"("load_after":["b"])"}, {"b", R"("load_after":["a"])"}, {"c", R"("dependencies":{"a":"*"})"},
        {"d", R"("load_after":["a"])"}},
       std::nullopt, "", {"d"},
       {{"a", cycle_text("a -> b -> a")},
        {"b", cycle_text("b -> a -> b")},
        {"c", "dependency not loaded: needs 'a' *, which is not loaded (cycle)"}}},
      {"stuck behind a cycle is not a cycle member",
       {{"a", R"("load_after":["b"])"}, {"b", R"("load_after":["a"])"}, {"e", R"("load_after":["a","b"])"}},
       std::nullopt, "", {"e"},
       {{"a", cycle_text("a -> b -> a")}, {"b", cycle_text("b -> a -> b")}}},
      {"game version",
       {{"a", R"("game":">=1.1.0")"}}, std::nullopt, "", {},
       {{"a", "incompatible game version: needs Velkor >=1.1.0, this is 1.0.0"}}},
      {"api versions",
       {{"v10", R"("api":"1.0")"}, {"v09", R"("api":"0.9")"}, {"v11", R"("api":"1.1")"}, {"v20", R"("api":"2.0")"},
        {"none", ""}},
       std::nullopt, "", {"none", "v10"},
       {{"v09", "incompatible Lua API: needs Lua API 0.9, this Velkor provides 1.0"},
        {"v11", "incompatible Lua API: needs Lua API 1.1, this Velkor provides 1.0"},
        {"v20", "incompatible Lua API: needs Lua API 2.0, this Velkor provides 1.0"}}},
      {"edition tested",
       {{"a", R"("editions":["any"])"}, {"b", R"("editions":["floppy","cd"])"}}, std::nullopt, "dos", {"a"},
       {{"b", "wrong edition: made for edition(s) floppy, cd, the installed edition is dos"}}},
      {"edition not tested", {{"a", ""}, {"b", R"("editions":["floppy","cd"])"}}, std::nullopt, "", {"a", "b"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared before the result, so the packages outlive the pointers in it, and fresh for each
    // case.
    std::vector<Package> storage;
    const Resolution r = resolve_mods(c.mods, c.enabled, c.edition, storage);
    EXPECT_EQ(r.load_order_ids(), c.order);
    std::map<std::string, std::string> excluded;
    std::string previous;
    for (const auto& record : r.excluded) {
      // Checked on the vector itself because the map below would sort the records and drop a
      // repeated id. The strict comparison refuses duplicates too, and as the first one is
      // compared with an empty string, also an empty id.
      EXPECT_LT(previous, record.id) << "records sorted by id";
      previous = record.id;
      excluded.emplace(record.id, record.to_string());
    }
    EXPECT_EQ(excluded, c.excluded);
  }
}

// The list names g, which is not installed, and leaves out b, which a wants only optionally. So a
// loads alone and notes b as missing, while g and b become the two records.
TEST(ResolveMods, RecordsCarryPackageFieldsAndLogLevels) {
  vlk::testing::LogCapture log;
  std::vector<Package> storage;
  const Resolution r = resolve_mods({{"a", R"("dependencies":{"b":{"version":"*","optional":true}})", "1.2.0"},
                                     {"b", "", "2.0.0"}},
                                    Ids{"g", "a"}, "", storage);
  ASSERT_EQ(r.load_order.size(), 1u);
  // Compares addresses: the load order refers to the caller's package and not to a copy.
  EXPECT_EQ(r.load_order[0].package, &storage[0]);
  EXPECT_EQ(r.load_order[0].missing_optional, Ids{"b"});
  const ExcludedMod* g = r.find_excluded("g");
  ASSERT_NE(g, nullptr);
  // With no package behind g there is no version or path to report; b has a package, so its record
  // carries both.
  EXPECT_TRUE(g->version.empty());
  EXPECT_TRUE(g->file.empty());
  const ExcludedMod* b = r.find_excluded("b");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->version, "2.0.0");
  EXPECT_EQ(b->file, std::filesystem::path("/mods/b"));
  EXPECT_EQ(r.find_excluded("a"), nullptr);
  EXPECT_EQ(log.count("mod 'g' not loaded: not installed: "), 1u);
  EXPECT_EQ(log.count("mod 'a' 1.2.0 (/mods/a): optional dependency 'b' is not loaded"), 1u);
  EXPECT_EQ(log.count("mod load order: [a]; 2 excluded"), 1u);
  // An enabled mod that is not installed is logged as a warning. The level is looked for in the
  // captured line's own text.
  for (const auto& line : log.lines()) {
    if (line.find("not installed: enabled") != std::string::npos) {
      EXPECT_NE(line.find("WARN"), std::string::npos);
    }
  }
}

// Of the four entries only storage[0] is used. The null pointer, the package without a manifest
// and the second a are passed over without a record, and the second a loses although its version
// is higher: position in the list decides.
TEST(ResolveMods, FirstPackageOfAnIdWinsAndNullsAreSkipped) {
  std::vector<Package> storage{short_package({"a", "", "1.0.0"}), short_package({"a", "", "2.0.0"})};
  Package bare;
  const std::vector<const Package*> available{nullptr, &bare, &storage[0], &storage[1]};
  const Resolution r = resolve(available, ResolveRequest{Semver{1, 0, 0, {}}, {}, {}, std::nullopt});
  ASSERT_EQ(r.load_order.size(), 1u);
  EXPECT_EQ(r.load_order[0].package, &storage[0]);
  EXPECT_TRUE(r.excluded.empty());
}

TEST(ResolveMods, SelfLoopIsACycleOfOne) {
  // The manifest reader refuses a mod naming itself, so the package is changed after parsing.
  Package p = short_package({"a", ""});
  p.manifest->load_after.push_back("a");
  const std::vector<const Package*> available{&p};
  const Resolution r = resolve(available, ResolveRequest{Semver{1, 0, 0, {}}, {}, {}, std::nullopt});
  EXPECT_TRUE(r.load_order.empty());
  ASSERT_EQ(r.excluded.size(), 1u);
  // The path repeats its start as its end, as in longer cycles, so a single member is written as
  // "a -> a".
  EXPECT_EQ(r.excluded[0].to_string(), cycle_text("a -> a"));
}

// Packages whose manifests are set up in code: `n` mods "m0000".. "m{n-1}", mod i depending on
// each id that `deps(i)` gives (the ids may name mods that do not exist).
std::vector<Package> numbered_mods(std::size_t n, const std::function<std::vector<std::string>(std::size_t)>& deps) {
  std::vector<Package> out;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    // Four digits make id order equal to number order up to 9999, so in these tests excluded[i] is
    // the record of mod i when all mods are excluded.
    Package p = kit::package_of(kit::manifest_json(fmt::format("m{:04}", i), "", "1.0.0"));
    // Added straight to the parsed manifest as required dependencies on any version, so a missing
    // or unloaded target excludes the mod.
    for (const auto& id : deps(i)) p.manifest->dependencies.push_back(Dependency{id, *VersionRange::parse("*"), false});
    p.location = std::filesystem::path("/mods") / p.manifest->id;
    out.push_back(std::move(p));
  }
  return out;
}

// The result keeps addresses of the elements of packages, so pass a named vector that lives as
// long as the result, not a temporary.
Resolution resolve_all(const std::vector<Package>& packages) {
  std::vector<const Package*> available;
  for (const auto& p : packages) available.push_back(&p);
  return resolve(available, ResolveRequest{Semver{1, 0, 0, {}}, {}, {}, std::nullopt});
}

TEST(ResolveMods, LongChainOnAMissingRootNamesEachDependencyAndReasonOnly) {
  // m0000 needs a mod that is not there, and each next mod needs the one before: every detail
  // names its dependency and that one's reason, not the dependency's own detail.
  const auto packages = numbered_mods(3000, [](std::size_t i) {
    return std::vector<std::string>{i == 0 ? std::string("gone") : fmt::format("m{:04}", i - 1)};
  });
  const Resolution r = resolve_all(packages);
  EXPECT_TRUE(r.load_order.empty());
  ASSERT_EQ(r.excluded.size(), 3000u);
  EXPECT_EQ(r.excluded[0].to_string(), "missing dependency: needs 'gone' *, which is not installed");
  EXPECT_EQ(r.excluded[2999].to_string(),
            "dependency not loaded: needs 'm2998' *, which is not loaded (dependency not loaded)");
  // The longest detail here has 60 characters. If each one quoted the detail of its dependency,
  // the text would grow along the chain and pass the limit after a few mods.
  for (const auto& record : r.excluded) EXPECT_LT(record.detail.size(), 80u) << record.id;
}

TEST(ResolveMods, LongRingNamesEachMemberOnceWithItsPathCut) {
  // m(i) needs m(i+1) and the last needs the first: one cycle through every mod.
  const std::size_t n = 2000;
  const auto packages = numbered_mods(n, [&](std::size_t i) {
    return std::vector<std::string>{fmt::format("m{:04}", (i + 1) % n)};
  });
  const Resolution r = resolve_all(packages);
  EXPECT_TRUE(r.load_order.empty());
  ASSERT_EQ(r.excluded.size(), n);
  // The dependency loads first, so the path runs from each mod to the one depending on it.
  std::string head;
  // The path of m0005 goes down through m0000, wraps to m1999 and ends its shown part at m1975 for
  // k = 30. That is 31 names, and 31 + 1969 gives all 2000. Adding n first keeps the unsigned
  // subtraction from going below zero when k passes 5.
  for (std::size_t k = 0; k < 31; ++k) head += fmt::format("m{:04} -> ", (n + 5 - k) % n);
  EXPECT_EQ(r.excluded[5].to_string(), cycle_text(head + "(1969 more) -> m0005"));
  for (const auto& record : r.excluded) EXPECT_EQ(record.reason, ExclusionReason::cycle) << record.id;
}

// Counterpart of the long ring: at 32 members every name is still written and no count appears.
TEST(ResolveMods, CycleOfThirtyTwoIsShownWhole) {
  const std::size_t n = 32;
  const auto packages = numbered_mods(n, [&](std::size_t i) {
    return std::vector<std::string>{fmt::format("m{:04}", (i + 1) % n)};
  });
  const Resolution r = resolve_all(packages);
  std::string path = "m0000";
  // Runs m0000 -> m0031 -> m0030 and so on down to m0001; the last step, k = n, gives 0 and closes
  // the path at its start.
  for (std::size_t k = 1; k <= n; ++k) path += fmt::format(" -> m{:04}", (n - k) % n);
  ASSERT_EQ(r.excluded.size(), n);
  EXPECT_EQ(r.excluded[0].to_string(), cycle_text(path));
}

TEST(ResolveMods, CyclePathIsTheShortestBackToTheStart) {
  // a -> b -> c -> d -> a with the chord b -> d (each mod loads after the one before it): the
  // breadth-first path of a skips c, c's own path goes the whole way round.
  Package a = short_package({"a", R"("load_after":["d"])"});
  Package b = short_package({"b", R"("load_after":["a"])"});
  Package c = short_package({"c", R"("load_after":["b"])"});
  Package d = short_package({"d", R"("load_after":["c","b"])"});
  const std::vector<const Package*> available{&a, &b, &c, &d};
  const Resolution r = resolve(available, ResolveRequest{Semver{1, 0, 0, {}}, {}, {}, std::nullopt});
  ASSERT_EQ(r.excluded.size(), 4u);
  // From b the search reaches c and d in the same step, and d leads back to a, so three steps are
  // enough. The record of c has no such choice: each mod on its way before b has one successor,
  // which gives four steps.
  EXPECT_EQ(r.excluded[0].to_string(), cycle_text("a -> b -> d -> a"));
  EXPECT_EQ(r.excluded[2].to_string(), cycle_text("c -> d -> a -> b -> c"));
}

TEST(ResolveMods, ReasonTexts) {
  EXPECT_EQ(to_string(ExclusionReason::dependency_excluded), "dependency not loaded");
  EXPECT_EQ(to_string(ExclusionReason::incompatible_api), "incompatible Lua API");
  // A value outside the named reasons still gives a printable text.
  EXPECT_EQ(to_string(static_cast<ExclusionReason>(11)), "?");
}

}  // namespace
}  // namespace vlk::mods

namespace vlk::mods {
namespace {

// The python3 that has networkx (the bootstrap installs it for the system python).
std::string python_with_networkx() {
  // The fixed path comes first because a python3 found through PATH may be another installation
  // without the module. The import itself is the test, and its error output is dropped so that a
  // failed try stays quiet.
  for (const char* python : {"/usr/bin/python3", "python3"}) {
    if (vlk::testing::run(std::string(python) + " -c 'import networkx' 2>/dev/null").exit_code == 0) return python;
  }
  // Empty means that neither interpreter could import the module; the caller turns this into a
  // failed assertion with a hint.
  return {};
}

// The script generates the mod folders, the real loader scans and resolves each one, and its
// answer is written beside the input as result.json. Only then does the script run again to check
// all the answers.
TEST(ResolveMods, RandomModSetsAgreeWithNetworkx) {
  const std::string python = python_with_networkx();
  ASSERT_FALSE(python.empty()) << "python3-networkx is not installed (scripts/bootstrap.sh)";
  ASSERT_TRUE(vlk::testing::have_tool("zip"));
  vlk::testing::TempDir dir;
  const std::string script = std::string(VLK_MODS_TEST_SCRIPTS) + "/random_load_orders.py";
  // The commands go through a shell as one string, so each path is quoted as one argument.
  const auto quoted = [](const std::filesystem::path& p) { return vlk::testing::shell_quote(p.string()); };
  ASSERT_EQ(vlk::testing::run(fmt::format("{} {} gen {} 300 7", python, quoted(script), quoted(dir.path()))).exit_code, 0);

  std::size_t sets = 0;
  std::size_t cycles = 0;
  std::size_t lists = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    const auto set_dir = entry.path();
    ModLoadOptions options;
    if (std::filesystem::exists(set_dir / "enabled.json")) {
      const auto parsed = parse_json(vlk::testing::read_text(set_dir / "enabled.json"));
      ASSERT_TRUE(parsed.value);
      // Makes the list present before it is filled, so an empty enabled.json still means "nothing
      // enabled" and not "no list given".
      options.enabled.emplace();
      for (const auto& item : parsed.value->items) options.enabled->push_back(item.string);
      ++lists;
    }
    const LoadedMods loaded(set_dir / "mods", options);
    // Each generated package has to scan cleanly first; otherwise a mod dropped by the scan would
    // look like a wrong load order.
    for (const auto& e : loaded.catalog().entries) ASSERT_EQ(e.status, PackageStatus::ok) << e.reason;
    std::string order;
    for (const auto& id : loaded.resolution().load_order_ids()) order += (order.empty() ? "\"" : ",\"") + id + "\"";
    std::string cycle;
    for (const auto& record : loaded.resolution().excluded) {
      // Only cycle members are handed to the script; mods excluded for other reasons are left out
      // of the result.
      if (record.reason != ExclusionReason::cycle) continue;
      cycle += (cycle.empty() ? "\"" : ",\"") + record.id + "\"";
      ++cycles;
    }
    // An order of a, b without cycles gives {"order":["a","b"],"cycle":[]}. The doubled braces in
    // the format are literal ones, and the lambda turns the text into the bytes that write_file()
    // takes.
    vlk::testing::write_file(set_dir / "result.json", [&] {
      const std::string text = fmt::format(R"({{"order":[{}],"cycle":[{}]}})", order, cycle);
      return std::vector<std::uint8_t>(text.begin(), text.end());
    }());
    ++sets;
  }
  // These counts make sure the random input was worth checking. The cycle counter adds up excluded
  // members, so a ring of three mods adds three.
  EXPECT_EQ(sets, 300u);
  EXPECT_GT(cycles, 20u) << "the random sets should hold cycles";
  EXPECT_GT(lists, 100u);
  const auto check = vlk::testing::run(fmt::format("{} {} check {}", python, quoted(script), quoted(dir.path())));
  EXPECT_EQ(check.exit_code, 0) << check.out;
}

}  // namespace
}  // namespace vlk::mods

/*
 * Checks that parse_manifest turns a mod.json text into a ModManifest or a list of problems, and
 * that load_manifest_file does the same from disk. Many tests start from the small valid text of
 * manifest_with and add or replace members; problems then gives the errors as printed lines, which
 * the tables compare word for word and in order. A reworded message or a changed order of checks
 * therefore fails here. The tests that need files build their own temporary folders, so no test
 * depends on another. Language fallback and the rules for mod ids are checked directly.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include <vlk/mods/json_value.hpp>
#include <vlk/mods/manifest.hpp>
#include <vlk/testing/support.hpp>

namespace vlk::mods {
namespace {

// The smallest valid manifest, with `extra` members added before the closing brace.
std::string manifest_with(std::string_view extra = {}) {
  // The order of members matters. "manifest":1 must stay the 12 characters right after the brace,
  // because SmallRulesTable replaces them by position, and the version must hold the first 1.0.0
  // in the text, because a later test finds it by search. Members in extra come last, without a
  // leading comma, and must not repeat one given here.
  std::string s = R"({"manifest":1,"id":"my_mod","name":"My mod","version":"1.0.0","authors":["Ann"],)"
                  R"("license":"MIT","game":"*")";
  if (!extra.empty()) s += "," + std::string(extra);
  return s + "}";
}

std::vector<std::string> problems(std::string_view text) {
  const auto r = parse_manifest(text);
  // Holds the result to its contract for each text tried: ok() is true exactly when no error is
  // listed.
  EXPECT_EQ(r.ok(), r.errors.empty());
  std::vector<std::string> out;
  for (const auto& e : r.errors) out.push_back(e.to_string());
  return out;
}

using Lines = std::vector<std::string>;

TEST(ParseManifest, SmallestManifestGetsDefaults) {
  const auto r = parse_manifest(manifest_with());
  ASSERT_TRUE(r.ok()) << (r.errors.empty() ? "" : r.errors[0].to_string());
  const ModManifest& m = *r.manifest;
  EXPECT_EQ(m.id, "my_mod");
  EXPECT_EQ(m.version.to_string(), "1.0.0");
  // A missing "editions" becomes "any", unlike an explicit empty list, which FullManifestIsStored
  // expects to stay empty.
  EXPECT_EQ(m.editions, Lines{"any"});
  EXPECT_FALSE(m.remake_only);
  EXPECT_FALSE(m.api);
  EXPECT_TRUE(m.description.empty());
  EXPECT_TRUE(m.homepage.empty());
  EXPECT_TRUE(m.dependencies.empty());
  EXPECT_TRUE(m.settings.empty());
  EXPECT_TRUE(m.game.any());
}

TEST(ParseManifest, FullManifestIsStored) {
  // Uses the less common spellings that are still valid: an API version with leading zeros, which
  // reads as 1.0, a dependency given as an object instead of a bare range, a name given per
  // language, and a custom x- member whose value is an object.
  const auto r = parse_manifest(manifest_with(
      R"("description":{"en":"A","de":"B"},"homepage":"https://x.example","api":"01.00","editions":[],)"
      R"("dependencies":{"base":"^1.0.0","extra":{"version":">=2.0.0","optional":true}},"conflicts":{"bad":"<1.0.0"},)"
      R"("load_after":["base"],"load_before":["other"],"contents":{"rules":["rules/a.json"],"texts":"texts",)"
      R"("maps":["maps/MAP01"],"scripts":{"sim":"scripts/sim.lua"}},"recommends_options":["tweak.fast_trains"],)"
      R"("remake_only":true,"tags":["rules","maps"],"x-note":{"anything":1},)"
      R"("settings":[{"id":"speed","type":"int","default":3,"min":1,"max":5,"name":"Speed"},)"
      R"({"id":"mode","type":"choice","default":"b","choices":["a","b"],"name":{"en":"Mode"}}])"));
  ASSERT_TRUE(r.ok()) << r.errors[0].to_string();
  const ModManifest& m = *r.manifest;
  EXPECT_EQ(m.description.get("de"), "B");
  // The inner parentheses are needed because the preprocessor would otherwise take the comma in
  // ApiVersion{1, 0} as the end of a macro argument.
  EXPECT_EQ((m.api == ApiVersion{1, 0}), true);
  EXPECT_TRUE(m.editions.empty());
  ASSERT_EQ(m.dependencies.size(), 2u);
  // Entry 0 is base, whose bare range makes it required; entry 1 is extra, whose object form sets
  // the optional flag.
  EXPECT_FALSE(m.dependencies[0].optional);
  EXPECT_TRUE(m.dependencies[1].optional);
  EXPECT_EQ(m.dependencies[1].range.text(), ">=2.0.0");
  ASSERT_EQ(m.conflicts.size(), 1u);
  ASSERT_TRUE(m.contents.scripts);
  EXPECT_EQ(m.contents.scripts->sim, "scripts/sim.lua");
  EXPECT_EQ(m.contents.maps, Lines{"maps/MAP01"});
  ASSERT_EQ(m.settings.size(), 2u);
  EXPECT_EQ(m.settings[0].default_int, 3);
  EXPECT_EQ(m.settings[0].max, 5);
  EXPECT_EQ(m.settings[1].type, Setting::Type::choice);
  EXPECT_EQ(m.settings[1].default_choice, "b");
  // A setting without "min" has no lower bound at all, which differs from a bound of zero.
  EXPECT_FALSE(m.settings[1].min);
  EXPECT_TRUE(m.remake_only);
  EXPECT_EQ(m.tags, (Lines{"rules", "maps"}));
}

TEST(ParseManifest, SizeLimitAndByteOrderMark) {
  std::string big = manifest_with();
  // Pads the text to exactly the limit. The 11 is what surrounds the padding: 10 characters for
  // the comma, the key, the colon and the opening quote, and 1 for the closing quote. The insert
  // goes before the closing brace, so the JSON stays valid.
  big.insert(big.size() - 1, ",\"x-pad\":\"" + std::string(kMaxManifestBytes - big.size() - 11, 'p') + "\"");
  ASSERT_EQ(big.size(), kMaxManifestBytes);
  EXPECT_TRUE(parse_manifest(big).ok());
  // The text ends in a p, a quote and a brace, so position size - 3 is still inside the padding.
  // The JSON stays valid and its size is the one thing wrong with it.
  big.insert(big.size() - 3, "p");
  EXPECT_EQ(problems(big), Lines{"(document): 1048577 bytes is larger than the limit of 1048576 bytes"});

  // parse_json refuses a byte order mark, but a manifest may start with one. The mark does not
  // count in positions either: with nothing after it, the error is still at column 1.
  EXPECT_TRUE(parse_manifest("\xEF\xBB\xBF" + manifest_with()).ok());
  EXPECT_EQ(problems("\xEF\xBB\xBF"), Lines{"(document): invalid JSON, line 1, column 1: unexpected end of document"});
  EXPECT_EQ(problems("[1,2]"), Lines{"(document): [1,2] is not an object (a mod.json holds one JSON object)"});
}

TEST(ParseManifest, ReportsEveryProblemInOnePass) {
  // Valid entries are mixed in with the wrong ones to show that they add no line: the key x-, the
  // editions de-cd and any, the option fix.a.b, and the paths maps/MAP01 and a//b/. The array
  // indexes in the expected lines count these entries too.
  const std::string text =
      R"({"manifest":2,"version":"v1","authors":[],"license":"","game":"1.0","X-note":1,"x-":1,"x":1,)"
      R"("homepage":"https://","api":"1.x","editions":["de-cd","-de","de--cd","de-","DE","any"],)"
      R"("dependencies":{"base":{"optional":1,"extra":2},"Bad":"^1.0.0"},)"
      R"("load_after":["base","base"],"contents":{"a/b~c":1,"scripts":{},"rules":["/abs","../x","a/../b",".hidden","a b","maps/MAP01","a//b/"]},)"
      R"("recommends_options":["tweak.","fix.a.b","cheat.x"],"remake_only":"yes","tags":["rules","music"]})";
  // The order is that of the checks, not of the text: unknown properties at the top level come
  // first, then missing required ones, then the values member by member. That is why /manifest
  // stands fifth although it opens the document. In pointers a slash inside a key is written ~1
  // and a tilde ~0, so a/b~c becomes a~1b~0c.
  const Lines expected = {
      R"(/X-note: 1 is an unknown property (custom keys must start with "x-"; check the spelling))",
      R"(/x: 1 is an unknown property (custom keys must start with "x-"; check the spelling))",
      "/id: required property is missing",
      "/name: required property is missing",
      "/manifest: 2 is a newer manifest format; this Velkor reads format 1 (needs a newer Velkor)",
      R"(/version: "v1" is not a semantic version (MAJOR.MINOR.PATCH with an optional -prerelease, e.g. 1.2.0))",
      "/authors: [] has no author (at least one is required)",
      R"(/license: "" is not a license identifier of 1 to 64 characters (has 0 characters))",
      R"(/homepage: "https://" is not an http(s) URL)",
      R"(/game: "1.0" is not a version range (use "*", "1.2.3", "^1.2.3", "~1.2.3" or comparators like ">=1.2.0 <2.0.0"))",
      R"(/api: "1.x" is not an API version ("MAJOR.REVISION", e.g. "1.0"))",
      R"(/editions/1: "-de" is not an edition id ("any" or lower-case words joined by "-"))",
      R"(/editions/2: "de--cd" is not an edition id ("any" or lower-case words joined by "-"))",
      R"(/editions/3: "de-" is not an edition id ("any" or lower-case words joined by "-"))",
      R"(/editions/4: "DE" is not an edition id ("any" or lower-case words joined by "-"))",
      R"(/dependencies/base/extra: 2 is an unknown property (only "version" and "optional"))",
      "/dependencies/base/version: required property is missing",
      "/dependencies/base/optional: 1 is not true or false",
      R"(/dependencies/Bad: "Bad" is not a valid mod id (2 to 48 characters: a-z, 0-9 and _, starting with a letter))",
      R"(/load_after/1: "base" is listed twice)",
      "/contents/a~1b~0c: 1 is an unknown property (rules, texts, assets, maps, scripts)",
      R"(/contents/rules/0: "/abs" is not a package path (relative, at most 200 characters of A-Z a-z 0-9 _ . / -, no ".."))",
      R"(/contents/rules/1: "../x" is not a package path (relative, at most 200 characters of A-Z a-z 0-9 _ . / -, no ".."))",
      R"(/contents/rules/2: "a/../b" is not a package path (relative, at most 200 characters of A-Z a-z 0-9 _ . / -, no ".."))",
      R"(/contents/rules/3: ".hidden" is not a package path (relative, at most 200 characters of A-Z a-z 0-9 _ . / -, no ".."))",
      R"(/contents/rules/4: "a b" is not a package path (relative, at most 200 characters of A-Z a-z 0-9 _ . / -, no ".."))",
      R"(/recommends_options/0: "tweak." is not an option name ("tweak.<name>" or "fix.<name>"))",
      R"(/recommends_options/2: "cheat.x" is not an option name ("tweak.<name>" or "fix.<name>"))",
      "/remake_only: \"yes\" is not true or false",
      R"(/tags/1: "music" is not a known tag (rules, graphics, sound, texts, maps, scripts, fixes, cheats))",
      // "api" is present but wrong, so the scripts rule adds nothing.
  };
  EXPECT_EQ(problems(text), expected);
}

TEST(ParseManifest, SmallRulesTable) {
  struct Case {
    std::string extra;
    Lines expected;
  };
  // Each row adds one fragment to the valid manifest and lists all the lines it must cause; an
  // empty list means the fragment is accepted. An optional dependency may also be a conflict, but
  // a required one may not. One fragment can break several rules at once: with default 3, min 5
  // and max 1, both the default and the min are reported. The API version 1.0 given as a number is
  // shown as 1, because the message prints the value and not the source text.
  const std::vector<Case> cases = {
      {R"("contents":{"scripts":{}})", {"/api: required property is missing (needed because contents.scripts is set)"}},
      {R"("load_after":["other","other","my_mod"])",
       {R"(/load_after/1: "other" is listed twice)", R"(/load_after/2: "my_mod" refers to the mod itself)"}},
      {R"("dependencies":{"base":"^1.0.0","my_mod":"*"},"conflicts":{"base":"*","my_mod":"*"})",
       {R"(/dependencies/my_mod: "my_mod" refers to the mod itself)", R"(/conflicts/my_mod: "my_mod" refers to the mod itself)",
        R"(/conflicts/base: "base" is also a required dependency)", R"(/conflicts/my_mod: "my_mod" is also a required dependency)"}},
      {R"("dependencies":{"base":{"version":"*","optional":true}},"conflicts":{"base":"*"})", {}},
      {R"("homepage":"http://a")", {}},
      {R"("homepage":"https://a b")", {R"(/homepage: "https://a b" is not an http(s) URL)"}},
      {R"("homepage":"HTTPS://a")", {R"(/homepage: "HTTPS://a" is not an http(s) URL)"}},
      {R"("homepage":"https:///a")", {R"(/homepage: "https:///a" is not an http(s) URL)"}},
      {R"("api":1.0)", {R"(/api: 1 is not an API version ("MAJOR.REVISION", e.g. "1.0"))"}},
      {R"("api":"1.0.0")", {R"(/api: "1.0.0" is not an API version ("MAJOR.REVISION", e.g. "1.0"))"}},
      {R"("api":".1")", {R"(/api: ".1" is not an API version ("MAJOR.REVISION", e.g. "1.0"))"}},
      {R"("editions":["de-cd","any","us-1"])", {}},
      {R"("description":{})", {R"(/description: {} has no language (give at least one text, e.g. {"en": "..."}))"}},
      {R"("description":{"EN":"x"})",
       {R"(/description/EN: "EN" is not a language code (two lower-case letters such as "de" or "en"))"}},
      {R"("settings":[{"id":"a","type":"int","default":3,"min":5,"max":1,"name":"A"}])",
       {"/settings/0/default: 3 is outside the min/max range of the setting", "/settings/0/min: 5 is larger than \"max\""}},
      {R"("settings":[{"id":"a","type":"choice","default":"a","choices":["a","a"],"name":"A"}])",
       {R"(/settings/0/choices: ["a","a"] lists a choice twice)"}},
      {R"("settings":[{"id":"a","type":"bool","default":true,"choices":["a","b"],"name":"A"}])",
       {R"(/settings/0/choices: ["a","b"] is only allowed for settings of type "choice")"}},
      {R"("settings":[{"id":"a","type":"choice","default":"c","name":"A"}])",
       {R"(/settings/0/choices: required property is missing (the setting type is "choice"))"}},
      {R"("settings":[{"id":"a","type":"bool","default":true,"name":"A"},{"id":"a","type":"bool","default":false,"name":"B"}])",
       {R"(/settings/1/id: "a" is used by another setting of this mod)"}},
      {R"("settings":[{"id":"a","type":"list","default":[],"min":"x","name":"A","extra":0}])",
       {"/settings/0/extra: 0 is an unknown property of a setting",
        R"(/settings/0/type: "list" is not a setting type (bool, int or choice))",
        "/settings/0/default: [] is not a boolean, an integer or a string", R"(/settings/0/min: "x" is not an integer)"}},
      {R"("settings":[{}])",
       {"/settings/0/id: required property is missing", "/settings/0/type: required property is missing",
        "/settings/0/default: required property is missing", "/settings/0/name: required property is missing"}},
      {R"("manifest":1.0)", {}},
  };
  for (const auto& c : cases) {
    // "manifest" given in `extra` would repeat the key; build that case separately.
    std::string text = manifest_with(c.extra);
    // Position 1 skips the opening brace, and 12 is the length of "manifest":1, so the fragment
    // takes the place of the original member and the comma after it stays.
    if (c.extra.starts_with("\"manifest\"")) text = manifest_with().replace(1, 12, c.extra);
    EXPECT_EQ(problems(text), c.expected) << c.extra;
  }
  for (const char* bad : {R"("manifest":0.5)", R"("manifest":"1")"}) {
    std::string text = manifest_with().replace(1, 12, bad);
    // The prefix "/manifest: " is 11 characters long. Using at(0) makes an empty list throw and
    // fail the test instead of reading past the end.
    EXPECT_EQ(problems(text).at(0).substr(0, 11), "/manifest: ") << bad;
    EXPECT_NE(problems(text).at(0).find("must be the number 1 (manifest format version)"), std::string::npos);
  }
}

TEST(ParseManifest, SettingsOverLimitStillChecksEveryElement) {
  std::string list;
  // Makes 65 valid settings, s0 to s64, which is already one over the limit. The next statement
  // adds a broken one at index 65, for 66 in all.
  for (int i = 0; i < 65; ++i) list += (i ? "," : "") + std::string(R"({"id":"s)") + std::to_string(i) +
                                       R"(","type":"bool","default":true,"name":"N"})";
  auto lines = problems(manifest_with(R"("settings":[)" + list + R"(,{"id":"Bad","type":"bool","default":1,"name":"N"}])"));
  // One line is for the count and two are for the last element, so going over the limit does not
  // end the checking of elements, not even of those beyond it.
  ASSERT_EQ(lines.size(), 3u);
  // The list is far too long to show whole, so its excerpt is cut; the test checks both ends of
  // the line and leaves the cut text between them open.
  EXPECT_TRUE(lines[0].starts_with("/settings: [")) << lines[0];
  EXPECT_TRUE(lines[0].ends_with("... has 66 entries (at most 64)")) << lines[0];
  EXPECT_EQ(lines[1], R"(/settings/65/id: "Bad" is not a setting id (1 to 32 characters: a-z, 0-9 and _, starting with a letter))");
  EXPECT_EQ(lines[2], R"(/settings/65/default: 1 is not true or false (the setting type is "bool"))");
}

TEST(ParseManifest, NameLengthCountsCharacters) {
  std::string name48;
  // Each of these characters takes two bytes, so the name is 96 bytes long but 48 characters. A
  // limit counted in bytes would refuse it.
  for (int i = 0; i < 48; ++i) name48 += "\xC3\xA4";
  std::string text = manifest_with();
  EXPECT_TRUE(parse_manifest(std::string(text).replace(text.find("My mod"), 6, name48)).ok());
  // The replacement works on a copy, so text still holds the original name and the position found
  // in it is right for both calls.
  const auto lines = problems(std::string(text).replace(text.find("My mod"), 6, name48 + "x"));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].ends_with("is not a text of 1 to 48 characters (has 49 characters)")) << lines[0];
}

TEST(LocalizedText, LanguageFallback) {
  LocalizedText t{{{"en", "A"}, {"de", "B"}}};
  // The language asked for wins, and English comes next: fr is not there, so the text for en is
  // given.
  EXPECT_EQ(t.get("de"), "B");
  EXPECT_EQ(t.get("fr"), "A");
  EXPECT_EQ((LocalizedText{{{"", "C"}}}.get("xx")), "C");
  // With neither the language asked for nor English present, the first entry in stored order is
  // used, here it before es.
  EXPECT_EQ((LocalizedText{{{"it", "D"}, {"es", "E"}}}.get("de")), "D");
  EXPECT_EQ(LocalizedText{}.get("de"), "");
}

TEST(IsValidModId, Table) {
  // The names velkor and mods follow the rules for length and characters and are refused all the
  // same, so they are reserved. The others break a rule: too short, a capital letter, a leading
  // digit, a hyphen.
  for (const char* bad : {"a", "velkor", "My_mod", "1mod", "my-mod", "mods"}) EXPECT_FALSE(is_valid_mod_id(bad)) << bad;
  EXPECT_FALSE(is_valid_mod_id(std::string(49, 'a')));
  // Together with the checks for one, 48 and 49 letters, this fixes both ends of the allowed
  // length, 2 to 48.
  EXPECT_TRUE(is_valid_mod_id("ab"));
  EXPECT_TRUE(is_valid_mod_id(std::string(48, 'a')));
}

TEST(ManifestErrors, MemberNamesAreShownEscapedAsValuesAre) {
  // An ESC in a key would set a terminal's title when the problem is logged.
  const auto r = parse_manifest(manifest_with(R"("t\u001b]0;pwned\u0007\"\\x":1,"dependencies":{"\u001b[2J":"*"})"));
  ASSERT_EQ(r.errors.size(), 2u);
  // The pointer keeps the decoded key, so code can match it against the document. Escaping happens
  // in to_string, which is why the loop below looks at that text and not at the pointer.
  EXPECT_EQ(r.errors[0].pointer, "/t\x1b]0;pwned\x07\"\\x");
  for (const auto& e : r.errors) {
    const std::string text = e.to_string();
    EXPECT_EQ(text.find('\x1b'), std::string::npos) << text;
    EXPECT_EQ(text.find('\x07'), std::string::npos) << text;
  }
  // Quotes and backslashes in a key are escaped as well as control characters, just as
  // json_excerpt does for string values.
  EXPECT_TRUE(r.errors[0].to_string().starts_with("/t\\u001b]0;pwned\\u0007\\\"\\\\x: 1 is an unknown property"))
      << r.errors[0].to_string();
  EXPECT_TRUE(r.errors[1].to_string().starts_with("/dependencies/\\u001b[2J: ")) << r.errors[1].to_string();
}

TEST(LoadManifestFile, ReadsFolderAndReportsMissingFile) {
  vlk::testing::TempDir dir;
  dir.write("pkg/mod.json", manifest_with());
  // A folder is given here and its mod.json is read; the second call below names a mod.json path
  // directly.
  const auto r = load_manifest_file(dir / "pkg");
  EXPECT_TRUE(r.ok());
  // The capture has to exist before the call, since the failure is logged while loading.
  vlk::testing::LogCapture capture;
  const auto missing = load_manifest_file(dir / "none/mod.json");
  ASSERT_EQ(missing.errors.size(), 1u);
  EXPECT_EQ(missing.errors[0].to_string(), "(document): cannot open the manifest file");
  bool logged = false;
  // The log line puts the path in front of the same text that to_string gives. The error itself
  // does not name the file, so the log is where a reader learns which one is meant.
  for (const auto& line : capture.lines())
    logged = logged || line.find("none/mod.json: (document): cannot open the manifest file") != std::string::npos;
  EXPECT_TRUE(logged);
}

// A package folder with a write stopped after its plan: the manifest it puts is the one read, and
// the folder stays as it was.
TEST(LoadManifestFile, StoppedWriteIntoTheFolderGivesTheFinishedManifest) {
  vlk::testing::TempDir dir;
  dir.write("pkg/mod.json", manifest_with());
  std::string newer = manifest_with();
  // The first 1.0.0 in the text is the version, so the two manifests differ in that value alone
  // and the version read tells which file was used.
  newer.replace(newer.find("1.0.0"), 5, "1.1.0");
  dir.write("pkg/.velkor-0123456789abcdef.part", newer);
  // The plan names the part file and its target, separated by tabs. The part name must match the
  // file written above, or the plan would point at nothing.
  dir.write("pkg/.velkor-fedcba9876543210.plan", "velkor files 1\nput\t.velkor-0123456789abcdef.part\tmod.json\n");
  // Taken after the setup and before the load, so the comparison at the end would notice if
  // loading had carried out the plan or removed one of its files.
  const std::map<std::string, std::string> laid = vlk::testing::tree(dir / "pkg");
  const auto r = load_manifest_file(dir / "pkg");
  ASSERT_TRUE(r.ok());
  // The mod.json on disk still says 1.0.0, so 1.1.0 can only have come from the part file.
  EXPECT_EQ(r.manifest->version.to_string(), "1.1.0");
  EXPECT_EQ(vlk::testing::tree(dir / "pkg"), laid);
}

TEST(LoadManifestFile, EndlessSourcesAreRefusedUnread) {
  vlk::testing::TempDir dir;
  std::filesystem::create_directory(dir / "zero");
  // Reading /dev/zero never reaches an end, so a loader that read first and checked the size
  // afterwards would hang or run out of memory. The link is named mod.json so that the usual
  // lookup in a folder leads to it.
  std::filesystem::create_symlink("/dev/zero", dir / "zero/mod.json");
  EXPECT_EQ(load_manifest_file(dir / "zero").errors.at(0).to_string(),
            "(document): cannot open the manifest file: a device, not a regular file");
}

}  // namespace
}  // namespace vlk::mods

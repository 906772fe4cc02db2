// The examples of docs/modding/mod-format.md: every fenced block marked "mod=<id> file=<path>" is
// a file of an example mod; each mod written out must pass the complete mod check without a
// finding, and the page must keep an example of each kind of content it documents.
#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include <vlk/cli/mod_check.hpp>
#include <vlk/mods/manifest.hpp>
#include <vlk/testing/support.hpp>

namespace {

namespace fs = std::filesystem;

// One marked block of the page: the path is relative to the mod's folder, and the text is the
// block's body with its final newline kept.
struct ExampleFile {
  std::string path;
  std::string text;
};

// The value of "name=" in a fence's info string, or empty.
std::string info_value(std::string_view info, std::string_view name) {
  // The equals sign is part of the search key, so a longer word that merely begins with the name
  // does not match.
  const std::string key = std::string(name) + "=";
  for (std::size_t at = info.find(key); at != std::string_view::npos; at = info.find(key, at + 1)) {
    // A hit counts only at the start of the info string or after a space; for the name mod,
    // "xmod=a mod=b" yields b, because the search goes on one character after the rejected hit.
    if (at != 0 && info[at - 1] != ' ') continue;
    const std::size_t start = at + key.size();
    // A value ends at the next space or at the end of the string, so a path with a space in it
    // would be cut short.
    const std::size_t end = info.find(' ', start);
    return std::string(info.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
  }
  return {};
}

// The example mods of the page by id, their files in page order.
std::map<std::string, std::vector<ExampleFile>> examples_of(const std::string& page) {
  std::map<std::string, std::vector<ExampleFile>> out;
  std::size_t pos = 0;
  while (pos < page.size()) {
    std::size_t end = page.find('\n', pos);
    if (end == std::string::npos) end = page.size();
    const std::string_view line(page.data() + pos, end - pos);
    pos = end + 1;
    // A bare fence is skipped without a search for its end: its body is then scanned as ordinary
    // lines, and its closing fence is bare too.
    if (!line.starts_with("```") || line.size() == 3) continue;
    const std::string mod = info_value(line.substr(3), "mod");
    const std::string file = info_value(line.substr(3), "file");
    // The search begins at the newline that ends the opening line, so that an empty block, whose
    // closing fence follows directly, is found and gives an empty text.
    const std::size_t close = page.find("\n```", pos - 1);
    EXPECT_NE(close, std::string::npos) << "an unclosed block: " << line;
    if (close == std::string::npos) break;
    const std::string text = page.substr(pos, close + 1 - pos);
    pos = page.find('\n', close + 1);
    pos = pos == std::string::npos ? page.size() : pos + 1;
    // Unmarked blocks are dropped only here, after the position has moved past them, so nothing
    // inside them is taken for an opening fence.
    if (mod.empty() && file.empty()) continue;
    EXPECT_FALSE(mod.empty() || file.empty()) << "a block names a mod or a file but not both: " << line;
    out[mod].push_back({file, text});
  }
  return out;
}

TEST(ModFormatDoc, EveryExampleModPassesTheModCheck) {
  const std::string page = vlk::testing::read_text(fs::path(VLK_SOURCE_DIR) / "docs/modding/mod-format.md");
  const auto examples = examples_of(page);
  ASSERT_FALSE(examples.empty());
  // These flags gather over all example mods: the page as a whole must show each kind, not every
  // single mod.
  bool rules = false;
  bool texts = false;
  bool sim = false;
  bool ui = false;
  bool settings = false;
  const vlk::testing::TempDir dir;
  for (const auto& [id, files] : examples) {
    SCOPED_TRACE(id);
    const fs::path folder = dir / id;
    for (const ExampleFile& file : files) dir.write(fs::path(id) / file.path, file.text);
    const vlk::mods::ManifestResult manifest = vlk::mods::load_manifest_file(folder);
    // The assertion has to end the test here, since the lines below read the manifest through its
    // pointer.
    ASSERT_TRUE(manifest.ok()) << (manifest.errors.empty() ? "" : manifest.errors.front().to_string());
    EXPECT_EQ(manifest.manifest->id, id) << "the example's folder is named after its mod id";
    const vlk::mods::Contents& contents = manifest.manifest->contents;
    rules = rules || !contents.rules.empty();
    // Texts are recognised by the path of a file, the other four kinds by what the loaded manifest
    // holds.
    texts = texts || std::any_of(files.begin(), files.end(), [](const ExampleFile& f) {
              return f.path.starts_with("texts/");
            });
    sim = sim || (contents.scripts && !contents.scripts->sim.empty());
    ui = ui || (contents.scripts && !contents.scripts->ui.empty());
    settings = settings || !manifest.manifest->settings.empty();

    vlk::cli::CheckOptions options;
    options.days = 40;
    const vlk::cli::CheckReport report = vlk::cli::check_mod(folder, options);
    for (const vlk::cli::CheckFinding& finding : report.findings) ADD_FAILURE() << finding.to_string();
    // A report with no findings is not enough: the check must also have left notes.
    EXPECT_FALSE(report.notes.empty());
  }
  EXPECT_TRUE(rules) << "no example with a rule file";
  EXPECT_TRUE(texts) << "no example with texts";
  EXPECT_TRUE(sim) << "no example with a sim script";
  EXPECT_TRUE(ui) << "no example with a ui script";
  EXPECT_TRUE(settings) << "no example with a setting";
}

}  // namespace

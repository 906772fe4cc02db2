// libFuzzer target: one text as each data file a mod may ship without a script: a rule patch, a
// texts file (loaded, then applied to a small window table and message table), a map.json and a
// font-metrics file. Every refusal must be a report entry or the documented exception, rejected
// patches must change no rule, and window-table lines must read back to the texts applied.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <vlk/content/edition.hpp>
#include <vlk/content/vfs.hpp>
#include <vlk/formats/byte_source.hpp>
#include <vlk/formats/texts.hpp>
#include <vlk/mods/asset_check.hpp>
#include <vlk/mods/mod_maps.hpp>
#include <vlk/mods/mod_texts.hpp>
#include <vlk/mods/rule_patch.hpp>

namespace {

class OneFileLayer : public vlk::content::Layer {
 public:
  explicit OneFileLayer(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
  const std::string& id() const override { return id_; }
  const std::string& label() const override { return id_; }
  const std::vector<std::string>& files() const override { return files_; }
  std::optional<std::string> read(std::string_view, std::vector<std::uint8_t>& out) const override {
    out = bytes_;
    return std::nullopt;
  }

 private:
  std::string id_ = "fuzz";
  std::vector<std::string> files_{"texts/en.json"};
  std::vector<std::uint8_t> bytes_;
};

vlk::formats::T6Fmt read_fmt(const std::string& text) {
  return vlk::formats::read_t6fmt(
      vlk::formats::MemorySource("T6.FMT", std::vector<std::uint8_t>(text.begin(), text.end())));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::vector<std::uint8_t> bytes(data, data + size);

  vlk::sim::RuleSet rules = vlk::sim::RuleSet::vanilla(nullptr, nullptr, vlk::sim::Currency::dm);
  const vlk::sim::RuleSet before = rules;
  vlk::mods::RulePatcher patcher(rules);
  const bool applied = patcher.apply_file("fuzz 1.0.0", "rules/fuzz.json", text);
  if (applied != patcher.report().problems.empty()) std::abort();
  if (!applied && !(rules == before)) std::abort();
  if (patcher.report().problems.size() > vlk::mods::kMaxRulePatchProblems + 1) std::abort();

  vlk::content::Vfs vfs;
  vfs.mount(std::make_shared<const OneFileLayer>(bytes), vlk::content::kCosmeticContent);
  vlk::mods::ModTexts texts = vlk::mods::ModTexts::load(vfs, "en");
  vlk::formats::T6Fmt fmt = read_fmt("@000,320,200,\r\n0,010,020,HI,\r\nC,001,002,160,004,OK,OK,\r\n@001,100,050,\r\n"
                                     "D,000,000,100,012,TITLE,\r\n");
  texts.apply(fmt);
  std::string rebuilt;
  for (const auto& w : fmt.windows()) {
    rebuilt += "@000,320,200,\r\n";
    for (const auto& r : w.records) rebuilt += r.raw + "\r\n";
  }
  const vlk::formats::T6Fmt reread = read_fmt(rebuilt);
  for (std::size_t w = 0; w < fmt.windows().size(); ++w) {
    for (std::size_t r = 0; r < fmt.window(w).records.size(); ++r) {
      if (reread.window(w).records.at(r).text != fmt.window(w).records[r].text) std::abort();
    }
  }
  vlk::formats::MessageTable table(40, std::vector<vlk::formats::MessageRecord>(4));
  texts.apply("DIALH.TXT", table);
  for (const auto& record : table.records()) {
    if (record.text.size() > 35) std::abort();
  }

  vlk::mods::ModMap map;
  (void)vlk::mods::read_map_json(bytes, map);
  for (const auto& [lang, name] : map.name) {
    if (name.size() > vlk::mods::kMaxMapNameLength) std::abort();
  }

  try {
    (void)vlk::mods::parse_font_metrics(bytes, "fonts/F.json");
  } catch (const vlk::content::ContentError&) {
  }
  return 0;
}

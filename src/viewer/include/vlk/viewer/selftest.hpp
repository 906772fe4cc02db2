#pragma once
// The asset self-test: every asset of a data set loaded once through the same loaders and cache
// the game's screens use, with a count per kind of what loaded and what failed. A bad asset never
// makes it throw; it changes nothing on disk. With the mods' asset overrides it also tries
// their replacements and texts and counts the ones used and refused.
#include <cstddef>
#include <string>
#include <vector>

#include <vlk/viewer/data_set.hpp>
#include <vlk/viewer/mod_assets.hpp>

namespace vlk::viewer {

struct SelfTestReport {
  struct Row {
    AssetKind kind = AssetKind::other;
    std::size_t ok = 0;
    std::size_t failed = 0;
  };
  std::vector<Row> rows;              // one per kind that occurred, sorted by kind
  std::vector<std::string> failures;  // one message per failure, in order
  std::size_t sprites_loaded = 0;     // cut from their sheet and shrunk
  std::size_t sprites_non_empty = 0;  // sprite directory entries with a height
  std::size_t mod_replacements = 0;   // 0 without mods
  std::size_t mod_rejections = 0;     // 0 without mods

  // Every failure is one message and one count.
  std::size_t failed_total() const;
};

// `mods` (null: none) supplies the replacements and texts that are tried on every asset.
SelfTestReport run_selftest(const DataSet& data, ModAssets* mods = nullptr);

}  // namespace vlk::viewer

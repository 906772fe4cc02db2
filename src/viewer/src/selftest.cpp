// The asset self-test: a file pass over every listed asset and a sprite pass over the sheets.
#include <vlk/viewer/selftest.hpp>

#include <algorithm>
#include <exception>

#include <vlk/core/log.hpp>
#include <vlk/formats/byte_source.hpp>
#include <vlk/formats/palette.hpp>
#include <vlk/formats/sprites.hpp>
#include <vlk/viewer/asset_cache.hpp>

namespace vlk::viewer {
namespace {

constexpr std::size_t kLogLimit = 1000;
constexpr std::string_view kFontSample = " !0AZ[]^_";
constexpr formats::TextColors kFontColors{1, 0};

// Returns the row of this kind, appending a zeroed one on first use. The reference points into
// report.rows, so a later call that appends a row can invalidate it.
SelfTestReport::Row& row_for(SelfTestReport& report, AssetKind kind) {
  const auto it = std::find_if(report.rows.begin(), report.rows.end(), [kind](const auto& r) { return r.kind == kind; });
  if (it != report.rows.end()) return *it;
  report.rows.push_back({kind, 0, 0});
  return report.rows.back();
}

// Loads one file as its kind asks; the number of mod texts applied to it.
std::size_t load_by_kind(const AssetFile& file, AssetCache& cache) {
  // Most results are thrown away: a file passes if its reader returns, and fails if it throws to
  // run_selftest. Null mods means that no texts are applied.
  ModAssets* mods = cache.mods();
  switch (file.kind) {
    case AssetKind::image_256:
    case AssetKind::image_lbm: {
      LoadedImage image = load_image(file);
      // Returns 0 although a mod picture may be put in place here, because run_selftest takes
      // those from replacements().used() and would count them twice.
      cache.replace_image(file, image);
      return 0;
    }
    case AssetKind::palette_col: (void)formats::read_col(formats::FileSource(file.path)); return 0;
    case AssetKind::palette_pal: (void)formats::read_pal(formats::FileSource(file.path)); return 0;
    case AssetKind::sprite_sheet: {
      // The third character of the key is the sheet number counted from 1, so T08.X32 gives index
      // 7. This relies on classify_name admitting only T01 to T08 as sprite sheets.
      const auto index = static_cast<std::uint32_t>(file.key[2] - '1');  // T01.X32 is sheet 0
      (void)formats::SpriteSheet(index, formats::FileSource(file.path));
      return 0;
    }
    case AssetKind::tile_directory: (void)formats::read_tile_dat(formats::FileSource(file.path)); return 0;
    case AssetKind::font_m16:
    case AssetKind::font_m08: {
      (void)formats::render_text(load_font(file), kFontSample, kFontColors);
      // The direct load above throws on a bad file, which puts the failure in the font's own row.
      // The cache reports failure as null instead, so its copy is rendered only when there is one.
      if (const formats::BitmapFont* font = cache.font(file.key)) (void)formats::render_text(*font, kFontSample, kFontColors);
      return 0;
    }
    case AssetKind::layout_fmt: {
      formats::T6Fmt table = load_fmt(file);
      return mods != nullptr ? mods->texts().apply(table) : 0;
    }
    case AssetKind::messages_dial:
    case AssetKind::messages_pname: {
      formats::MessageTable table = load_messages(file);
      return mods != nullptr ? mods->texts().apply(file.key, table) : 0;
    }
    case AssetKind::sound_voc:
    case AssetKind::sound_flac: (void)cache.sound(file); return 0;
    case AssetKind::other: return 0;
  }
  return 0;
}

// Decodes the sprites of every sheet the cache can supply. Without a sprite directory no sprite
// can be located, so the pass ends at once and leaves its counters alone.
void check_sprites(SelfTestReport& report, AssetCache& cache, std::size_t cache_errors_before) {
  const formats::TileDirectory* directory = cache.tile_directory();
  if (directory == nullptr) return;
  report.sprites_non_empty = directory->non_empty_count();
  for (std::uint32_t s = 0; s < 8; ++s) {
    const formats::SpriteSheet* sheet = cache.sheet(s);
    if (sheet == nullptr) continue;
    // Sheet s holds the 64 ids from 64 * s on: sheet 2 covers 128 to 191.
    for (std::uint32_t id = 64 * s; id < 64 * s + 64; ++id) {
      // The try block sits inside the id loop so that one damaged sprite does not hide the others
      // on its sheet.
      try {
        formats::Sprite sprite = sheet->sprite(*directory, id);
        cache.replace_sprite(id, sprite);
        (void)formats::shrink_half(sprite, 0);
        (void)formats::shrink_half(sprite, 1);
        // Reached only after decoding, replacement and both half-size versions went through, so
        // sprites_loaded leaves out a sprite that failed at any of these.
        ++report.sprites_loaded;
      } catch (const std::exception& e) {
        VLK_LOG_ERROR("viewer", "{}", log::untrusted(e.what(), kLogLimit));
        report.failures.emplace_back(e.what());
      }
    }
  }
  // Only what the cache recorded during this run: a palette it could not read at construction is
  // counted in its own row by the file pass already.
  const auto& errors = cache.errors();
  // With one error at construction and three now, the last two are appended.
  report.failures.insert(report.failures.end(), errors.begin() + static_cast<std::ptrdiff_t>(cache_errors_before),
                         errors.end());
}

}  // namespace

std::size_t SelfTestReport::failed_total() const {
  std::size_t total = 0;
  for (const Row& row : rows) total += row.failed;
  return total;
}

// Runs the file pass, then the sprite pass, on one shared cache. Failures become rows and messages
// in the report; the mod counters are set only when mods is given.
SelfTestReport run_selftest(const DataSet& data, ModAssets* mods) {
  VLK_LOG_SCOPE("run_selftest", "root={} mods={}", log::path_str(data.root()), mods != nullptr);
  SelfTestReport report;
  std::size_t texts_applied = 0;
  AssetCache cache(data, mods);
  // Has to be taken before the file pass, since loading files can add to the cache's error list.
  const std::size_t cache_errors_before = cache.errors().size();
  for (const AssetFile& file : data.files()) {
    if (file.kind == AssetKind::other) continue;
    SelfTestReport::Row& row = row_for(report, file.kind);
    VLK_LOG_DEBUG("viewer", "self test: {}", log::path_str(file.path));
    try {
      // If the load throws, neither texts_applied nor row.ok changes, so a file is counted as
      // either ok or failed. The row reference stays valid because no row is added inside the loop
      // body after it was fetched.
      texts_applied += load_by_kind(file, cache);
      ++row.ok;
    } catch (const std::exception& e) {
      ++row.failed;
      std::string message = file.label() + ": " + e.what();
      VLK_LOG_ERROR("viewer", "{}", log::untrusted(message, kLogLimit));
      report.failures.push_back(std::move(message));
    }
  }
  // The sprite pass adds messages but no row counts. Growth from 3 to 5 messages adds 2 to the
  // sprite sheet row, which is created if no sheet was listed.
  const std::size_t before = report.failures.size();
  check_sprites(report, cache, cache_errors_before);
  if (report.failures.size() > before) row_for(report, AssetKind::sprite_sheet).failed += report.failures.size() - before;
  // Rows were appended in the order their kinds first turned up. Sorting comes after the sprite
  // pass because that may append one more row.
  std::sort(report.rows.begin(), report.rows.end(), [](const auto& a, const auto& b) { return a.kind < b.kind; });
  if (mods != nullptr) {
    // Read after both passes, as each of them hands pictures or sprites to the replacements.
    report.mod_replacements = texts_applied + static_cast<std::size_t>(mods->replacements().used());
    report.mod_rejections = mods->rejected();
  }
  return report;
}

}  // namespace vlk::viewer

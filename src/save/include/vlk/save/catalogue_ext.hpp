#pragma once
// The map layers of a save set beyond what the DOS game's seven map files hold: the unlimited cell
// catalogue (more than 512 rows, with the MX layer holding the high part of every cell's type)
// and the piece layer of freely placed buildings. The DOS game's files keep their own form; the
// two features live in the sidecar as the sections "catalogue" and "piece_layer", in hexadecimal
// text, and a set that holds either hides its scenario from the DOS game (see SaveSet::write).
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <vlk/save/json.hpp>
#include <vlk/save/save_set.hpp>
#include <vlk/sim/transport/map_layers.hpp>

namespace vlk::save {

inline constexpr std::int64_t kCatalogueFormat = 1;
inline constexpr std::int64_t kPieceLayerFormat = 1;
// The rows of an extended catalogue.
inline constexpr std::size_t kMinExtendedRows = 513;
inline constexpr std::size_t kMaxExtendedRows = 32768;
// The mark that "remake_extras" gets while a piece layer is stored.
inline constexpr std::string_view kFreePlacementExtra = "free_building_placement";

// The facts of a "catalogue" section.
struct CatalogueExtensionInfo {
  std::size_t rows = 0;        // as the section says, clamped to 0..1000000
  std::uint32_t scenario = 0;  // the hidden scenario, 0..65535 (0: none)
  bool operator==(const CatalogueExtensionInfo&) const = default;
};

// Writes the seven map files and the sections; true when the catalogue had to be stored as an
// extension (more than 511 stacks in use).
bool store_map_layers(const sim::transport::MapLayers& layers, SaveSet& set);
// Fills the layers from the set; the reason when they cannot be loaded (the layers then hold the
// DOS game's files without extension and piece layer). Never throws for bad section content.
std::optional<std::string> load_map_layers(const SaveSet& set, sim::transport::MapLayers& layers,
                                           bool unlimited_allowed);

// The sections of extended layers and of a non-empty piece layer.
Json catalogue_to_json(const sim::transport::MapLayers& layers);
Json piece_layer_to_json(const sim::transport::MapLayers& layers);
// Replaces the piece layer by the section's cells; unusable cells are skipped (logged, and added
// to `problems` when given). The reason when the whole section cannot be used.
std::optional<std::string> piece_layer_from_json(const Json& section, sim::transport::MapLayers& layers,
                                                 std::vector<std::string>* problems);

// The facts of the set's in-memory "catalogue" section, when it is an object.
std::optional<CatalogueExtensionInfo> catalogue_extension(const SaveSet& set);
// The same for the sidecar file of a folder (found as the reader of sets finds it), without reading
// the set; none on any problem. Through a read of the folder: the path form opens one.
std::optional<CatalogueExtensionInfo> catalogue_extension(const files::FolderRead& read);
std::optional<CatalogueExtensionInfo> catalogue_extension(const std::filesystem::path& folder);
// Why a set with the extension is not loaded while tweak.unlimited_catalogue is off.
std::string unlimited_refusal(std::string_view what, const CatalogueExtensionInfo& info);

}  // namespace vlk::save

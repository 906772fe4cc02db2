#pragma once
// The map validator: checks a map against the rule catalogue and returns the capped, sorted
// findings. It reads the model only and never throws for bad map data; every problem is a finding.
#include <filesystem>
#include <string_view>
#include <vector>

#include <vlk/core/files.hpp>
#include <vlk/editor/document.hpp>
#include <vlk/editor/rules.hpp>
#include <vlk/save/av_codec.hpp>
#include <vlk/save/json.hpp>
#include <vlk/sim/city/city.hpp>
#include <vlk/sim/transport/network.hpp>

namespace vlk::editor {

struct ValidateOptions {
  // The network's transport tables come from the game's program file: only then do the rules
  // that read track kinds and routes run (they report nothing otherwise).
  bool track_kinds = false;
};

// What the checks read of a map: the model, the map info and where the map comes from. Filled
// from a document by the Document overload; the references must outlive the call.
struct ValidationInput {
  const sim::transport::Network& network;
  const sim::city::City& city;
  const save::AvImage& av;
  const save::Json& map_info;  // the map's map.json object
  Origin origin = Origin::blank;
  std::string_view base_name;    // the name of the map it derives from, in the game's code page
  std::string_view state_hash;   // the current state hash
  std::string_view opened_hash;  // the hash when it was opened; empty for a new map
};

std::vector<Finding> validate(const ValidationInput& input, ValidateOptions options = {});
std::vector<Finding> validate(const Document& doc, ValidateOptions options = {});

// Checks a map or save folder on disk without loading it: that it is a folder, that each of the
// game's files is there with exactly its size (the 13 map files, all 16 when an event file shows
// a save), and that its sidecar does not carry the catalogue extension the game cannot read.
// File names are matched exactly as the game writes them. Never throws; findings have no cell.
// The folder is read through one files::FolderRead: a write stopped in it is checked as
// finished, and a read that is refused (another program writing into it past the wait, a plan
// that cannot be read) is one finding with its line.
std::vector<Finding> validate_folder(const std::filesystem::path& folder);
// The same for a folder read already (the same read as the other reads of a set).
std::vector<Finding> validate_folder(const files::FolderRead& read);

}  // namespace vlk::editor

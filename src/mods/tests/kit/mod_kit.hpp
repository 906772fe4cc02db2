#pragma once
// Mod packages for the tests of mod loading: manifests as text, packages in memory, and mod
// folders and zip files on disk.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <vlk/formats/indexed_image.hpp>
#include <vlk/formats/palette.hpp>
#include <vlk/mods/package.hpp>

namespace vlk::mods::kit {

// A valid mod.json; `extra` holds further members joined with commas (game "*" unless it names one).
std::string manifest_json(std::string_view id, std::string_view extra = {}, std::string_view version = "1.0.0");
// A package in memory at "/mods/<id>" whose manifest is parsed from `json`; throws when it is invalid.
Package package_of(const std::string& json);

using Files = std::vector<std::pair<std::string, std::string>>;  // package path, content
// Writes the files as the folder mods_dir/name (mod.json included in `files`).
std::filesystem::path write_folder_mod(const std::filesystem::path& mods_dir, std::string_view name, const Files& files);
// Writes the files as the zip file mods_dir/name.
std::filesystem::path write_zip_mod(const std::filesystem::path& mods_dir, std::string_view name, const Files& files);
// Reads a package with the default limits and no index of the game's files.
Package read(const std::filesystem::path& location);

// ---- replacement art, as file contents for the lists above ----

// An indexed PNG of `width` x `height` pixels of one value whose PNG palette is `palette` (the
// palette a replacement must keep).
std::string filled_png(std::uint32_t width, std::uint32_t height, std::uint8_t value, const formats::Palette& palette);
// A palette replacement: a 16 x 16 indexed PNG whose 256 palette entries are the colours.
std::string palette_png(const formats::Palette& palette);

}  // namespace vlk::mods::kit

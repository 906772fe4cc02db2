#pragma once
// Reading the game tables from the player's program file.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <vlk/formats/byte_source.hpp>
#include <vlk/formats/exe_layout.hpp>
#include <vlk/world/game_tables.hpp>

namespace vlk::world {

// The game tables of a whole program file; `name` labels the messages. Only the builds of
// `known` are accepted (normally the known builds; tests inject their own). Throws
// vlk::formats::FormatError.
GameTables read_exe_tables(std::span<const std::uint8_t> exe, std::string_view name,
                           std::span<const formats::KnownExe> known = formats::known_exes());
// The same over a byte source, labelled with the source's name.
GameTables read_exe_tables(const formats::ByteSource& source,
                           std::span<const formats::KnownExe> known = formats::known_exes());

// Whether the bytes are one of the known builds.
bool is_supported_exe(std::span<const std::uint8_t> exe,
                      std::span<const formats::KnownExe> known = formats::known_exes());

// The byte at reference DS `ds` from the first window that holds it.
std::optional<std::uint8_t> dgroup_u8(std::span<const DgroupWindow> windows, std::uint32_t ds);
// The signed little-endian word at `ds`; its two bytes may come from different windows.
std::optional<std::int16_t> dgroup_i16(std::span<const DgroupWindow> windows, std::uint32_t ds);
// The NUL-terminated text at `ds` (at most 255 characters). A window that starts exactly at
// `ds` is preferred over one that merely holds it.
std::optional<std::string> dgroup_text(std::span<const DgroupWindow> windows, std::uint32_t ds);

}  // namespace vlk::world

#pragma once
// Pieces of `sim run` that its tests reach directly: the land value of the synthetic world's rows
// and the loaders that fill a city from the game's data folder and the map's AV.DAT before a
// map run starts.
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include <vlk/sim/city/city.hpp>

namespace vlk::cli::sim_inputs {

// The land value of one row when `total` is spread over 128 rows: total / 128 for every row,
// row 0 also taking the remainder (both truncating toward zero).
std::int32_t land_row_value(std::int32_t total, unsigned row) noexcept;

// The share base-price inputs from the data folder: the palettes PLT1.COL..PLT3.COL (warned
// about unless exactly 6144 bytes), the words of BASE.DAT and the day-and-night switch of
// DIP.DAT (on when the file is shorter than 16 bytes). Sizes are checked before anything is read,
// and only the bytes used are read. A regular file that cannot be opened throws
// vlk::formats::FormatError.
void load_base_prices(sim::city::BasePriceSource& source, const std::filesystem::path& data_folder);

// The city's own values from the map's AV.DAT: subsidiary slots, market trend and reference
// index, outside holder, scan, stage and factory positions, airport and ports; the news memory
// reset and the scenario set. Throws vlk::formats::FormatError unless `av` is 7168 bytes.
void load_city_av(sim::city::City& city, std::span<const std::uint8_t> av, std::uint32_t scenario);

}  // namespace vlk::cli::sim_inputs

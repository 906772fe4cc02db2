#pragma once
// The city's values in a save set: the words of AV.DAT that hold the subsidiary table, the share
// market, the positions of the hourly scans, the airport and port counts and the town's size
// class, and the news windows CI.DAT, CE.DAT and CJ.DAT. The game state's codec leaves these words
// alone, so they travel in the image's raw bytes: loading reads them from the decoded image,
// saving writes them into it before the image is encoded.
#include <vlk/save/av_codec.hpp>
#include <vlk/save/save_set.hpp>
#include <vlk/sim/city/city.hpp>

namespace vlk::save {

// Fills the city's saved fields from `image` (the set's AV.DAT decoded, its plane records applied)
// and the set's news files, and the network's size class. An airport word w other than 0 counts
// w + (n - 2) / 2 airports for n plane records, as every further airport brings two planes.
void read_city(const SaveSet& set, const AvImage& image, sim::city::City& city);
// Writes the city's saved fields into `image.raw` (bit 0 of the word at 20 is kept; the airport
// word is 1 while any airport is counted) and the news windows into the set's news files.
void write_city(const sim::city::City& city, AvImage& image, SaveSet& set);

}  // namespace vlk::save

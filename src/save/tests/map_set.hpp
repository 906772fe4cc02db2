#pragma once
// Save sets built from the fixture kits' map files and records, as a map folder would load them.
#include <algorithm>

#include <vlk/save/save_set.hpp>
#include <vlk/sim/transport_fixtures.hpp>
#include <vlk/world/fixtures.hpp>

namespace vlk::save::testing {

inline void put(SaveSet& set, SaveFile id, const std::vector<std::uint8_t>& bytes) {
  std::vector<std::uint8_t>& file = set.file(id);
  std::copy_n(bytes.begin(), std::min(bytes.size(), file.size()), file.begin());
}

// The 13 files of a map: the map files' layers and AV.DAT, the records' five files.
inline SaveSet map_set(const world::MapFiles& files, const sim::fixtures::Records& records = {}) {
  SaveSet set(SetKind::map);
  put(set, SaveFile::mb, files.mb);
  put(set, SaveFile::mr, files.mr);
  put(set, SaveFile::mh, files.mh);
  put(set, SaveFile::ma, files.ma);
  put(set, SaveFile::db, files.db);
  put(set, SaveFile::dr, files.dr);
  put(set, SaveFile::dc, files.dc);
  put(set, SaveFile::av, files.av);
  put(set, SaveFile::at, records.at);
  put(set, SaveFile::as, records.as);
  put(set, SaveFile::sb, records.sb);
  put(set, SaveFile::ap, records.ap);
  put(set, SaveFile::pb, records.pb);
  return set;
}

// A blank fixture map named "Testland" on 3 May of year 2, 07:00.
inline SaveSet blank_map_set() {
  world::MapFiles files = world::fixtures::blank_map_files();
  world::fixtures::set_info(files, "Testland", 2, 5, 3, 7);
  return map_set(files);
}

}  // namespace vlk::save::testing

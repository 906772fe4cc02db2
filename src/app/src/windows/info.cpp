// The registry's information rows: the menu and its three pages go to the information window,
// the export window and its banners to the BMP export, the rest to the stub.
#include <vlk/app/windows/registry.hpp>
#include <vlk/app/windows/stubs.hpp>

namespace vlk::app::factory {

std::unique_ptr<GameWindow> info(const WindowEntry& row) {
  if (row.fmt_id >= 5 && row.fmt_id <= 8) return game_info(row);
  if (row.fmt_id == 29 || row.fmt_id == 59 || row.fmt_id == 92) return bmp_export(row);
  return make_stub_window(row);
}

}  // namespace vlk::app::factory

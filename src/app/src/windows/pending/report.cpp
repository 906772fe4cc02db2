// Until its window is built, this row's factory makes a stub window that names the row.
#include <vlk/app/windows/registry.hpp>
#include <vlk/app/windows/stubs.hpp>

namespace vlk::app::factory {

std::unique_ptr<GameWindow> report(const WindowEntry& row) { return make_stub_window(row); }

}  // namespace vlk::app::factory

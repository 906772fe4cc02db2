// libFuzzer target: the extension sections of a sidecar text, applied to a fresh game, network and
// map. Nothing may throw or crash; what the appliers took must be written and taken back alike.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <vlk/formats/error.hpp>
#include <vlk/save/catalogue_ext.hpp>
#include <vlk/save/save_set.hpp>
#include <vlk/save/sidecar_sections.hpp>
#include <vlk/sim/transport/network.hpp>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vlk::save;
  namespace transport = vlk::sim::transport;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  Sidecar sidecar;
  try {
    sidecar = Sidecar::from_json_text(text);
  } catch (const vlk::formats::FormatError&) {
    return 0;
  }
  const auto section = [&](std::string_view key) {
    const Json* found = sidecar.unknown.find(key);
    return found != nullptr ? *found : Json();
  };

  vlk::sim::GameState state;
  state.cash = 2147483647;
  state.ships.current = 4;
  apply_money64(section(kMoney64Key), state, nullptr);
  apply_count_limits(section(kCountLimitsKey), 6, 1, state, nullptr);
  if (state.ships.records.size() > kMaxShipRecords || state.planes.records.size() > kMaxPlaneRecords) std::abort();

  transport::Network net;
  for (std::size_t i = 0; i < transport::kBusStops; ++i) net.bus_stops.set_byte(i, 0, 1);
  for (std::size_t i = 0; i < transport::kPbRecords; ++i) net.pb[i * transport::kPbStride] = 1;
  apply_freight_stops(section(kFreightStopsKey), net.freight, nullptr);
  apply_extra_buses(section(kExtraBusesKey), net, nullptr);
  transport::Network again = net;
  apply_freight_stops(freight_stops_to_json(net.freight), again.freight, nullptr);
  again.extra_buses = transport::ExtraBuses{};
  for (unsigned slot = 52; slot < transport::kVehicleSlots; ++slot) again.vehicles[slot] = {};
  apply_extra_buses(extra_buses_to_json(net), again, nullptr);
  if (again.freight != net.freight || again.extra_buses != net.extra_buses || again.vehicles != net.vehicles) {
    std::abort();
  }

  // Numbers of options that are off are not written, so the written form is what must hold.
  const Json options = options_to_json(options_from_json(sidecar.options, nullptr));
  if (options_to_json(options_from_json(options, nullptr)) != options) std::abort();

  SaveSet set;
  set.sidecar() = sidecar;
  transport::MapLayers layers;
  load_map_layers(set, layers, true);
  catalogue_extension(set);
  return 0;
}

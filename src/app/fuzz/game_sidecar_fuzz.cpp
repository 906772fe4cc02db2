// libFuzzer target: the game's sections of a save's sidecar, the message log ("message_log") and
// the statistics ("history"), from any JSON text. What is read keeps the bounds of the sections,
// and the statistics written again read back to the same form.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <vlk/app/insights/insights.hpp>
#include <vlk/app/messages/message_log.hpp>
#include <vlk/formats/error.hpp>
#include <vlk/save/json.hpp>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vlk::app;
  vlk::save::Json json;
  try {
    json = vlk::save::Json::parse(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const vlk::formats::FormatError&) {
    return 0;
  }
  MessageLog log;
  const std::size_t taken = log.from_json(json);
  if (taken != log.size() || taken > kMaxLogEntries) __builtin_trap();
  for (const LogEntry& e : log.entries()) {
    if (e.text.size() > kMaxLogText || e.news > 149 || e.year > 999 || e.month > 12 || e.day > 31 || e.hour > 23)
      __builtin_trap();
    if (e.site && (e.site->x < 0 || e.site->x > 127 || e.site->y < -64 || e.site->y > 255 || e.site->level < 0 ||
                   e.site->level > 15))
      __builtin_trap();
  }
  MessageLog again;
  again.from_json(log.to_json());
  if (!log.empty() && again.entries() != log.entries()) __builtin_trap();

  const Insights insights = Insights::from_json(json);
  if (insights.samples().size() > kHistoryLimit) __builtin_trap();
  const vlk::save::Json stored = insights.to_json();
  if (Insights::from_json(stored).to_json() != stored) __builtin_trap();
  return 0;
}

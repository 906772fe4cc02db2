// libFuzzer target: message tables with the record size taken from the first byte; every text
// is converted to UTF-8 and back.
#include <cstddef>
#include <cstdint>
#include <vector>

#include <vlk/formats/game_text.hpp>
#include <vlk/formats/texts.hpp>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vlk::formats;
  if (size == 0) return 0;
  try {
    const MessageTable table =
        read_message_table(MemorySource("fuzz.msg", std::vector<std::uint8_t>(data + 1, data + size)), data[0]);
    for (const MessageRecord& record : table.records()) {
      if (record.prefix_number() > 99) __builtin_trap();
      (void)utf8_to_game_text(game_text_to_utf8(record.text));
    }
  } catch (const FormatError&) {
  }
  return 0;
}

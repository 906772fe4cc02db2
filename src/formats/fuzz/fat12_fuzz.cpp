// libFuzzer target: FAT12 floppy images; every listed file is read whole.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include <vlk/formats/fat12.hpp>

// Opens a copy of the input as an image and reads its files in turn; the first FormatError ends
// the run, so later files stay unread.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vlk::formats;
  try {
    const Fat12 fat = Fat12::open(std::make_shared<MemorySource>("fuzz.ima", std::vector<std::uint8_t>(data, data + size)));
    for (const FatFile& file : fat.files()) {
      std::vector<std::uint8_t> bytes(file.size);
      fat.read_file_range(file, 0, bytes);
    }
  } catch (const FormatError&) {
  }
  return 0;
}

// velkor-texts-doc <file>: writes the reference of the program's own texts (Markdown), which the
// build places at docs/modding/assets.md in the build folder.
#include <cstdint>
#include <cstdio>
#include <exception>
#include <span>
#include <string>

#include <vlk/formats/write_file.hpp>
#include <vlk/texts/texts_reference.hpp>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: velkor-texts-doc <file>\n", stderr);
    return 2;
  }
  try {
    const std::string text = vlk::app::own_texts_markdown();
    vlk::formats::write_file(argv[1], std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "velkor-texts-doc: %s\n", e.what());
    return 1;
  }
  return 0;
}

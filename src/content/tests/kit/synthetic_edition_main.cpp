// Writes the manifest folder of the synthetic build: the synthetic CD's de-cd.tsv and the
// repository's six other built-in manifests, unchanged.
//   velkor-synthetic-edition <repository manifest folder> <work folder> <output folder>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string_view>

#include <vlk/content/fixtures.hpp>
#include <vlk/testing/support.hpp>

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  if (argc != 4) {
    std::cerr << "usage: velkor-synthetic-edition <manifest folder> <work folder> <output folder>\n";
    return 2;
  }
  try {
    const fs::path repo = argv[1], work = argv[2], out = argv[3];
    fs::create_directories(out);
    for (const std::string_view id : {"de-floppy-v106", "en-floppy-a", "en-floppy-v1122", "fr-cd", "us-cd-meridan",
                                      "us-meridan-netplay"}) {
      const std::string name = std::string(id) + ".tsv";
      fs::copy_file(repo / name, out / name, fs::copy_options::overwrite_existing);
    }
    fs::remove_all(work);
    const auto cd = vlk::content::fixtures::make_synthetic_cd(work);
    vlk::testing::write_file(out / "de-cd.tsv", std::vector<std::uint8_t>(cd.manifest.begin(), cd.manifest.end()));
    std::cout << cd.folder.string() << "\n" << cd.iso.string() << "\n" << cd.cue.string() << "\n";
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "velkor-synthetic-edition: " << e.what() << "\n";
    return 1;
  }
}

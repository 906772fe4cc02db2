#pragma once
// The edition database of the commands that take --editions: the built-in manifests, then the
// manifests of the --editions folder (the last one given), which replace built-ins of their id.
// Errors of the folder leave to the frame.
#include <vlk/cli/args.hpp>
#include <vlk/content/edition.hpp>

namespace vlk::cli {

inline content::EditionDb load_edition_db(const ParsedArgs& args) {
  content::EditionDb db = content::EditionDb::builtin();
  if (const auto dir = args.value("--editions")) db.load_dir(*dir);
  return db;
}

}  // namespace vlk::cli

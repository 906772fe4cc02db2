#pragma once
// The check of a mod package's HD replacement pictures (everything under its folder hd): path
// form, readability, the PNG decoder's limits at the picture's scale, and the HD picture and
// sprite rules. Used by the command-line tool.
#include <vector>

#include <vlk/mods/package.hpp>
#include <vlk/mods/zip_reader.hpp>

namespace vlk::mods {

// At most one error per HD art file, in the package's file order; empty when all is in order.
// Never throws for a bad file.
std::vector<PackageError> check_hd_art(const Package& package, const PackageLimits& limits);

}  // namespace vlk::mods

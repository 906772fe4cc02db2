#pragma once
// A header that names std::filesystem under a name of its own, for the probe that reaches it so.
#include <filesystem>

namespace disk = std::filesystem;

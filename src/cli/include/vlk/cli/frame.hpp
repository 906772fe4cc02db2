#pragma once
// The frame of velkor-cli: global options, logging and crash-handler set-up, dispatch to the
// command named by the first word that is not a global option, and the exit code.
#include <cstdio>
#include <span>
#include <string_view>

namespace vlk::cli {

// Runs the tool on the words after the program name; returns the process exit code
// (0 done, 1 failure, 2 usage error, 3 unusable input, or what the command returned).
int run(std::span<const std::string_view> words);

// The usage text with the list of registered commands.
void print_usage(std::FILE* stream);

}  // namespace vlk::cli

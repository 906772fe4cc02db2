#pragma once
// Names read from the directories of images and archives are raw bytes chosen by whoever made
// the image. These helpers decide whether such a name may stand as one component of a path on
// this machine, and make it safe to show.
#include <string>
#include <string_view>

namespace vlk::formats {

// True for a name that can be one path component as it is: not empty, not "." or "..", and
// without '/', '\\', control bytes (0x00..0x1F, 0x7F) or a drive colon. Bytes from 0x80 up (the
// DOS game's code page) are allowed.
bool is_plain_name(std::string_view name);

// The name with control bytes and bytes that are not UTF-8 written as \xNN, for messages,
// listings and logs.
std::string printable_name(std::string_view name);

}  // namespace vlk::formats

#pragma once
// Per-mod storage: the canonical text of a mod's storage table (a restricted JSON object whose
// keys carry their Lua type, whose strings carry bytes and whose integers cover the whole
// signed 64-bit range) and the way back to a table.
#include <cstddef>
#include <string>
#include <string_view>

struct lua_State;

namespace vlk::scripting {

// The longest storage text the writer produces (closing braces after the last value aside).
inline constexpr std::size_t kStorageMaxBytes = 1048576;
// The longest key and the longest string value, in bytes.
inline constexpr std::size_t kStorageMaxString = 65536;
// Tables nest at most this deep, the storage table itself being level 1.
inline constexpr int kStorageMaxDepth = 16;
// The longest text the reader accepts.
inline constexpr std::size_t kStorageMaxText = 1049600;

// The storage text of the table at `index`; throws std::runtime_error naming the first value
// that cannot be stored. Call it inside a protected call of the mod's sandbox: it grows the Lua
// stack, which may raise a Lua error.
std::string storage_text(lua_State* L, int index);

// Pushes a new table read from a storage text; throws std::runtime_error when the text is
// refused (tables built before the problem may remain on the stack). Call it inside a protected
// call of the mod's sandbox.
void push_storage(lua_State* L, std::string_view text);

}  // namespace vlk::scripting

#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vlk {

using Sha256Digest = std::array<std::uint8_t, 32>;

// Incremental SHA-256 (FIPS 180-4). The blocks go through libcrypto's SHA-256 (with the CPU's SHA
// or vector extensions, whichever the processor has); a portable compression function takes over
// where libcrypto cannot give a context.
class Sha256 {
 public:
  Sha256() noexcept { reset(); }
  ~Sha256();
  Sha256(const Sha256& other) noexcept;
  Sha256& operator=(const Sha256& other) noexcept;
  Sha256(Sha256&& other) noexcept;
  Sha256& operator=(Sha256&& other) noexcept;
  void reset() noexcept;
  void update(std::span<const std::uint8_t> bytes) noexcept;
  void update(std::string_view text) noexcept;
  // The digest of everything fed since the last reset; the object is reset afterwards.
  Sha256Digest finish() noexcept;
  std::uint64_t size() const noexcept { return total_; }

  // The same as the free function `to_hex`.
  static std::string to_hex(const Sha256Digest& digest);

 private:
  void release() noexcept;

  void* context_ = nullptr;  // libcrypto's digest context; null on the portable path
  std::array<std::uint32_t, 8> state_{};
  std::array<std::uint8_t, 64> buffer_{};
  std::size_t buffered_ = 0;
  std::uint64_t total_ = 0;
};

// A digest as 64 lower-case hexadecimal digits, two per byte, high nibble first.
std::string to_hex(const Sha256Digest& digest);
// `to_hex` of the digest of exactly these bytes (a fresh hasher each time).
std::string sha256_hex(std::span<const std::uint8_t> bytes);
std::string sha256_hex(std::string_view text);

namespace detail {
// Makes hashers started from now on use the portable compression function instead of libcrypto
// (for tests).
void sha256_use_portable(bool portable) noexcept;
}  // namespace detail

}  // namespace vlk

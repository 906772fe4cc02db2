/*
 * Computes SHA-256 digests incrementally, through libcrypto when it offers the algorithm and
 * through a portable block function otherwise. A non-null context_ marks the libcrypto path.
 * reset() makes that choice, and update() and finish() only follow it, so a message stays on the
 * path it began with. On the portable path, state_ holds the chaining value, buffer_ the bytes of
 * an incomplete block and total_ the message length that finish() puts into the padding. finish()
 * ends in reset(), which leaves the object ready for another message.
 */
#include <vlk/core/sha256.hpp>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <openssl/evp.h>

namespace vlk {
namespace {

constexpr std::array<std::uint32_t, 64> kRound = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

constexpr std::array<std::uint32_t, 8> kInitial = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                                   0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

// n must lie between 1 and 31: with 0 the left shift would be by 32, which is undefined for a
// 32-bit value.
inline std::uint32_t rotr(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

// Folds whole 64-byte blocks into `state` in place, so splitting a message over several calls
// gives the same result as one call. Bytes are read singly, so `data` needs no alignment.
void compress_portable(std::uint32_t* state, const std::uint8_t* data, std::size_t blocks) {
  for (; blocks > 0; --blocks, data += 64) {
    std::uint32_t w[64];
    for (int i = 0; i < 16; ++i) {
      // Words are big-endian whatever the host's byte order: 61 62 63 80 becomes 0x61626380.
      // Widening to uint32_t first keeps the shift by 24 out of the sign bit of a promoted int.
      w[i] = (std::uint32_t{data[4 * i]} << 24) | (std::uint32_t{data[4 * i + 1]} << 16) |
             (std::uint32_t{data[4 * i + 2]} << 8) | std::uint32_t{data[4 * i + 3]};
    }
    // Each later word depends only on earlier ones, so the array fills in ascending order: w[16]
    // comes from w[0], w[1], w[9] and w[14].
    for (int i = 16; i < 64; ++i) {
      const std::uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
      const std::uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
      w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    std::uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
    for (std::size_t i = 0; i < 64; ++i) {
      const std::uint32_t s1 = rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25);
      // Each bit of e picks the bit of f when set and of g when clear; maj below takes the value
      // that at least two of a, b and c share.
      const std::uint32_t ch = (e & f) ^ (~e & g);
      const std::uint32_t t1 = h + s1 + ch + kRound[i] + w[i];
      const std::uint32_t s0 = rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22);
      const std::uint32_t maj = (a & b) ^ (a & c) ^ (b & c);
      const std::uint32_t t2 = s0 + maj;
      // The shift runs from h down to a so that each variable takes its neighbour's old value; e
      // must read d before d is overwritten by c.
      h = g;
      g = f;
      f = e;
      e = d + t1;
      d = c;
      c = b;
      b = a;
      a = t1 + t2;
    }
    // The block's result is added to the state it started from, modulo 2^32, and the sum is the
    // input of the next block.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    state[5] += f;
    state[6] += g;
    state[7] += h;
  }
}

std::atomic<bool> g_portable{false};

// libcrypto's SHA-256, fetched once for every hasher; null when libcrypto has none to give.
EVP_MD* libcrypto_sha256() {
  // Initialised on first use, safely across threads. A null result is kept too, so a failed fetch
  // is not tried again.
  static EVP_MD* const md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  return md;
}

EVP_MD_CTX* ctx(void* context) { return static_cast<EVP_MD_CTX*>(context); }

}  // namespace

namespace detail {
// Takes effect at a hasher's next reset(); a message under way keeps its path. Relaxed order is
// enough because the flag guards no other data.
void sha256_use_portable(bool portable) noexcept { g_portable.store(portable, std::memory_order_relaxed); }
}  // namespace detail

Sha256::~Sha256() { release(); }

Sha256::Sha256(const Sha256& other) noexcept { *this = other; }

Sha256& Sha256::operator=(const Sha256& other) noexcept {
  if (this == &other) return *this;
  release();
  if (other.context_ != nullptr) {
    // A context cannot be shared, since each hasher frees its own, so the copy gets a new one
    // holding the same progress.
    context_ = EVP_MD_CTX_new();
    if (context_ != nullptr && EVP_MD_CTX_copy_ex(ctx(context_), ctx(other.context_)) != 1) release();
    if (context_ == nullptr) {
      // Without a context of its own the copy cannot go on where the other stands.
      reset();
      return *this;
    }
  }
  state_ = other.state_;
  buffer_ = other.buffer_;
  buffered_ = other.buffered_;
  total_ = other.total_;
  return *this;
}

Sha256::Sha256(Sha256&& other) noexcept { *this = std::move(other); }

Sha256& Sha256::operator=(Sha256&& other) noexcept {
  if (this == &other) return *this;
  release();
  context_ = std::exchange(other.context_, nullptr);
  state_ = other.state_;
  buffer_ = other.buffer_;
  buffered_ = other.buffered_;
  total_ = other.total_;
  // The source gave its context away, so it is restarted as an empty hasher rather than left with
  // half a message.
  other.reset();
  return *this;
}

void Sha256::release() noexcept {
  EVP_MD_CTX_free(ctx(context_));
  // Nulling the pointer prevents a second free and also switches update() and finish() to the
  // portable path.
  context_ = nullptr;
}

void Sha256::reset() noexcept {
  // The portable fields are set on either path, so if the context cannot be made or initialised
  // below, the hasher can go on without libcrypto.
  state_ = kInitial;
  buffered_ = 0;
  total_ = 0;
  EVP_MD* const md = g_portable.load(std::memory_order_relaxed) ? nullptr : libcrypto_sha256();
  if (md == nullptr) {
    release();
    return;
  }
  if (context_ == nullptr) context_ = EVP_MD_CTX_new();
  if (context_ != nullptr && EVP_DigestInit_ex2(ctx(context_), md, nullptr) != 1) release();
}

void Sha256::update(std::span<const std::uint8_t> bytes) noexcept {
  // An empty span may carry a null pointer, which the copies below must not see.
  if (bytes.empty()) return;
  const std::uint8_t* data = bytes.data();
  std::size_t size = bytes.size();
  total_ += size;
  if (context_ != nullptr) {
    // libcrypto's SHA-256 update cannot fail on a context that was initialised.
    if (size > 0) EVP_DigestUpdate(ctx(context_), data, size);
    return;
  }
  if (buffered_ > 0) {
    // With 60 bytes buffered and 10 arriving, 4 complete the block and 6 remain for the code
    // below.
    const std::size_t take = std::min(size, buffer_.size() - buffered_);
    std::memcpy(buffer_.data() + buffered_, data, take);
    buffered_ += take;
    data += take;
    size -= take;
    if (buffered_ < buffer_.size()) return;
    compress_portable(state_.data(), buffer_.data(), 1);
    buffered_ = 0;
  }
  // Full blocks are hashed straight from the caller's memory: 200 bytes give 3 blocks and leave 8
  // to buffer.
  if (size >= 64) {
    const std::size_t blocks = size / 64;
    compress_portable(state_.data(), data, blocks);
    data += blocks * 64;
    size -= blocks * 64;
  }
  if (size > 0) {
    // The buffer is empty here, so the rest, under 64 bytes, goes to its start.
    std::memcpy(buffer_.data(), data, size);
    buffered_ = size;
  }
}

void Sha256::update(std::string_view text) noexcept {
  update(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

Sha256Digest Sha256::finish() noexcept {
  Sha256Digest digest{};
  if (context_ != nullptr) {
    unsigned size = 0;
    EVP_DigestFinal_ex(ctx(context_), digest.data(), &size);
    reset();
    return digest;
  }
  // Taken before the padding goes through update(), which adds to total_ as well.
  const std::uint64_t bits = total_ * 8;
  std::uint8_t padding[72] = {0x80};
  // Padding plus the 8 length bytes must end on a block boundary. With 3 bytes buffered pad is 53,
  // and 3 + 53 + 8 = 64; with 60 it is also 60, and 60 + 60 + 8 = 128. The longest case, 56
  // buffered, fills all 72 bytes.
  const std::size_t pad = (buffered_ < 56 ? 56 - buffered_ : 120 - buffered_);
  for (std::size_t i = 0; i < 8; ++i) padding[pad + i] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
  update(std::span<const std::uint8_t>(padding, pad + 8));
  for (std::size_t i = 0; i < 8; ++i) {
    digest[4 * i] = static_cast<std::uint8_t>(state_[i] >> 24);
    digest[4 * i + 1] = static_cast<std::uint8_t>(state_[i] >> 16);
    digest[4 * i + 2] = static_cast<std::uint8_t>(state_[i] >> 8);
    digest[4 * i + 3] = static_cast<std::uint8_t>(state_[i]);
  }
  reset();
  return digest;
}

std::string to_hex(const Sha256Digest& digest) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text(64, '0');
  for (std::size_t i = 0; i < digest.size(); ++i) {
    // The high half of the byte comes first: 0xaf gives "af".
    text[2 * i] = kDigits[digest[i] >> 4];
    text[2 * i + 1] = kDigits[digest[i] & 15];
  }
  return text;
}

std::string Sha256::to_hex(const Sha256Digest& digest) { return vlk::to_hex(digest); }

std::string sha256_hex(std::span<const std::uint8_t> bytes) {
  Sha256 hash;
  hash.update(bytes);
  return to_hex(hash.finish());
}

std::string sha256_hex(std::string_view text) {
  Sha256 hash;
  hash.update(text);
  return to_hex(hash.finish());
}

}  // namespace vlk

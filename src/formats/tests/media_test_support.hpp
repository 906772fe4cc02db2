#pragma once
// Helpers of the sound, music and video reader tests: building little-endian fixtures in code
// and checking tables of refused inputs.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "formats_test_util.hpp"

namespace vlk::media_test {

using vlk::formats_test::error_of;

// Appends little-endian numbers and raw bytes to a byte vector.
struct Bytes {
  std::vector<std::uint8_t> v;

  Bytes& u8(unsigned x) {
    v.push_back(static_cast<std::uint8_t>(x));
    return *this;
  }
  Bytes& u16(unsigned x) { return u8(x).u8(x >> 8); }
  Bytes& u24(unsigned x) { return u16(x).u8(x >> 16); }
  Bytes& u32(std::uint32_t x) { return u16(x).u16(x >> 16); }
  Bytes& str(std::string_view s) {
    v.insert(v.end(), s.begin(), s.end());
    return *this;
  }
  Bytes& raw(const std::vector<std::uint8_t>& bytes) {
    v.insert(v.end(), bytes.begin(), bytes.end());
    return *this;
  }
  Bytes& fill(std::size_t count, std::uint8_t value) {
    v.insert(v.end(), count, value);
    return *this;
  }
  std::size_t size() const { return v.size(); }
  void set_u16(std::size_t at, unsigned x) {
    v.at(at) = static_cast<std::uint8_t>(x);
    v.at(at + 1) = static_cast<std::uint8_t>(x >> 8);
  }
  void set_u32(std::size_t at, std::uint32_t x) {
    set_u16(at, x);
    set_u16(at + 2, x >> 16);
  }
};

// A copy of `bytes` after `change` has edited it.
template <typename Change>
std::vector<std::uint8_t> edited(const std::vector<std::uint8_t>& bytes, Change change) {
  Bytes b{bytes};
  change(b);
  return b.v;
}

// Input that a reader refuses, with the error text it must give.
struct ErrorCase {
  std::vector<std::uint8_t> bytes;
  std::string error;
};

// Runs `read` on the bytes of every case and expects the case's error text.
inline void expect_errors(const std::vector<ErrorCase>& cases,
                          const std::function<void(const std::vector<std::uint8_t>&)>& read) {
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(::testing::Message() << "case " << i);
    EXPECT_EQ(error_of([&] { read(cases[i].bytes); }), cases[i].error);
  }
}

}  // namespace vlk::media_test

// Conversions between the bytes of a file as the tests build and cut them (a std::string) and as
// the byte-level codecs take and give them.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

inline std::span<const uint8_t> AsBytes(const std::string& Text) {
  return {reinterpret_cast<const uint8_t*>(Text.data()), Text.size()};
}

inline std::string AsText(const std::vector<uint8_t>& Bytes) {
  return {Bytes.begin(), Bytes.end()};
}

// links: pelmox_updater
// A downloaded installer's executable header. Input: 8 bytes of file size, then the first 64
// bytes of the file.
// Property checked: a signature offset that is accepted lies after the header and leaves room
// for the 4-byte signature inside the file.
#include "fuzz_check.hpp"
#include "updater/pe_header.hpp"

#include <array>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pelmox::updater;
  using pelmox::fuzzing::require;
  if (size < 8 + kDosHeaderSize) return 0;
  std::uint64_t file_size = 0;
  std::memcpy(&file_size, data, sizeof file_size);
  std::array<std::uint8_t, kDosHeaderSize> header{};
  std::memcpy(header.data(), data + 8, header.size());
  if (auto offset = pe_signature_offset(header, file_size)) {
    require(*offset >= kDosHeaderSize, "the signature comes after the header");
    require(*offset <= file_size && file_size - *offset >= 4, "the signature fits in the file");
  }
  std::array<std::uint8_t, 4> signature{};
  std::memcpy(signature.data(), data + 8, signature.size());
  if (is_pe_signature(signature)) require(std::memcmp(signature.data(), "PE\0\0", 4) == 0, "a signature is PE\\0\\0");
  return 0;
}

/*
 * Checks the two markers that make a downloaded file look like a Windows executable: the "MZ"
 * start and the "PE\0\0" signature at the offset stored in bytes 60 to 63.
 */
#include "updater/pe_header.hpp"

namespace pelmox::updater {

std::optional<std::uint64_t> pe_signature_offset(std::span<const std::uint8_t, kDosHeaderSize> dos_header,
                                                 std::uint64_t file_size) {
  if (dos_header[0] != 'M' || dos_header[1] != 'Z') return std::nullopt;
  std::uint64_t offset = 0;
  // Bytes 60 to 63 are read little-endian, so 80 00 00 00 gives offset 128. The value fits in 32
  // bits, so offset + 4 cannot overflow in 64 bits.
  for (int i = 3; i >= 0; --i) offset = (offset << 8) | dos_header[kPeOffsetField + static_cast<std::size_t>(i)];
  if (offset < kDosHeaderSize || offset + 4 > file_size) return std::nullopt;
  return offset;
}

bool is_pe_signature(std::span<const std::uint8_t, 4> bytes) {
  return bytes[0] == 'P' && bytes[1] == 'E' && bytes[2] == 0 && bytes[3] == 0;
}

}  // namespace pelmox::updater

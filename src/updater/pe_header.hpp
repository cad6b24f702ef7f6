// Whether a downloaded file is a Windows executable: the "MZ" header and the "PE\0\0" signature
// at the offset the header names.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace pelmox::updater {

inline constexpr std::size_t kDosHeaderSize = 64;
inline constexpr std::size_t kPeOffsetField = 60;

// The file offset of the "PE" signature that the first 64 bytes of a file of `file_size` bytes
// name, or nothing when they cannot belong to an executable: no "MZ", an offset below 64, or a
// signature that would end beyond the file. Offsets are computed in 64 bits.
std::optional<std::uint64_t> pe_signature_offset(std::span<const std::uint8_t, kDosHeaderSize> dos_header,
                                                 std::uint64_t file_size);

// Whether the 4 bytes at that offset are "PE" followed by two zero bytes.
bool is_pe_signature(std::span<const std::uint8_t, 4> bytes);

}  // namespace pelmox::updater

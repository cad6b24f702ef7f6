// Replacing a small file so that a crash or a power cut leaves either the old file or the
// complete new one, never a part: the bytes go to a temporary file in the same folder, are
// flushed to the disk, and the temporary file is renamed onto the target in one step; then the
// folder itself is flushed so the rename survives too. On failure the temporary file is
// removed and the target is untouched. The bytes are written to an unnamed file that gets its
// temporary name only once complete, so a process killed while writing leaves nothing; the
// temporary files of the same target that an earlier killed process left ("." + the target's
// name + "." + six letters or digits) are removed first.
#pragma once

#include "platform/result.hpp"

#include <filesystem>
#include <string_view>

namespace pelmox::platform {

// The folder must exist. Fails with the first failing step's system error (kind io). The
// folder's flush after the rename is not an error: by then the new file is in place.
Result<void> replace_file_atomically(const std::filesystem::path& target, std::string_view bytes);

}  // namespace pelmox::platform

// Replacing a small file so that a crash or a power cut leaves either the old file or the
// complete new one, never a part: the bytes go to a temporary file in the same folder, are
// flushed to the disk, and the temporary file is renamed onto the target in one step; then the
// folder itself is flushed so the rename survives too. On failure the temporary file is
// removed and the target is untouched. Creating a file once, where another process may create
// it at the same moment, goes the same way with a rename that never replaces.
//
// A temporary file is named "." + the target's name + ".pelmox-tmp-" + six ASCII letters or
// digits: hidden, and of a shape no user gives a file, so that the temporary files a killed
// process left can be removed without ever touching a file of the user's (a
// ".hotkeys.json.backup" beside "hotkeys.json" is the user's and stays).
#pragma once

#include "platform/result.hpp"

#include <filesystem>
#include <string_view>

namespace pelmox::platform {

// How the bytes are written before they get their temporary name. By default into an unnamed
// file, where the file system can make one, so a process killed while writing leaves nothing;
// where it cannot, straight under the temporary name, which is what `named` always does.
enum class TemporaryFile { unnamed_where_possible, named };

// The folder must exist. The temporary files of the same target that a killed process left are
// removed first. Fails with the first failing step's system error (kind io). The folder's flush
// after the rename is not an error: by then the new file is in place.
Result<void> replace_file_atomically(const std::filesystem::path& target, std::string_view bytes,
                                     TemporaryFile temporary = TemporaryFile::unnamed_where_possible);

// Creates `path` with `content` unless it exists: written in full and flushed to the disk
// first (unnamed where the file system can, else under a temporary name), then given its name
// only if that is still free, so no reader ever sees a partial file. True when this call
// created it; false when the name was taken (by an existing file or by another creator at the
// same moment), which keeps its file. Leaves no temporary file behind, but what a process
// killed between naming and renaming leaves, which remove_leftover_temporaries clears. Unlike
// a save, it clears nothing itself: a creator at the same moment may be between the two.
Result<bool> create_file_once(const std::filesystem::path& path, std::string_view content);

// Whether `name` (a bare file name) is one of the temporary names a save or a creation of the
// file named `target_name` gives: the exact shape above, nothing more or less.
bool is_temporary_name_of(std::string_view name, std::string_view target_name);

// Removes the regular files beside `target` whose names are its temporary names: what a save
// or a creation killed midway left. Nothing else of the folder is touched; a folder that cannot
// be read is left as it is. For start-up, as the next save, which clears them too, may never
// come, and a creation clears none.
void remove_leftover_temporaries(const std::filesystem::path& target);

}  // namespace pelmox::platform

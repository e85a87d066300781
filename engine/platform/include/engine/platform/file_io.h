#pragma once
// Whole-file reads and writes for the game's files in the data directory (snapshots, the
// saved piece). A write goes to a temporary file beside the target, is flushed to the disk
// and then renamed over the target, so a crash or a kill at any moment leaves either the old
// file or the new one, never a part of one. Any thread; two writers of one path race only on
// which complete file wins.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "engine/core/result.h"

namespace engine {

/// Reads all bytes of file. Fails, naming the file, when it does not exist, is not a regular
/// file, cannot be read, or holds more than maxBytes.
Result<std::string> ReadWholeFile(const std::filesystem::path& file, std::size_t maxBytes = 256u << 20);

/// Replaces file with bytes atomically (temporary file in the same folder, flushed, renamed).
/// The folder must exist. On failure the old file is untouched and no temporary stays behind;
/// the message names the file and the step that failed.
Status WriteFileAtomically(const std::filesystem::path& file, std::string_view bytes);

}  // namespace engine

#pragma once
// Pictures on the CPU: the names and folders of screenshot files, the recovery of a
// transparent background from two renders of a scene (over black and over white), cropping a
// picture to what was drawn, and the kept pictures of a folder, newest first, as the gallery
// shows them. No GPU: the recorders (screenshot_recorder.h) read the renders.

#include <cstddef>
#include <filesystem>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/result.h"
#include "engine/gfx/cpu_texture.h"
#include "engine/platform/clock.h"

namespace Tessarin::Miniva {

/// The folder of screenshots in the data directory.
inline constexpr std::string_view kScreenshotFolder = "Screenshots";

/// "{folder}/{name}.png". name comes from outside (a component's configuration, a run's
/// prefix): it must be one plain file name (no '/', '\\', "..", control characters, not
/// empty), else the failure names it and the reason, and nothing is written outside folder.
engine::Result<std::filesystem::path> ScreenshotFile(const std::filesystem::path& folder, std::string_view name);

/// "{prefix}{index:D04} shot": the picture of child index in a run with prefix.
std::string ChildPictureName(std::string_view prefix, int index);

/// The prefix of a new run of the per-child recorder: "" when child 0's picture with it does
/// not exist in folder, else "1_", "2_", ... the first whose child-0 picture does not exist,
/// so a new run never overwrites an earlier one.
std::string PickRunPrefix(const std::filesystem::path& folder);

/// One picture with a transparent background from two renders of the same frame, over black
/// and over white, in linear colour (float formats; SRGBA8 is decoded first). For each pixel
/// a = black.red - white.red + 1, clamped to 0..1; a pixel with a that rounds to 0 is (0,0,0,0),
/// else the colour is black / a, clamped to 0..1 and encoded to sRGB once, with alpha a.
/// The result is RGBA8 with straight alpha, bottom row first; empty when the sizes differ.
engine::gfx::CpuTexture CombineOverBlackAndWhite(const engine::gfx::CpuTexture& overBlack,
                                                 const engine::gfx::CpuTexture& overWhite);

/// The smallest rectangle holding every pixel with alpha above 0, grown by margin pixels on
/// each side (inside the picture); the whole picture when nothing has alpha.
engine::gfx::CpuTexture CropToOpaque(const engine::gfx::CpuTexture& picture, int margin);

/// The file name (without ".png") of the picture of a finished piece:
/// "Piece {level:04} {YYYY-MM-DD HH-MM-SS}" at the local time `when`.
std::string FinishedPieceName(int level, const engine::DateTime& when);
/// "Level 7, 2024-03-09 14:05" for a name FinishedPieceName made; otherwise the name itself.
std::string PictureCaption(std::string_view name);

struct KeptPicture {
  std::filesystem::path file;
  std::filesystem::file_time_type written;
  engine::gfx::CpuTexture picture;
};

/// The PNG pictures of folder (not its subfolders), newest first: by last write time, then by
/// name, later names first. A file that does not decode is left out with one error line that
/// names it and says why. At most maxCount pictures are decoded (the newest); a missing folder
/// gives none.
std::vector<KeptPicture> LoadKeptPictures(const std::filesystem::path& folder,
                                          std::size_t maxCount = std::numeric_limits<std::size_t>::max());

}  // namespace Tessarin::Miniva

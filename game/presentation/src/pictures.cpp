/*
 * Names, combines, crops, lists and loads the PNG pictures the game writes. The naming functions
 * build file names for captures and finished pieces, and PictureCaption() reads a finished piece's
 * name back into a caption, so its pattern must stay in step with FinishedPieceName().
 * CombineOverBlackAndWhite() recovers transparency from two opaque renders of one view. The
 * functions keep no state between calls; what they share is the file name format and the folder on
 * disk.
 */
#include "game/presentation/pictures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <system_error>

#include "engine/core/log.h"
#include "engine/platform/data_directory.h"

namespace Tessarin::Miniva {

namespace fs = std::filesystem;
using engine::gfx::CpuTexture;
using engine::gfx::TextureFormat;

engine::Result<fs::path> ScreenshotFile(const fs::path& folder, std::string_view name) {
  // The bare name is checked before it is joined to the folder, so a refused name never becomes a
  // path.
  if (auto refused = engine::RefuseRelativeName(name, engine::NameRule::FileName))
    return engine::Result<fs::path>::Failure("screenshot name '" + std::string(name) + "' refused: " + *refused);
  return folder / (std::string(name) + ".png");
}

std::string ChildPictureName(std::string_view prefix, int index) {
  char number[16];
  std::snprintf(number, sizeof number, "%04d", index);
  return std::string(prefix) + number + " shot";
}

// Tries "", "1_", "2_" and so on until picture 0 of that run does not exist. With "0000 shot.png"
// and "1_0000 shot.png" present, the result is "2_". A failing exists() call reports false and so
// ends the loop as well.
std::string PickRunPrefix(const fs::path& folder) {
  std::error_code ec;
  std::string prefix;
  for (int k = 1;; ++k) {
    if (!fs::exists(folder / (ChildPictureName(prefix, 0) + ".png"), ec)) return prefix;
    prefix = std::to_string(k) + "_";
  }
}

namespace {

engine::Color Linear(const CpuTexture& t, int x, int y) {
  const engine::Color c = t.GetPixel(x, y);
  return t.Format() == TextureFormat::SRGBA8 ? c.ToLinear() : c;
}

}  // namespace

CpuTexture CombineOverBlackAndWhite(const CpuTexture& overBlack, const CpuTexture& overWhite) {
  if (overBlack.Width() != overWhite.Width() || overBlack.Height() != overWhite.Height()) return {};
  const int w = overBlack.Width(), h = overBlack.Height();
  CpuTexture out(w, h, TextureFormat::RGBA8);
  auto bytes = out.RawData();
  auto byte = [](float v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const engine::Color b = Linear(overBlack, x, y);
      const engine::Color white = Linear(overWhite, x, y);
      // Over black a pixel shows colour * a, over white colour * a + (1 - a), so black - white + 1
      // gives a. Half-transparent red reads 0.5 over black and 1.0 over white: a = 0.5, and red =
      // 0.5 / 0.5 = 1. This works on linear values only, hence Linear() above and ToGamma() after
      // the division.
      const float a = std::clamp(b.r - white.r + 1.0f, 0.0f, 1.0f);
      std::uint8_t* p = bytes.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)) * 4;
      // Alpha that would round to 0 is written as fully empty, which also keeps the divisions
      // below away from zero.
      if (byte(a) == 0) {
        p[0] = p[1] = p[2] = p[3] = 0;
        continue;
      }
      // Additive or brighter-than-alpha pixels give black / a above 1: clamped, never wrapped.
      const engine::Color c = engine::Color(std::clamp(b.r / a, 0.0f, 1.0f), std::clamp(b.g / a, 0.0f, 1.0f),
                                            std::clamp(b.b / a, 0.0f, 1.0f), a)
                                  .ToGamma();
      p[0] = byte(c.r);
      p[1] = byte(c.g);
      p[2] = byte(c.b);
      p[3] = byte(a);
    }
  return out;
}

// Finds the box around the pixels with alpha above 0, widens it by margin and copies it row by
// row. With opaque columns 3 to 5 in a picture 10 wide, margin 2 gives columns 1 to 7, so 7 wide.
// The box stops at the picture's edges.
CpuTexture CropToOpaque(const CpuTexture& picture, int margin) {
  const int w = picture.Width(), h = picture.Height();
  int x0 = w, y0 = h, x1 = -1, y1 = -1;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (picture.GetPixel(x, y).a > 0.0f) {
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
      }
  // x1 is still -1 when no pixel had alpha; such a picture comes back whole.
  if (x1 < 0) return picture;
  x0 = std::max(0, x0 - margin);
  y0 = std::max(0, y0 - margin);
  x1 = std::min(w - 1, x1 + margin);
  y1 = std::min(h - 1, y1 + margin);
  CpuTexture out(x1 - x0 + 1, y1 - y0 + 1, picture.Format());
  const int bpp = engine::gfx::BytesPerTexel(picture.Format());
  const auto src = picture.RawData();
  auto dst = out.RawData();
  for (int y = y0; y <= y1; ++y)
    std::copy_n(src.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x0)) * bpp,
                static_cast<std::size_t>(out.Width()) * static_cast<std::size_t>(bpp),
                dst.data() + static_cast<std::size_t>(y - y0) * static_cast<std::size_t>(out.Width()) * bpp);
  return out;
}

std::string FinishedPieceName(int level, const engine::DateTime& when) {
  char name[64];
  // The clamp keeps the level at four digits, as PictureCaption() reads four at most and a fifth
  // would break its match.
  std::snprintf(name, sizeof name, "Piece %04d %04d-%02d-%02d %02d-%02d-%02d", std::clamp(level, 0, 9999), when.year,
                when.month, when.day, when.hour, when.minute, when.second);
  return name;
}

std::string PictureCaption(std::string_view name) {
  int level = 0, year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  char tail = 0;
  const std::string text(name);
  // Exactly 7 means that all numbers matched and nothing followed. Trailing text fills tail and
  // makes 8, a different name stops earlier, and both are shown as they are.
  if (std::sscanf(text.c_str(), "Piece %4d %4d-%2d-%2d %2d-%2d-%2d%c", &level, &year, &month, &day, &hour, &minute,
                  &second, &tail) != 7)
    return text;
  char caption[64];
  std::snprintf(caption, sizeof caption, "Level %d, %04d-%02d-%02d %02d:%02d", level, year, month, day, hour, minute);
  return caption;
}

std::vector<KeptPicture> LoadKeptPictures(const fs::path& folder, std::size_t maxCount) {
  std::vector<KeptPicture> found;
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return found;
  // Errors go into ec instead of being thrown; one during the walk ends it and keeps the files
  // found so far.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::directory_entry& e = *it;
    std::error_code fileEc;
    if (!e.is_regular_file(fileEc) || e.path().extension() != ".png") continue;
    const fs::file_time_type written = e.last_write_time(fileEc);
    if (fileEc) continue;
    found.push_back({e.path(), written, {}});
  }
  std::sort(found.begin(), found.end(), [](const KeptPicture& a, const KeptPicture& b) {
    // Newest first; files with equal times fall back to the name, so the order does not depend on
    // the directory listing.
    return a.written != b.written ? a.written > b.written : a.file.stem() > b.file.stem();
  });
  std::vector<KeptPicture> kept;
  for (KeptPicture& k : found) {
    // Decoding happens after sorting and stops at maxCount, so older files are not decoded. A
    // damaged file takes no place: the next older one moves up.
    if (kept.size() >= maxCount) break;
    engine::Result<CpuTexture> picture = engine::gfx::ReadImageFile(k.file.string());
    if (!picture) {
      engine::Log::Error("gallery: skipped a damaged picture: " + picture.Error());
      continue;
    }
    k.picture = std::move(picture.Value());
    kept.push_back(std::move(k));
  }
  return kept;
}

}  // namespace Tessarin::Miniva

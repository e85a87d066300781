#pragma once
// The picture the player keeps of every finished piece. When a level finishes (the stage
// machine's step from Done, through the level scene's StageTools) the piece is rendered
// from the main camera's view over a transparent background, cropped to what was drawn with
// a margin, and written as "Screenshots/Piece {level:04} {date} {time}.png" in the data
// directory (the gallery, picture_gallery.h, shows them newest first).

#include <filesystem>
#include <string>

#include "engine/core/runtime.h"
#include "engine/gfx/scene_render.h"
#include "game/presentation/screenshot_recorder.h"

namespace Tessarin::Miniva {

class FinishedPiecePicture : public engine::ComponentBase<FinishedPiecePicture> {
 public:
  struct Settings {
    /// The camera whose view is kept; null: the main camera when the picture is taken.
    engine::Ref<engine::gfx::Camera> _camera;
    /// Only these layers are drawn (the piece, not the tools around it).
    std::uint32_t _cullingMask = 0xffffffffu;
    /// Transparent pixels kept around the piece.
    int _margin = 16;
    std::string _folder = std::string(kScreenshotFolder);
  };
  Settings settings;

  FinishedPiecePicture() = default;
  /// The background cameras and the files written are runtime state.
  FinishedPiecePicture(const FinishedPiecePicture& other) : ComponentBase(other), settings(other.settings) {}
  void VisitReferences(engine::ReferenceVisitor& v) override { v(settings._camera); }

  /// Makes the background cameras under this object.
  void OnCreate() override;

  /// Takes the picture of the piece of `level` at the end of this frame, after everything the
  /// finishing step changed is in place. The file's local date and time come from the shell's
  /// clock. Failures are one error line; the game goes on.
  void KeepPicture(int level);

  /// Files written so far, oldest first.
  const std::vector<std::filesystem::path>& Written() const { return written_; }

 private:
  engine::Routine TakeAtEndOfFrame(int level);
  BackgroundCameras cameras_;
  std::vector<std::filesystem::path> written_;
};

}  // namespace Tessarin::Miniva

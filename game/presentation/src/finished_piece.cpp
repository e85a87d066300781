/*
 * Saves a picture of a finished piece, cropped and with a transparent background. KeepPicture
 * starts a routine that waits for the end of the frame, settles on a free file name, captures
 * through the two background cameras made in OnCreate and writes the file. Each failure is logged
 * and ends the routine, so written_ lists only files that were saved.
 */
#include "game/presentation/finished_piece.h"

#include <system_error>

#include "engine/core/log.h"
#include "game/shell/shell_services.h"

namespace Tessarin::Miniva {

namespace fs = std::filesystem;
using engine::Log;
using engine::Str;

void FinishedPiecePicture::OnCreate() { cameras_ = BackgroundCameras::Create(GetRuntime(), Object(), settings._camera.Get()); }

void FinishedPiecePicture::KeepPicture(int level) { StartRoutine(TakeAtEndOfFrame(level)); }

engine::Routine FinishedPiecePicture::TakeAtEndOfFrame(int level) {
  co_await engine::EndOfFrame();
  engine::gfx::Camera* camera = settings._camera ? settings._camera.Get() : FindMainCamera(GetRuntime());
  if (camera == nullptr || !cameras_.black || !cameras_.white) {
    Log::Error(Str("FinishedPiecePicture on '", Object().Name(), "': no camera to take the finished piece with"));
    co_return;
  }
  const std::string name = FinishedPieceName(level, Mobile::ShellServices::Clock(GetRuntime()).LocalNow());
  // A refused name or missing data directory also ends the numbering below. If the plain name is
  // taken, " 2" is tried next, then " 3".
  auto file = ScreenshotFileIn(GetRuntime(), settings._folder, name);
  // Two pieces finished within one second keep both pictures.
  for (int n = 2; file && fs::exists(file.Value()) && n < 100; ++n)
    file = ScreenshotFileIn(GetRuntime(), settings._folder, name + " " + std::to_string(n));
  if (!file) {
    Log::Error(Str("FinishedPiecePicture: ", file.Error()));
    co_return;
  }
  // The copies take the camera's settings; only the layers of the piece are drawn.
  const std::uint32_t mask = camera->settings.cullingMask;
  // Narrowed on the camera itself because the background cameras copy its settings. The old mask
  // is put back before the result is checked, so a failed capture does not leave the camera with
  // layers missing.
  camera->settings.cullingMask &= settings._cullingMask;
  auto picture = CaptureOverBlackAndWhite(GetRuntime(), *camera, *cameras_.black, *cameras_.white);
  camera->settings.cullingMask = mask;
  if (!picture) {
    Log::Error(Str("FinishedPiecePicture: ", picture.Error()));
    co_return;
  }
  if (engine::Status s = SavePicture(CropToOpaque(picture.Value(), settings._margin), file.Value()); !s) {
    Log::Error(Str("FinishedPiecePicture: ", s.Error()));
    co_return;
  }
  written_.push_back(file.Value());
}

}  // namespace Tessarin::Miniva

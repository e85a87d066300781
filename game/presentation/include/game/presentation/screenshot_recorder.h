#pragma once
// Screenshots. Every picture the game writes goes through here: the screen as shown (the
// program's --screenshots and F12), and pictures with a transparent background (the two
// recorders below, which developers place in a scene, and the picture of a finished piece).
//
// A transparent background comes from rendering the main camera's view twice, with copies
// of the camera over black and over white, into linear colour targets of the screen's size
// (not the screen). The reads are linear values; CombineOverBlackAndWhite (pictures.h)
// recovers each pixel's opacity and colour, clamps them and encodes to sRGB once; the PNG
// stores the top row first. Scene objects without a renderer on the camera's layers (the sky
// drawn by the camera's own command list, the UI) are not in these pictures.
//
// Files are "{folder}/{name}.png", folder "Screenshots" of the runtime's data directory (the
// service std::shared_ptr<engine::DataDirectory>); names from configuration are checked so
// that they cannot leave the folder.

#include <filesystem>
#include <memory>
#include <string>

#include "engine/core/result.h"
#include "engine/core/runtime.h"
#include "engine/gfx/scene_render.h"
#include "engine/platform/data_directory.h"
#include "game/presentation/pictures.h"

namespace Tessarin::Miniva {

/// The scene's main camera: the enabled camera on the object tagged "MainCamera", else the
/// first enabled camera; null when there is none.
engine::gfx::Camera* FindMainCamera(engine::Runtime& runtime);

/// Makes the two camera objects "Black Background Camera" and "White Background Camera" under
/// parent, disabled (they render only when a capture asks them to), with main's settings.
struct BackgroundCameras {
  engine::Ref<engine::gfx::Camera> black;
  engine::Ref<engine::gfx::Camera> white;
  static BackgroundCameras Create(engine::Runtime& runtime, engine::SceneObject& parent, const engine::gfx::Camera* main);
};

/// Renders main's view with black and white (each first takes main's settings and world pose,
/// then its own background and a colour clear) into linear targets of size (<= 0: the
/// screen's), reads both and combines them. Fails naming what is missing (a render system, a
/// camera) or what the device refused. Main thread, outside the render phase.
engine::Result<engine::gfx::CpuTexture> CaptureOverBlackAndWhite(engine::Runtime& runtime, const engine::gfx::Camera& main,
                                                                 engine::gfx::Camera& black, engine::gfx::Camera& white,
                                                                 engine::IVec2 size = {0, 0});

/// The screen as shown this frame (after the UI), opaque, sRGB bytes as displayed.
engine::gfx::CpuTexture CaptureScreenAsShown(engine::gfx::GraphicsDevice& device);

/// Writes picture as PNG to path and logs the path; the failure names the path.
engine::Status SavePicture(const engine::gfx::CpuTexture& picture, const std::filesystem::path& path);

/// "{folder}/{name}.png" under the data directory of runtime: folder (a relative path, made
/// when missing) and name are checked; fails naming a refused name or a missing data directory.
engine::Result<std::filesystem::path> ScreenshotFileIn(engine::Runtime& runtime, std::string_view folder,
                                                      std::string_view name);

/// Takes one picture with a transparent background when it starts (at the end of its first
/// frame): "{folderBaseName}/{picName}.png" in the data directory.
class TransparentScreenRecorder : public engine::ComponentBase<TransparentScreenRecorder> {
 public:
  struct Settings {
    std::string folderBaseName = std::string(kScreenshotFolder);
    std::string picName = "ScreenShot";
  };
  Settings settings;

  TransparentScreenRecorder() = default;
  /// Cameras, sizes and textures are runtime state, made by the copy's own set-up.
  TransparentScreenRecorder(const TransparentScreenRecorder& other) : ComponentBase(other), settings(other.settings) {}

  /// Remembers the main camera, makes the background cameras, the folder and the textures and
  /// fixes the capture frame rate at 1 (every frame advances game time by one second).
  void OnCreate() override;
  /// Waits for the end of the frame, then captures and saves.
  void OnFirstFrame() override;

  const std::filesystem::path& FolderInUse() const { return _folderName; }
  /// The last file written; empty until then.
  const std::filesystem::path& LastFile() const { return lastFile_; }

 private:
  engine::Routine CaptureAtEndOfFrame();
  std::filesystem::path _folderName;
  engine::Ref<engine::gfx::Camera> _whiteCam, _blackCam, _mainCam;
  int _screenWidth = 0, _screenHeight = 0;
  engine::gfx::CpuTexture _textureTransparentBackground;
  std::filesystem::path lastFile_;
};

/// Takes one picture per child of its object, one child shown at a time, in child order, one
/// every three frames: "{folderBaseName}/{prefix}{index:D04} shot.png", with a prefix chosen
/// so that a run never overwrites an earlier one. When every child is taken it logs
/// "Completed!" once and asks the runtime to pause (Application::Pause).
class TransparentBackgroundScreenshotRecorder : public engine::ComponentBase<TransparentBackgroundScreenshotRecorder> {
 public:
  struct Settings {
    std::string folderBaseName = std::string(kScreenshotFolder);
  };
  Settings settings;

  TransparentBackgroundScreenshotRecorder() = default;
  TransparentBackgroundScreenshotRecorder(const TransparentBackgroundScreenshotRecorder& other)
      : ComponentBase(other), settings(other.settings) {}

  /// Counts the children (before adding the cameras under itself), then the same set-up as
  /// TransparentScreenRecorder and the run's prefix.
  void OnCreate() override;
  /// Starts the next capture unless one runs; once done, reports and asks for the pause.
  void OnAfterUpdate() override;

  const std::string& Prefix() const { return prefix; }
  int ChildCount() const { return childCount; }
  int ChildCounter() const { return childCounter; }
  bool Done() const { return done; }
  const std::filesystem::path& FolderInUse() const { return folderName; }

 private:
  engine::Routine CaptureNext();
  std::filesystem::path folderName;
  engine::Ref<engine::gfx::Camera> whiteCam, blackCam, mainCam;
  int screenWidth = 0, screenHeight = 0;
  std::string prefix;
  int childCount = -1;
  int childCounter = 0;
  bool _isWorking = false;
  bool done = false;
  bool reported_ = false;
};

}  // namespace Tessarin::Miniva

/*
 * Takes screenshots with real transparency by rendering the main camera's view once over black and
 * once over white and combining the two. CaptureOverBlackAndWhite() does the rendering,
 * ScreenshotFileIn() and SavePicture() handle the file, and two components drive them.
 * TransparentScreenRecorder takes a single picture at the end of its first frame.
 * TransparentBackgroundScreenshotRecorder shows its children one after another and saves a picture
 * of each, with its counter and flags carrying the progress from frame to frame. Both create their
 * background cameras in OnCreate(), before any capture.
 */
#include "game/presentation/screenshot_recorder.h"

#include "engine/core/check.h"
#include "engine/core/log.h"
#include "engine/core/transform.h"

namespace Tessarin::Miniva {

namespace fs = std::filesystem;
using engine::Log;
using engine::Str;
using engine::gfx::Camera;
using engine::gfx::CpuTexture;
using engine::gfx::TextureFormat;

// Prefers the tagged object, but a disabled or inactive camera there is passed over for the first
// active one of the scene.
Camera* FindMainCamera(engine::Runtime& runtime) {
  if (engine::SceneObject* tagged = runtime.FindByTag("MainCamera"))
    if (Camera* c = tagged->GetComponent<Camera>(); c != nullptr && c->IsActiveAndEnabled()) return c;
  for (Camera* c : runtime.FindAllByType<Camera>())
    if (c->IsActiveAndEnabled()) return c;
  return nullptr;
}

BackgroundCameras BackgroundCameras::Create(engine::Runtime& runtime, engine::SceneObject& parent, const Camera* main) {
  BackgroundCameras out;
  auto make = [&](const char* name, const engine::Color& background) {
    engine::SceneObject& o = runtime.CreateObject(name, &parent.Transform());
    Camera& c = o.AddComponent<Camera>();
    // Without a main camera the pair is still created with default settings; the recorders check
    // for the main camera again before they capture.
    if (main != nullptr) {
      c.settings = main->settings;
      o.Transform().SetPositionAndRotation(main->Transform().Position(), main->Transform().Rotation());
    }
    c.settings.backgroundColor = background;
    c.settings.clearFlags = engine::gfx::ClearFlags::Color;
    // Disabled cameras stay out of normal frames; CaptureOverBlackAndWhite() renders them
    // explicitly.
    c.SetEnabled(false);
    return c.HandleAs<Camera>();
  };
  out.white = make("White Background Camera", engine::Color(1.0f, 1.0f, 1.0f, 1.0f));
  out.black = make("Black Background Camera", engine::Color(0.0f, 0.0f, 0.0f, 1.0f));
  return out;
}

engine::Result<CpuTexture> CaptureOverBlackAndWhite(engine::Runtime& runtime, const Camera& main, Camera& black, Camera& white,
                                                    engine::IVec2 size) {
  using R = engine::Result<CpuTexture>;
  auto* renderer = runtime.FindSystem<engine::gfx::RenderSystem>();
  if (renderer == nullptr) return R::Failure("CaptureOverBlackAndWhite(): the runtime has no RenderSystem");
  engine::gfx::GraphicsDevice& device = renderer->Device();
  // A size with a zero or negative side means the whole screen.
  if (size.x <= 0 || size.y <= 0) size = device.ScreenSize();
  // Linear values: a float target keeps what the shaders wrote; an sRGB one is decoded later.
  const TextureFormat format = device.IsRenderable(TextureFormat::RGBA16F) ? TextureFormat::RGBA16F : TextureFormat::SRGBA8;
  const engine::gfx::RenderTarget target =
      device.Pool().Get({.width = size.x, .height = size.y, .format = format, .depth = engine::gfx::DepthFormat::Depth24,
                         .filter = engine::gfx::FilterMode::Point},
                        "TransparentCapture");
  if (!target) return R::Failure("CaptureOverBlackAndWhite(): the device refused a " + std::to_string(size.x) + "x" +
                                 std::to_string(size.y) + " capture target");
  // A half-float target is read back as 32-bit floats, so values are not rounded to bytes before
  // the alpha is computed.
  const TextureFormat readFormat = format == TextureFormat::SRGBA8 ? TextureFormat::SRGBA8 : TextureFormat::RGBA32F;
  CpuTexture reads[2] = {CpuTexture(size.x, size.y, readFormat), CpuTexture(size.x, size.y, readFormat)};
  Camera* cameras[2] = {&black, &white};
  const engine::Color backgrounds[2] = {engine::Color(0, 0, 0, 1), engine::Color(1, 1, 1, 1)};
  engine::Status read;
  // A failed read ends the loop early, and the target is still released below.
  for (int i = 0; i < 2 && read; ++i) {
    Camera& c = *cameras[i];
    // The settings are copied at each capture, so changes to the main camera since creation count.
    // The copy must come before the next lines, which override target, clearing and background.
    c.settings = main.settings;
    c.settings.targetTexture = target;
    c.settings.clearFlags = engine::gfx::ClearFlags::Color;
    c.settings.backgroundColor = backgrounds[i];
    c.Transform().SetPositionAndRotation(main.Transform().Position(), main.Transform().Rotation());
    renderer->RenderCamera(runtime, c);
    // The camera lets go of the target here, since it goes back to the pool after the loop.
    c.settings.targetTexture = {};
    // The target is made active for the read and popped straight after, so the device's earlier
    // target is current again even when the read fails.
    device.PushActive(target);
    read = device.ReadPixels({0, 0, size.x, size.y}, reads[i]);
    device.PopActive();
  }
  device.Pool().Release(target);
  if (!read) return R::Failure("CaptureOverBlackAndWhite(): " + read.Error());
  // Black goes first: swapping the two would turn the alpha formula round.
  return CombineOverBlackAndWhite(reads[0], reads[1]);
}

CpuTexture CaptureScreenAsShown(engine::gfx::GraphicsDevice& device) {
  CpuTexture shot = engine::gfx::CaptureScreen(device);
  // What the window shows is opaque whatever alpha the frame left in the screen target.
  auto bytes = shot.RawData();
  // Starts at byte 3 and steps by 4, touching alpha and leaving the colours alone.
  for (std::size_t i = 3; i < bytes.size(); i += 4) bytes[i] = 255;
  return shot;
}

engine::Status SavePicture(const CpuTexture& picture, const fs::path& path) {
  if (engine::Status s = engine::gfx::WritePng(picture, path.string()); !s) return s;
  Log::Info(Str("screenshot: wrote ", path.string()));
  return {};
}

engine::Result<fs::path> ScreenshotFileIn(engine::Runtime& runtime, std::string_view folder, std::string_view name) {
  using R = engine::Result<fs::path>;
  const std::shared_ptr<engine::DataDirectory> data = runtime.Services().Shared<engine::DataDirectory>();
  if (!data) {
    runtime.Services().Require<engine::DataDirectory>("the screenshot recorder");
    return R::Failure("no data directory to write screenshots into");
  }
  // A PathError becomes a failed Result here, so callers have one way of failing to handle.
  try {
    return ScreenshotFile(data->Folder(folder), name);
  } catch (const engine::PathError& e) {
    return R::Failure(e.what());
  }
}

// --- TransparentScreenRecorder ---------------------------------------------------------------

void TransparentScreenRecorder::OnCreate() {
  Camera* main = FindMainCamera(GetRuntime());
  if (main != nullptr) _mainCam = main->HandleAs<Camera>();
  const BackgroundCameras cams = BackgroundCameras::Create(GetRuntime(), Object(), main);
  _whiteCam = cams.white;
  _blackCam = cams.black;
  // The file is resolved here to get the folder and to log a bad name at the start; the capture
  // resolves it again before writing.
  if (auto folder = ScreenshotFileIn(GetRuntime(), settings.folderBaseName, settings.picName))
    _folderName = folder.Value().parent_path();
  else
    Log::Error(Str("TransparentScreenRecorder on '", Object().Name(), "': ", folder.Error()));
  _screenWidth = GetRuntime().App().screenWidth;
  _screenHeight = GetRuntime().App().screenHeight;
  _textureTransparentBackground = CpuTexture(_screenWidth, _screenHeight, TextureFormat::RGBA8);
  GetRuntime().SetCaptureFrameRate(1);
}

void TransparentScreenRecorder::OnFirstFrame() { StartRoutine(CaptureAtEndOfFrame()); }

engine::Routine TransparentScreenRecorder::CaptureAtEndOfFrame() {
  // Waits until the frame has been drawn, so the capture does not cut into its rendering.
  co_await engine::EndOfFrame();
  Camera* main = _mainCam.Get();
  if (!ENGINE_CHECK(main != nullptr && _blackCam && _whiteCam, "TransparentScreenRecorder on '", Object().Name(),
                    "': no main camera to capture"))
    co_return;
  auto file = ScreenshotFileIn(GetRuntime(), settings.folderBaseName, settings.picName);
  if (!file) {
    Log::Error(Str("TransparentScreenRecorder on '", Object().Name(), "': ", file.Error()));
    co_return;
  }
  auto picture = CaptureOverBlackAndWhite(GetRuntime(), *main, *_blackCam, *_whiteCam, {_screenWidth, _screenHeight});
  if (!picture) {
    Log::Error(picture.Error());
    co_return;
  }
  _textureTransparentBackground = std::move(picture.Value());
  if (engine::Status s = SavePicture(_textureTransparentBackground, file.Value()); !s) {
    Log::Error(s.Error());
    co_return;
  }
  // Set after a successful write, so it never names a file that failed to save.
  lastFile_ = file.Value();
}

// --- TransparentBackgroundScreenshotRecorder -----------------------------------------------

void TransparentBackgroundScreenshotRecorder::OnCreate() {
  // Counted before BackgroundCameras::Create() adds two more children, which are not to be
  // photographed.
  childCount = static_cast<int>(Transform().Children().size());
  Camera* main = FindMainCamera(GetRuntime());
  if (main != nullptr) mainCam = main->HandleAs<Camera>();
  const BackgroundCameras cams = BackgroundCameras::Create(GetRuntime(), Object(), main);
  whiteCam = cams.white;
  blackCam = cams.black;
  // Picture 0 stands in for all names here, as just its folder is needed. On failure folderName
  // stays empty, and CaptureNext() logs an error instead of capturing.
  if (auto probe = ScreenshotFileIn(GetRuntime(), settings.folderBaseName, ChildPictureName("", 0))) {
    folderName = probe.Value().parent_path();
    // Chosen once, so all pictures of this run share a prefix and do not overwrite those of an
    // earlier run.
    prefix = PickRunPrefix(folderName);
  } else {
    Log::Error(Str("TransparentBackgroundScreenshotRecorder on '", Object().Name(), "': ", probe.Error()));
  }
  screenWidth = GetRuntime().App().screenWidth;
  screenHeight = GetRuntime().App().screenHeight;
  GetRuntime().SetCaptureFrameRate(1);
}

void TransparentBackgroundScreenshotRecorder::OnAfterUpdate() {
  // A capture spans several frames, and this keeps a second one from starting meanwhile.
  if (_isWorking) return;
  if (done) {
    // done stays set, so this flag limits the message and the pause to one time.
    if (!reported_) {
      reported_ = true;
      Log::Info("Completed!");
      GetRuntime().App().Pause();
    }
    return;
  }
  _isWorking = true;
  StartRoutine("_CaptureNext", CaptureNext());
}

// Handles one child per run: hides the counted children, shows the one at childCounter, waits,
// captures and moves on. With 3 children, runs 0 to 2 save pictures and the fourth finds none left
// and sets done.
engine::Routine TransparentBackgroundScreenshotRecorder::CaptureNext() {
  const std::vector<engine::NodeTransform*> children = Transform().Children();
  for (int i = 0; i < childCount && i < static_cast<int>(children.size()); ++i) children[static_cast<std::size_t>(i)]->Object().SetActive(false);
  co_await engine::EndOfFrame();
  if (childCounter < childCount && childCounter < static_cast<int>(children.size())) {
    children[static_cast<std::size_t>(childCounter)]->Object().SetActive(true);
    // Two more frame ends pass before the capture, so the child just switched on has been through
    // complete frames.
    co_await engine::EndOfFrame();
    co_await engine::EndOfFrame();
    Camera* main = mainCam.Get();
    if (main != nullptr && blackCam && whiteCam && !folderName.empty()) {
      auto file = ScreenshotFile(folderName, ChildPictureName(prefix, childCounter));
      auto picture = CaptureOverBlackAndWhite(GetRuntime(), *main, *blackCam, *whiteCam, {screenWidth, screenHeight});
      if (!file) Log::Error(file.Error());
      else if (!picture) Log::Error(picture.Error());
      else if (engine::Status s = SavePicture(picture.Value(), file.Value()); !s) Log::Error(s.Error());
    } else {
      Log::Error(Str("TransparentBackgroundScreenshotRecorder on '", Object().Name(), "': no main camera or folder"));
    }
    Log::Info(Str("Rendered frame ", childCounter));
    _isWorking = false;
    // The counter advances after an error too, so a picture that cannot be saved is skipped and
    // does not hold up the rest.
    ++childCounter;
  } else {
    done = true;
    _isWorking = false;
  }
}

}  // namespace Tessarin::Miniva

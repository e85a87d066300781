#include "app.h"

#include <SDL.h>

#include <chrono>
#include <functional>
#include <filesystem>
#include <optional>
#include <thread>

#include "autoplay.h"
#include "engine/anim/tween.h"
#include "engine/audio/audio_device.h"
#include "engine/audio_sdl/sdl_audio.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/gfx/context.h"
#include "engine/gfx/device.h"
#include "engine/gfx/scene_render.h"
#include "engine/physics/physics_world.h"
#include "engine/platform/clock.h"
#include "engine/platform/data_directory.h"
#include "engine/platform/frame_pacer.h"
#include "engine/platform/input.h"
#include "engine/platform/key_value_store.h"
#include "engine/platform/random.h"
#include "engine/platform/resources.h"
#include "engine/platform_sdl/input_sdl.h"
#include "engine/services/analytics.h"
#include "engine/services/haptics.h"
#include "engine/services/notification_centre.h"
#include "engine/services/publisher_kit.h"
#include "engine/services_sdl/haptics_sdl.h"
#include "engine/ui/builders.h"
#include "engine/ui/event_system.h"
#include "engine/ui_render/renderer.h"
#include "game/catalogue/item_catalogue.h"
#include "game/presentation/item_faces.h"
#include "game/presentation/picture_textures.h"
#include "game/presentation/screenshot_recorder.h"
#include "game/save/piece_save.h"
#include "game/scenes/build_list.h"
#include "game/scenes/level_content.h"
#include "game/shell/shell_services.h"
#include "game/water/water_filler_demo.h"
#include "sandbox/renderer_sandbox.h"

#ifdef __EMSCRIPTEN__
#include "engine/platform_web/page.h"
#include "engine/platform_web/persistent_folder.h"
#endif

namespace miniva::app {
namespace {

namespace fs = std::filesystem;
using engine::Log;
using engine::Str;

// Everything the frame loop drives, built once. The runtime owns the rest (its scenes, frame
// systems and services, the graphics device among them), so the one teardown is its
// destruction, which comes before the context's (members go in reverse order).
struct Host {
  std::unique_ptr<engine::gfx::GraphicsContext> context;
  engine::gfx::WindowContext* window = nullptr;
  std::unique_ptr<engine::Runtime> runtime;
  // Owned by the runtime; valid while it lives.
  engine::gfx::GraphicsDevice* device = nullptr;
  engine::gfx::RenderSystem* renderer = nullptr;
  engine::Input* input = nullptr;
  std::shared_ptr<AutoplayFeed> autoplay;
};

bool CreateContext(const Options& o, Host& host) {
  if (!o.headless) {
    engine::gfx::WindowDesc wd;
    wd.width = o.width;
    wd.height = o.height;
    auto w = engine::gfx::CreateWindowContext(wd);
    if (w) {
      host.window = w.Value().get();
      host.context = std::move(w.Value());
      return true;
    }
#ifdef __EMSCRIPTEN__
    Log::Error(Str("miniva: no WebGL 2 context on the page's canvas (", w.Error(), ")"));
    return false;
#else
    Log::Warning(Str("miniva: no window (", w.Error(), "); running headless instead"));
#endif
  }
#ifdef __EMSCRIPTEN__
  Log::Error("miniva: the browser build has no headless mode; it draws on the page's canvas");
  return false;
#else
  auto h = engine::gfx::CreateHeadlessContext();
  if (!h) {
    Log::Error(Str("miniva: no GPU context: ", h.Error()));
    return false;
  }
  host.context = std::move(h.Value());
  return true;
#endif
}

class ScreenshotWriter {
 public:
  explicit ScreenshotWriter(std::string dir) : dir_(std::move(dir)) {
    if (!dir_.empty()) {
      std::error_code ec;
      fs::create_directories(dir_, ec);
      if (ec) Log::Error(Str("miniva: cannot create screenshot folder '", dir_, "': ", ec.message()));
    }
  }
  bool Enabled() const { return !dir_.empty(); }
  // The screen as shown, through the game's screenshot recorder (the same reading and PNG
  // writing as its pictures with a transparent background).
  void Write(engine::gfx::GraphicsDevice& device, std::uint64_t frame) {
    char name[64];
    std::snprintf(name, sizeof name, "frame_%06llu", static_cast<unsigned long long>(frame));
    Write(device, name);
  }
  void Write(engine::gfx::GraphicsDevice& device, const std::string& name) {
    auto path = Tessarin::Miniva::ScreenshotFile(dir_, name);
    engine::Status s = path ? Tessarin::Miniva::SavePicture(Tessarin::Miniva::CaptureScreenAsShown(device), path.Value())
                            : engine::Status::Failure(path.Error());
    if (!s) {
      Log::Error(Str("miniva: screenshot failed: ", s.Error()));
      return;
    }
    ++written_;
    last_ = path.Value().string();
  }
  int Written() const { return written_; }
  const std::string& Last() const { return last_; }
  const std::string& Dir() const { return dir_; }

 private:
  std::string dir_;
  int written_ = 0;
  std::string last_;
};

// What the runtime is built from, made before it: the data directory, the resources (their
// root also goes to the graphics device and the audio), the wall clock and the device on the
// context.
struct Foundations {
  engine::DataDirectory data;
  std::shared_ptr<engine::Resources> resources;
  std::shared_ptr<engine::SystemClock> clock;
  std::shared_ptr<engine::gfx::GraphicsDevice> device;
  /// Called after each change that reached the store's file (the page writes the data
  /// directory out to the browser's storage); empty on the desktop.
  std::function<void()> afterStoreWrite;
};

// The runtime with every service and frame system it runs with, set up in one place. Services
// are found by type when they are used, so their order here does not matter; the frame
// systems' hooks run in their Order(), not in the order they are added.
std::unique_ptr<engine::Runtime> SetUpRuntime(const Options& o, const Foundations& f, Host& host) {
  namespace svc = engine::services;
  namespace scenes = Tessarin::Miniva::Scenes;
  const bool game = o.show == "game";

  engine::RuntimeDesc rd;
  if (game) rd.buildList = scenes::MinivaBuildList(scenes::WithLevelContent({.showFrameRate = o.showFrameRate}));
  if (!o.repeatable) rd.realClock = [clock = f.clock] { return clock->RealSeconds(); };
  auto runtime = std::make_unique<engine::Runtime>(std::move(rd));
  engine::Runtime& rt = *runtime;
  rt.App().SetScreenSize(o.width, o.height);
  // The platform's safe area: the whole window on a desktop, less what --safe-inset simulates.
  rt.App().SetSafeAreaInsets(o.safeInsets);

  // Services.
  rt.Services().Set(f.device);
  rt.Services().Set(f.resources);
  rt.Services().Set(std::make_shared<engine::DataDirectory>(f.data));
  Tessarin::Miniva::InstallPictureTextures(rt);
  engine::Random::ResetShared(rt, o.seed);
  svc::HapticsService::Install(rt, o.headless ? std::make_shared<svc::SilentHapticsDevice>()
                                              : std::shared_ptr<svc::HapticsDevice>(svc::CreateHapticsDevice()));
  svc::PublisherKitService::Install(rt, std::make_shared<svc::DesktopPublisherKit>());
  if (game) {
    // The game keeps its preferences, analytics log and reminder schedule in the data directory.
    // The analytics backend reads the clock installed before it, so the clock goes after it
    // (services go last added first).
    Tessarin::Mobile::ShellServices::Install(
        rt, std::make_shared<engine::KeyValueStore>(
            engine::KeyValueStoreDesc{.file = f.data.File("", "prefs.sqlite"), .afterWrite = f.afterStoreWrite}),
        f.clock);
    svc::AnalyticsService::Install(
        rt, std::make_shared<svc::FileAnalyticsBackend>(svc::FileAnalyticsBackend::DefaultFile(f.data), *f.clock));
    svc::NotificationCentreService::Install(
        rt, std::make_shared<svc::DesktopNotificationCentre>(svc::DesktopNotificationCentre::DefaultFile(f.data)));
  } else {
    svc::AnalyticsService::Install(rt, std::make_shared<svc::NullAnalyticsBackend>());
    svc::NotificationCentreService::Install(rt, std::make_shared<svc::MemoryNotificationCentre>());
  }

  // Frame systems.
  host.input = &engine::Input::Install(rt);
  engine::ui::UiEventSystem::Install(rt);
  engine::TweenManager::Of(rt);
  engine::PhysicsWorld::Of(rt);
  engine::AudioDesc ad;
  ad.resourceRoot = f.resources->Root();
  if (o.headless) ad.backend = engine::AudioDesc::Backend::Null;
  rt.AddSystem(std::make_unique<engine::AudioSystem>(ad, engine::OpenSdlAudioOutput(ad)));
  host.renderer = &rt.AddSystem(std::make_unique<engine::gfx::RenderSystem>(*f.device));
  rt.AddSystem(std::make_unique<engine::ui::UiRenderer>(*f.device));
  host.device = f.device.get();

  // The item catalogue's templates and loader over the runtime's resources, once the systems
  // are in place.
  if (game && Tessarin::Miniva::InstallItemCatalogue(rt) != nullptr)
    Tessarin::Miniva::InstallItemFaces(Tessarin::Miniva::ItemTemplates::Of(rt));
  return runtime;
}

// The item catalogue, loaded now so that the game does not start on a broken catalogue; the
// error names the file and the field.
bool ItemCatalogueLoads(engine::Runtime& rt) {
  Tessarin::Miniva::ResourcesHandler* items = Tessarin::Miniva::ResourcesHandler::Of(rt, "miniva");
  if (items == nullptr) return false;
  if (engine::Status loaded = items->Validate(); !loaded) {
    Log::Error(Str("miniva: the item catalogue cannot be loaded: ", loaded.Error()));
    return false;
  }
  Log::Info(Str("miniva: ", items->GetItems().size(), " items in the catalogue"));
  return true;
}

void BuildContent(const Options& o, Host& host) {
  if (o.show == "game") {
    host.runtime->Scenes().LoadImmediate(0);
    if (o.autoplay) {
      using Stages = Tessarin::Miniva::StageManager::Stages;
      AutoplayDesc desc{.levels = std::max(1, o.levels)};
      if (o.autoplayUntil == "building") desc.quitAfter = Stages::Building;
      if (o.autoplayUntil == "water") desc.quitAfter = Stages::Water;
      if (o.autoplayUntil == "plant") desc.quitAfter = Stages::Plant;
      if (o.autoplayUntil == "items") desc.quitAfter = Stages::Items;
      host.autoplay = std::make_shared<AutoplayFeed>(*host.runtime, desc);
      host.input->SetFeed(host.autoplay);
      Log::Info(Str("miniva: autoplay plays ", std::max(1, o.levels), " level(s)"));
    }
  } else if (o.show == "sandbox") {
    engine::sandbox::BuildRendererSandbox(*host.runtime, *host.renderer);
  } else if (o.show == "ui") {
    engine::ui::BuildUiSandbox(*host.runtime);
  } else if (o.show == "filler") {
    const Tessarin::Miniva::WaterFillerDemo demo = Tessarin::Miniva::BuildWaterFillerDemo(*host.runtime, *host.renderer);
    if (o.autoplay) {
      // The scripted player taps the floor of the deepest basin a few times, one frame each.
      auto script = std::make_shared<engine::InputScript>();
      const engine::Vec2 basin = Tessarin::Miniva::BasinTapPoint(demo, {o.width, o.height})
                                     .value_or(engine::Vec2(o.width * 0.5f, o.height * 0.5f));
      for (int i = 0; i < demo.basinTaps; ++i) {
        const std::uint64_t frame = 10 + 20 * static_cast<std::uint64_t>(i);
        script->Press(frame, basin).Release(frame + 1, basin);
      }
      host.input->SetFeed(script);
      Log::Info(Str("miniva: autoplay taps the basin ", demo.basinTaps, " times"));
    }
  }
}

// A development tool (the per-child screenshot recorder) asked to stop here: a development
// build stops running frames, a release build goes on.
bool PauseRequested(const Host& host) {
#ifdef NDEBUG
  (void)host;
  return false;
#else
  if (!host.runtime->App().pauseRequested) return false;
  Log::Info("miniva: paused on request; stopping");
  return true;
#endif
}

// An autoplay run that goes until it is done keeps a frame every two seconds of play and the
// last one; a capped run six frames spread over it.
struct ShotSchedule {
  int every = 90;
  int last = 0;  // the capped run's last frame; 0 when it runs until done
  static ShotSchedule For(const Options& o, const Host& host, int frames) {
    const bool untilDone = host.autoplay && !o.frames;
    return untilDone ? ShotSchedule{90, 0} : ShotSchedule{std::max(1, frames / 6), frames};
  }
  bool Due(int frame, bool finished) const { return frame % every == 0 || frame == last || finished; }
};

// Frames an autoplay run may take before it counts as stuck, when --frames does not say.
int FrameCap(const Options& o, const Host& host, int otherwise) {
  const bool untilDone = host.autoplay && !o.frames;
  return o.frames.value_or(untilDone ? 45 * 60 * 10 * std::max(1, o.levels) : otherwise);
}

// The exit code once the frames have run: an autoplay that did not finish its levels fails.
int AutoplayOutcome(const Options& o, const Host& host, int frames) {
  if (host.autoplay && !host.autoplay->Done()) {
    if (!host.autoplay->Failed())
      Log::Error(Str("miniva: autoplay played ", host.autoplay->LevelsPlayed(), " of ", o.levels, " level(s) in ",
                     frames, " frames"));
    return 1;
  }
  return 0;
}

// The pictures the scripted player asks for (one of each tutorial step), of the frame just
// stepped, when screenshots are on.
void TakeAutoplayPictures(Host& host, ScreenshotWriter& shots) {
  if (!host.autoplay) return;
  while (const std::optional<std::string> name = host.autoplay->TakePictureRequest())
    if (shots.Enabled()) shots.Write(*host.device, *name);
}

#ifndef __EMSCRIPTEN__
int RunHeadless(const Options& o, Host& host, ScreenshotWriter& shots) {
  // The autoplay runs until it has played its levels; a frame count caps any run.
  const int frames = FrameCap(o, host, 90);
  const float dt = 1.0f / 45.0f;
  const ShotSchedule schedule = ShotSchedule::For(o, host, frames);
  for (int i = 1; i <= frames && !host.runtime->App().quitRequested && !PauseRequested(host); ++i) {
    host.runtime->StepFrame(dt);
    TakeAutoplayPictures(host, shots);
    const bool finished = host.autoplay && (host.autoplay->Done() || host.autoplay->Failed());
    if (shots.Enabled() && schedule.Due(i, finished)) shots.Write(*host.device, host.runtime->Time().FrameCount());
    if (finished) break;
  }
  return AutoplayOutcome(o, host, frames);
}
#endif

// One frame in a window: its events, the step, the picture shown. The desktop loops over it;
// the browser calls it from the page's animation frames.
class WindowLoop {
 public:
  WindowLoop(const Options& o, Host& host, ScreenshotWriter& shots)
      : o_(o), host_(host), shots_(shots), keyShots_(shots.Enabled() ? shots.Dir() : "screenshots"),
        translator_(*host.input), cap_(host.autoplay ? FrameCap(o, host, 0) : o.frames.value_or(0)),
        schedule_(ShotSchedule::For(o, host, cap_)) {}

  /// Takes the window's waiting events; false when the loop is over (quit, a pause asked for).
  bool TakeEvents() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) Handle(e);
    return !host_.runtime->App().quitRequested && !PauseRequested(host_);
  }
  /// Waits up to `milliseconds` for one event (a hidden window sleeps so).
  void WaitForEvent(int milliseconds) {
    SDL_Event e;
    if (SDL_WaitEventTimeout(&e, milliseconds)) Handle(e);
  }
  /// A hidden or minimised window neither steps nor renders.
  bool Visible() const { return visible_; }

  /// Runs one frame of dt seconds and shows it; false when the loop is over (quit, the
  /// autoplay done or failed, the frame count reached).
  bool Step(float dt) {
    const auto [w, h] = host_.context->DrawableSize();
    host_.device->SetScreenSize(w, h);
    host_.runtime->App().SetScreenSize(w, h);
    host_.runtime->StepFrame(dt);
    TakeAutoplayPictures(host_, shots_);
    ++frames_;
    // A failed autoplay ends the run too (it logged why, so the exit code is not zero).
    const bool finished = host_.autoplay && (host_.autoplay->Done() || host_.autoplay->Failed());
    if (host_.autoplay && shots_.Enabled() && schedule_.Due(frames_, finished))
      shots_.Write(*host_.device, host_.runtime->Time().FrameCount());
    if (finished) host_.runtime->App().Quit();
    host_.device->PresentToDefaultFramebuffer(w, h);
    host_.context->SwapBuffers();
    if (cap_ > 0 && frames_ >= cap_) return false;
    return !host_.runtime->App().quitRequested;
  }
  int Frames() const { return frames_; }
  /// The exit code once the loop is over.
  int Outcome() const { return host_.autoplay ? AutoplayOutcome(o_, host_, frames_) : 0; }

 private:
  void Handle(const SDL_Event& event) {
    if (event.type == SDL_QUIT) host_.runtime->App().Quit();
    if (event.type == SDL_WINDOWEVENT) {
      const auto what = event.window.event;
      if (what == SDL_WINDOWEVENT_MINIMIZED || what == SDL_WINDOWEVENT_HIDDEN) visible_ = false;
      if (what == SDL_WINDOWEVENT_RESTORED || what == SDL_WINDOWEVENT_SHOWN || what == SDL_WINDOWEVENT_EXPOSED ||
          what == SDL_WINDOWEVENT_MAXIMIZED)
        visible_ = true;
    }
    if (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_F12)
      keyShots_.Write(*host_.device, host_.runtime->Time().FrameCount());
    const auto [w, h] = host_.context->DrawableSize();
    const auto [ww, wh] = host_.window->WindowSize();
    translator_.Feed(event, engine::SdlWindowMetrics{ww, wh, w, h});
  }

  const Options& o_;
  Host& host_;
  ScreenshotWriter& shots_;
  ScreenshotWriter keyShots_;
  engine::SdlInputTranslator translator_;
  int cap_;
  ShotSchedule schedule_;
  int frames_ = 0;
  bool visible_ = true;
};

#ifndef __EMSCRIPTEN__
int RunWindow(const Options& o, Host& host, ScreenshotWriter& shots) {
  using Clock = std::chrono::steady_clock;
  auto last = Clock::now();
  WindowLoop loop(o, host, shots);
  engine::FramePacer pacer;
  while (loop.TakeEvents()) {
    // A hidden or minimised window sleeps until an event comes.
    if (!loop.Visible()) {
      loop.WaitForEvent(250);
      last = Clock::now();
      pacer.Reset();
      continue;
    }
    const auto now = Clock::now();
    const float dt = std::chrono::duration<float>(now - last).count();
    last = now;
    if (!loop.Step(dt)) break;
    // The game's target frame rate (45) paces the window; the processor idles in between.
    const double seconds = std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
    const double wait = pacer.AfterFrame(seconds, host.runtime->App().targetFrameRate);
    if (wait > 0.0) std::this_thread::sleep_for(std::chrono::duration<double>(wait));
  }
  return loop.Outcome();
}
#endif

// Everything one run holds, built by Start and kept on the heap: the browser's frame loop
// outlives the call that starts it.
struct Session {
  explicit Session(const Options& o) : options(o), shots(o.screenshotDir) {}
  Options options;
  Host host;
  ScreenshotWriter shots;
};

// The data directory, the resources, the context, the device and the runtime with its
// content; null (with the error logged) when one of them cannot be had.
std::unique_ptr<Session> Start(const Options& options, std::function<void()> afterStoreWrite) {
  std::optional<engine::DataDirectory> data;
  try {
    data = engine::DataDirectory::Resolve({.overridePath = options.dataDir});
    data->Ensure();
  } catch (const std::exception& e) {
    Log::Error(Str("miniva: data directory: ", e.what()));
    return nullptr;
  }
  Log::Info(Str("miniva: data directory ", data->Root().string()));
  std::shared_ptr<engine::Resources> resources;
  try {
    resources = std::make_shared<engine::Resources>(
        engine::ResolveResourceRoot({.overrideRoot = options.resourceRoot, .fallbackRoot = MINIVA_RESOURCE_ROOT}));
  } catch (const std::exception& e) {
    Log::Error(Str("miniva: resources: ", e.what()));
    return nullptr;
  }

  auto session = std::make_unique<Session>(options);
  Host& host = session->host;
  if (!CreateContext(options, host)) return nullptr;
  Log::Info(Str("miniva: ", host.context->Describe(), host.window ? " (window)" : " (headless)"));

  engine::gfx::DeviceDesc dd;
  dd.resourceRoot = resources->Root().string();
  dd.screenWidth = options.width;
  dd.screenHeight = options.height;
#ifdef NDEBUG
  dd.checkErrors = false;
#endif
  auto device = engine::gfx::GraphicsDevice::Create(dd);
  if (!device) {
    Log::Error(Str("miniva: graphics device: ", device.Error()));
    return nullptr;
  }

  host.runtime = SetUpRuntime(options,
                              Foundations{.data = *data,
                                          .resources = std::move(resources),
                                          .clock = std::make_shared<engine::SystemClock>(),
                                          .device = std::shared_ptr<engine::gfx::GraphicsDevice>(std::move(device.Value())),
                                          .afterStoreWrite = std::move(afterStoreWrite)},
                              host);
  if (options.show == "game" && !ItemCatalogueLoads(*host.runtime)) return nullptr;
  BuildContent(options, host);
  return session;
}

// The program quits: the piece in play is saved before the runtime goes; then what ran is logged.
void EndSession(Session& session) {
  if (auto* save = Tessarin::Miniva::PieceSave::Find(*session.host.runtime)) save->OnQuit();
  Log::Info(Str("miniva: ran ", session.host.runtime->Time().FrameCount(), " frames"));
  if (session.shots.Written() > 0)
    Log::Info(Str("miniva: wrote ", session.shots.Written(), " screenshots to ", session.shots.Dir()));
}

#ifdef __EMSCRIPTEN__

// The run in a browser page. The data directory is a folder the browser keeps (IndexedDB):
// the game starts once the browser's copy is loaded, and each change of the store is written
// back, as is everything when the page is hidden. The page's animation frames drive the loop;
// the game advances one fixed step of 1/45 s whenever that much time has passed since the
// last, so a display of any rate shows 45 steps a second, and a page too slow for that plays
// slower rather than with longer steps (as the headless run, frame for frame).
class BrowserRun {
 public:
  explicit BrowserRun(const Options& o) : options_(o) {
    const std::string root = engine::ResolveDataDirectory({.overridePath = o.dataDir}).string();
    folder_ = engine::web::PersistentFolder::Mount(root);
    engine::web::OnPageHidden([folder = folder_] { folder->Sync(); });
    engine::web::UnlockAudioOnFirstGesture();
#ifdef __EMSCRIPTEN_PTHREADS__
    Log::Info(Str("miniva: threaded build, ", std::thread::hardware_concurrency(), " cores"));
#else
    Log::Info(Str("miniva: single-threaded build; the page is ",
                  engine::web::CrossOriginIsolated() ? "cross-origin isolated" : "not cross-origin isolated"));
#endif
  }

  bool Frame() {
    if (!session_) {
      if (!folder_->Loaded()) return true;
      if (const std::string error = folder_->LoadError(); !error.empty())
        Log::Error(Str("miniva: the browser's copy of ", folder_->Path(), ": ", error,
                       "; this visit starts empty and keeps nothing"));
      session_ = Start(options_, [folder = folder_] { folder->Sync(); });
      if (!session_) return Finish(1);
      loop_ = std::make_unique<WindowLoop>(session_->options, session_->host, session_->shots);
      lastStep_ = engine::web::PageMilliseconds();
    }
    ReportSyncFailures();
    const double now = engine::web::PageMilliseconds();
    if (!loop_->TakeEvents()) return End();
    // A hidden page gets no animation frames; it starts a fresh schedule when it is back.
    if (!loop_->Visible()) {
      lastStep_ = now;
      return true;
    }
    // A display a little faster than 45 Hz still steps on every frame it shows.
    if (now - lastStep_ < kStepMilliseconds - 2.0) return true;
    lastStep_ = now - lastStep_ > 2.0 * kStepMilliseconds ? now : lastStep_ + kStepMilliseconds;
    if (!loop_->Step(kStep)) return End();
    // The store's changes are written out as they happen; the game's other files in the data
    // directory (the saved piece, pictures, snapshots) at least every few seconds. A write
    // with nothing changed only compares the two lists of files.
    if (now - lastFullSync_ >= kFullSyncMilliseconds) {
      lastFullSync_ = now;
      folder_->Sync();
    }
    return true;
  }

 private:
  static constexpr float kStep = 1.0f / 45.0f;
  static constexpr double kStepMilliseconds = 1000.0 / 45.0;
  static constexpr double kFullSyncMilliseconds = 3000.0;

  bool End() {
    EndSession(*session_);
    return Finish(loop_->Outcome());
  }

  void ReportSyncFailures() {
    const std::uint32_t failed = folder_->SyncsFailed();
    if (failed == reportedFailures_) return;
    reportedFailures_ = failed;
    Log::Error(Str("miniva: writing ", folder_->Path(), " to the browser's storage failed: ", folder_->LastSyncError()));
  }

  // The loop is over: what it wrote goes to the browser's storage, and the page learns the
  // exit code the desktop program would have returned.
  bool Finish(int rc) {
    folder_->Sync();
    if (rc == 0 && Log::ErrorCount() > 0) rc = 1;
    Log::Info(Str("miniva: finished with exit code ", rc));
    engine::web::ReportExitCode(rc);
    return false;
  }

  Options options_;
  std::shared_ptr<engine::web::PersistentFolder> folder_;
  std::unique_ptr<Session> session_;
  std::unique_ptr<WindowLoop> loop_;
  double lastStep_ = 0.0;
  double lastFullSync_ = 0.0;
  std::uint32_t reportedFailures_ = 0;
};

#endif

}  // namespace

#ifdef __EMSCRIPTEN__

int Run(const Options& options) {
  // Kept for the page's lifetime: the loop outlives this call.
  auto* run = new BrowserRun(options);
  engine::web::RunAnimationFrames([run] { return run->Frame(); });
  return 0;
}

#else

int Run(const Options& options) {
  std::unique_ptr<Session> session = Start(options, {});
  if (!session) return 1;
  Host& host = session->host;
  const int rc = host.window ? RunWindow(options, host, session->shots) : RunHeadless(options, host, session->shots);
  EndSession(*session);
  return rc;
}

#endif

}  // namespace miniva::app

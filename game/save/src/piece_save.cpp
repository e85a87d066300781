/*
 * Gathers the registered participants' parts into one saved piece, writes it on stage changes and
 * on quit, and later plays it back into a freshly built level. The flag resumeRequested_ links the
 * two directions: from RequestResume until the resume succeeds or is given up, Write and
 * OnStageChanged do nothing. PendingPiece reads the file lazily and caches it in piece_, which
 * Resume then hands out part by part. PieceResume polls this from the level scene each frame and
 * ends the request if the level takes too long.
 */
#include "game/save/piece_save.h"

#include <system_error>

#include "engine/core/check.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/platform/data_directory.h"
#include "engine/platform/file_io.h"

namespace Tessarin::Miniva {

namespace {

using engine::Log;
using engine::Status;
using engine::Str;
using Stages = StageManager::Stages;

}  // namespace

const char* StageName(Stages stage) {
  switch (stage) {
    case Stages::None: return "None";
    case Stages::Building: return "Building";
    case Stages::Water: return "Water";
    case Stages::Plant: return "Plant";
    case Stages::Items: return "Items";
    case Stages::Done: return "Done";
  }
  return "?";
}

PieceSave& PieceSave::Of(engine::Runtime& runtime) {
  PieceSave& save = runtime.Services().GetOrAdd<PieceSave>();
  // The service is created without arguments, so the runtime is set here; File() returns nothing
  // until it is.
  save.runtime_ = &runtime;
  return save;
}

PieceSave* PieceSave::Find(const engine::Runtime& runtime) { return runtime.Services().Find<PieceSave>(); }

std::optional<std::filesystem::path> PieceSave::File() const {
  if (runtime_ == nullptr) return std::nullopt;
  const auto* data = runtime_->Services().Require<engine::DataDirectory>("PieceSave (the saved piece)");
  if (data == nullptr) return std::nullopt;
  try {
    return data->File("", SaveFile::kFileName);
  } catch (const engine::PathError& e) {
    Log::Error(Str("PieceSave: ", e.what()));
    return std::nullopt;
  }
}

bool PieceSave::Exists() const {
  const auto file = File();
  std::error_code ec;
  // The error_code overload does not throw, so a path that cannot be examined counts as no save.
  return file && std::filesystem::is_regular_file(*file, ec);
}

void PieceSave::Discard() {
  const auto file = File();
  if (!file) return;
  std::error_code ec;
  // For a file that does not exist, remove returns false and leaves ec clear, so neither line is
  // logged.
  if (std::filesystem::remove(*file, ec)) Log::Info(Str("PieceSave: removed ", file->string()));
  if (ec) Log::Error(Str("PieceSave: ", file->string(), ": cannot be removed: ", ec.message()));
}

engine::Result<SavedPiece> PieceSave::Read() const {
  const auto file = File();
  if (!file) return engine::Result<SavedPiece>::Failure("PieceSave: no data directory to read the save from");
  auto text = engine::ReadWholeFile(*file);
  if (!text) return engine::Result<SavedPiece>::Failure(text.Error());
  return SaveFile::FromText(text.Value(), file->string());
}

void PieceSave::BeginLevel(engine::Ref<StageManager> machine) {
  machine_ = machine;
  participants_.clear();
}

bool PieceSave::Register(std::shared_ptr<SaveParticipant> participant) {
  if (!ENGINE_CHECK(participant != nullptr, "PieceSave::Register(): no participant")) return false;
  const std::string key = participant->Key();
  if (!ENGINE_CHECK(SaveFile::IsPartKey(key), "PieceSave::Register(): '", key,
                    "' is no part key (1 to 64 letters, digits or '_')"))
    return false;
  // Keys must differ because Write stores each part under its key, where a second one would
  // replace the first.
  for (const auto& p : participants_)
    if (!ENGINE_CHECK(p->Key() != key, "PieceSave::Register(): the key '", key, "' is taken")) return false;
  participants_.push_back(std::move(participant));
  return true;
}

void PieceSave::ConnectLevel(StageManager& machine, const std::vector<std::shared_ptr<SaveParticipant>>& participants) {
  // Must come before the registrations, since it clears the participant list.
  BeginLevel(machine.HandleAs<StageManager>());
  for (const auto& p : participants) Register(p);
  engine::Runtime* runtime = runtime_;
  // The listener holds the runtime rather than this object and looks the service up again at each
  // event.
  machine.OnStageChanged.AddListener([runtime](Stages from, Stages to) {
    if (runtime != nullptr) PieceSave::Of(*runtime).OnStageChanged(from, to);
  });
  machine.Object().AddComponent<PieceResume>();
}

std::string PieceSave::Readouts() const {
  std::string out;
  for (const auto& p : participants_)
    if (const std::string r = p->Readout(); !r.empty()) out += " | " + p->Key() + ": " + r;
  return out;
}

Status PieceSave::Write() {
  const StageManager* machine = machine_.Get();
  // This also covers OnQuit, which has no check of its own: quitting before a pending resume has
  // run keeps the saved piece.
  if (machine == nullptr || resumeRequested_) return {};
  const Stages stage = machine->CurrentStage();
  // A level without parts (the stage machine alone) has nothing to keep.
  if (stage == Stages::None || participants_.empty()) return {};
  for (const auto& p : participants_) {
    if (!p->Ready()) {
      Log::Info(Str("PieceSave: not written in ", StageName(stage), ": '", p->Key(), "' is not set up yet"));
      return {};
    }
  }
  auto fail = [](std::string message) {
    Log::Error(message + "; the saved piece stays as it was");
    return Status::Failure(std::move(message));
  };
  const auto file = File();
  if (!file) return fail("PieceSave: no data directory to write the save to");
  SavedPiece piece;
  piece.level = StageManager::Level();
  piece.stage = stage;
  // All parts are collected in memory before the file is touched, so one failing part leaves the
  // previous save whole.
  for (const auto& p : participants_) {
    auto part = p->Write();
    if (!part) return fail(Str("PieceSave: ", file->string(), ": part '", p->Key(), "': ", part.Error()));
    piece.parts[p->Key()] = std::move(part.Value());
  }
  if (Status s = engine::WriteFileAtomically(*file, SaveFile::ToText(piece)); !s) return fail("PieceSave: " + s.Error());
  Log::Info(Str("PieceSave: wrote ", file->string(), " (level ", piece.level, ", stage ", StageName(stage), ")",
                Readouts()));
  return {};
}

void PieceSave::OnStageChanged(Stages from, Stages to) {
  (void)from;
  // Tested before the None case, so a pending resume also keeps the save from being deleted.
  if (resumeRequested_) return;
  if (to == Stages::None) {
    // The piece is finished and the level number has gone up: nothing is left to continue.
    Discard();
    return;
  }
  (void)Write();
}

void PieceSave::OnQuit() { (void)Write(); }

void PieceSave::RequestResume() {
  resumeRequested_ = true;
  // Clearing the cache makes a new request read the file again.
  pieceRead_ = false;
  piece_.reset();
}

const SavedPiece* PieceSave::PendingPiece() {
  if (!resumeRequested_) return nullptr;
  if (pieceRead_) return piece_ ? &*piece_ : nullptr;
  // Set before reading, so that later calls in the same request use the cached result instead of
  // the file.
  pieceRead_ = true;
  auto read = Read();
  if (!read) {
    GiveUpResume(read.Error());
    return nullptr;
  }
  const std::int32_t stored = StageManager::Level();
  // A save of level 3 is refused when the stored level is 4, because its parts were made on
  // another level's ground.
  if (read.Value().level != stored) {
    const auto file = File();
    GiveUpResume(Str(file ? file->string() : std::string("the save"), ": Level: the piece belongs to level ",
                     read.Value().level, ", the stored level is ", stored));
    return nullptr;
  }
  piece_ = std::move(read.Value());
  // The pointer leads into piece_ and is valid only until Resume, GiveUpResume or RequestResume
  // resets it.
  return &*piece_;
}

bool PieceSave::ReadyToResume() const {
  const StageManager* machine = machine_.Get();
  // Without participants, reaching Building is enough to be ready.
  if (machine == nullptr || machine->CurrentStage() != Stages::Building) return false;
  for (const auto& p : participants_)
    if (!p->Ready()) return false;
  return true;
}

void PieceSave::GiveUpResume(const std::string& why) {
  // Without a pending request this does nothing, so a request that has ended logs no second error.
  if (!resumeRequested_) return;
  resumeRequested_ = false;
  piece_.reset();
  Log::Error(why + "; the saved piece is not resumed and a new piece starts");
}

Status PieceSave::Resume() {
  const SavedPiece* piece = PendingPiece();
  if (piece == nullptr) return Status::Failure("PieceSave::Resume(): no saved piece to resume");
  StageManager* machine = machine_.Get();
  if (!ENGINE_CHECK(machine != nullptr && ReadyToResume(), "PieceSave::Resume(): called before ReadyToResume()"))
    return Status::Failure("PieceSave::Resume(): not ready");
  const auto file = File();
  const std::string where = file ? file->string() : std::string("the save");
  // Every check runs before the first Restore, so a refusal on the last part still leaves the
  // level untouched.
  for (const auto& p : participants_) {
    const auto part = piece->parts.find(p->Key());
    if (part == piece->parts.end()) continue;
    if (Status s = p->Check(*part); !s) {
      const std::string message = Str(where, ": Parts.", p->Key(), ": ", s.Error());
      // This resets piece_, leaving piece and part dangling, so the message is built first and the
      // function returns at once.
      GiveUpResume(message);
      return Status::Failure(message);
    }
  }
  // For a piece saved in Water, the first pass restores the BeforeStages parts, the second calls
  // ResumeAt(Water) and then restores the AfterStages parts. The request is still pending
  // throughout, so a stage change reported by ResumeAt cannot write a half-restored piece over the
  // save.
  for (const auto phase : {SaveParticipant::Phase::BeforeStages, SaveParticipant::Phase::AfterStages}) {
    if (phase == SaveParticipant::Phase::AfterStages) machine->ResumeAt(piece->stage);
    for (const auto& p : participants_) {
      if (p->RestorePhase() != phase) continue;
      const auto part = piece->parts.find(p->Key());
      if (part != piece->parts.end()) p->Restore(*part);
    }
  }
  // Copied because piece points into piece_, which is reset before the log line needs the stage.
  const Stages stage = piece->stage;
  resumeRequested_ = false;
  piece_.reset();
  Log::Info(Str("PieceSave: resumed ", where, " (level ", StageManager::Level(), ", stage ", StageName(stage), ")",
                Readouts()));
  return {};
}

void PieceResume::OnFrame() {
  PieceSave* save = PieceSave::Find(GetRuntime());
  // Asking for the piece here reads the file if the level's builder has not; a refused save ends
  // the request, and the component switches itself off.
  if (save == nullptr || !save->ResumePending() || save->PendingPiece() == nullptr) {
    SetEnabled(false);
    return;
  }
  if (save->ReadyToResume()) {
    (void)save->Resume();
    SetEnabled(false);
    return;
  }
  // Unscaled time keeps the timeout running when game time is slowed or paused. Readiness is
  // tested first, so a level that becomes ready in the frame the limit passes still resumes.
  _waited += Time().UnscaledDeltaTime();
  if (_waited > settings._timeout) {
    std::string waiting;
    for (const auto& p : save->Participants())
      if (!p->Ready()) waiting += (waiting.empty() ? "" : ", ") + p->Key();
    // If no participant is waiting, the only remaining condition of ReadyToResume is the machine,
    // so it is the one named.
    save->GiveUpResume(Str("PieceResume: the level was not ready to resume after ", settings._timeout, " s (waiting for ",
                           waiting.empty() ? std::string("the stage machine") : waiting, ")"));
    SetEnabled(false);
  }
}

}  // namespace Tessarin::Miniva

#pragma once
// The piece the player is building survives quitting: PieceSave, a service of the runtime,
// writes one save file (save_file.h) to the data directory at each stage change and on quit,
// and resumes it when the player continues from the menu.
//
//   the menu        Exists() shows "Continue"; Continue calls RequestResume() and opens the
//                   level; Play calls Discard() (a new piece replaces the saved one) and opens it;
//   the level scene its builder calls BeginLevel(machine), registers the participants
//                   (save_participant.h), connects the machine's OnStageChanged to
//                   OnStageChanged, and adds a PieceResume component; while a resume is asked
//                   for it may read PendingPiece() to build the level the piece was made on;
//   the program     calls OnQuit() when it quits, before the runtime goes.
//
// A finished piece (the machine leaves Done) deletes the save. While a resume is pending
// nothing is written, so the saved piece is never overwritten by the new level it is about to
// be restored into. Failures are one error line each (naming the file and what is wrong) and
// the game goes on. Main thread only.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/handle.h"
#include "engine/core/result.h"
#include "game/level/stage_manager.h"
#include "game/save/save_file.h"
#include "game/save/save_participant.h"

namespace engine {
class Runtime;
}

namespace Tessarin::Miniva {

class PieceSave {
 public:
  using Stages = StageManager::Stages;

  /// runtime's PieceSave, made on first use.
  static PieceSave& Of(engine::Runtime& runtime);
  /// runtime's PieceSave, or null when none was made.
  static PieceSave* Find(const engine::Runtime& runtime);

  // --- the file ---------------------------------------------------------------------------
  /// The save file: the runtime's data directory (its engine::DataDirectory service) joined
  /// with SaveFile::kFileName; nullopt, with one error line per runtime, without the service.
  std::optional<std::filesystem::path> File() const;
  /// Whether a save file exists (it is read and checked only when resumed).
  bool Exists() const;
  /// Deletes the save file (nothing when there is none).
  void Discard();
  /// Reads and checks the save file as a whole (not the parts' contents, not the level).
  engine::Result<SavedPiece> Read() const;

  // --- the level being played ---------------------------------------------------------------
  /// A level scene is being built around machine: the participants of an earlier level scene
  /// are forgotten.
  void BeginLevel(engine::Ref<StageManager> machine);
  /// Adds a participant of the level being built; refused (ENGINE_CHECK) for a null one, a key
  /// that is no part key, or a key already taken.
  bool Register(std::shared_ptr<SaveParticipant> participant);
  const std::vector<std::shared_ptr<SaveParticipant>>& Participants() const { return participants_; }
  /// What a level scene's builder does, in one call: BeginLevel(machine), Register each of
  /// participants, machine.OnStageChanged to OnStageChanged, and a PieceResume on the machine's
  /// object.
  void ConnectLevel(StageManager& machine, const std::vector<std::shared_ptr<SaveParticipant>>& participants);
  /// Writes the piece at the machine's stage. Nothing (and success) when no level is being
  /// played, in stage None, without participants, while a resume is pending, or before every
  /// participant is ready.
  engine::Status Write();
  /// The machine changed stage: writes the piece, or deletes the save when the piece is
  /// finished (None entered).
  void OnStageChanged(Stages from, Stages to);
  /// The program quits: writes the piece being played.
  void OnQuit();

  // --- resuming -----------------------------------------------------------------------------
  /// The next level scene resumes the saved piece (the menu's Continue).
  void RequestResume();
  /// Whether a resume was asked for and has not ended yet.
  bool ResumePending() const { return resumeRequested_; }
  /// The piece to resume, read once per request: null when none was asked for or the save was
  /// refused (then one error line, and the request ends: the level starts a new piece). A save
  /// of another level than the stored one is refused too.
  const SavedPiece* PendingPiece();
  /// Whether the resume can run now: the machine has entered Building and every participant is
  /// ready.
  bool ReadyToResume() const;
  /// Runs the resume (save_participant.h has the order); the request ends either way. A part
  /// that is refused restores nothing: one error line, and the level goes on as a new piece.
  engine::Status Resume();
  /// Ends a pending resume without restoring anything, with one error line saying why.
  void GiveUpResume(const std::string& why);

  /// The participants' readouts, " | Key: readout" each (for the log).
  std::string Readouts() const;

 private:
  engine::Runtime* runtime_ = nullptr;
  engine::Ref<StageManager> machine_;
  std::vector<std::shared_ptr<SaveParticipant>> participants_;
  bool resumeRequested_ = false;
  bool pieceRead_ = false;
  std::optional<SavedPiece> piece_;
};

/// Runs a pending resume in the level scene: each frame it asks PieceSave whether the resume
/// can run, runs it once it can, and gives up (one error line) after settings._timeout seconds.
/// Disables itself when there is nothing (more) to do.
class PieceResume : public engine::ComponentBase<PieceResume> {
 public:
  struct Settings {
    /// Seconds of frames to wait for the machine and the participants.
    float _timeout = 10.0f;
  };
  PieceResume() = default;
  PieceResume(const PieceResume& other) : ComponentBase(other), settings(other.settings) {}
  Settings settings;

  void OnFrame() override;

 private:
  float _waited = 0.0f;
};

/// "Building", "Water", ... for log lines.
const char* StageName(StageManager::Stages stage);

}  // namespace Tessarin::Miniva

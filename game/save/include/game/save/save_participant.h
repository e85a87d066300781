#pragma once
// The seam through which a stage's state goes into the saved piece and comes back. Each stage
// module that keeps state the player made (the ground, the liquid, the plants, the placed items)
// implements one participant; the level scene's builder registers it with the runtime's
// PieceSave (piece_save.h) while it builds the level, after PieceSave::BeginLevel. The part a
// participant writes is stored under its Key() in the save's "Parts".
//
// A resume runs in this order, once every participant is Ready() and the stage machine has
// entered Building:
//   1. Check() of every participant whose part is in the save: if one refuses, nothing is
//      restored, one error line names the file, the part and the reason, and the level goes on
//      as a new piece;
//   2. Restore() of the BeforeStages participants (in registration order);
//   3. the stage machine is brought to the saved stage (StageManager::ResumeAt), which makes
//      the same calls into the stages as playing through them did;
//   4. Restore() of the AfterStages participants (in registration order).
// A participant whose key is absent from the save is neither checked nor restored (it keeps the
// new level's state); a part whose key no participant has is ignored.
//
// Write() runs at each stage change and on quit, only while every participant is Ready().
// Everything runs on the main thread.

#include <string>

#include <nlohmann/json.hpp>

#include "engine/core/result.h"

namespace Tessarin::Miniva {

class SaveParticipant {
 public:
  enum class Phase {
    /// Restored before the stage machine is brought to the saved stage (what its transitions
    /// read, such as the sculpted ground, which Water captures).
    BeforeStages,
    /// Restored after it (what a stage's entry would otherwise clear or build afresh).
    AfterStages,
  };

  virtual ~SaveParticipant() = default;

  /// The part's name in the save: 1 to 64 ASCII letters, digits or '_', one participant per key.
  virtual std::string Key() const = 0;
  virtual Phase RestorePhase() const { return Phase::AfterStages; }
  /// Whether the objects the part belongs to are set up, so that Write, Check and Restore can
  /// run (a handle grid made in a start routine, a simulation that has started).
  virtual bool Ready() const { return true; }
  /// The part's state now. A failure (message naming what failed) keeps the previous save.
  virtual engine::Result<nlohmann::ordered_json> Write() = 0;
  /// Whether part, as read from a save, can be restored into the current objects. Changes
  /// nothing. The message names the field (the save adds the file and the part's key).
  virtual engine::Status Check(const nlohmann::ordered_json& part) const = 0;
  /// Restores part, which Check accepted just before. Must not fail on such a part.
  virtual void Restore(const nlohmann::ordered_json& part) = 0;
  /// A short line on the live state (for the log after each write and each resume, which the
  /// end-to-end test compares across runs); empty: nothing to say.
  virtual std::string Readout() const { return {}; }
};

}  // namespace Tessarin::Miniva

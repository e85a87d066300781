#pragma once
// Timelines: tracks keyed on time that switch objects on and off, move node transforms and play
// animation clips, and the player that advances one through a scene.
//
// A Timeline is shared, read-only data: its tracks say what happens when, never to which
// object. The TimelinePlayer component binds each track to a scene object (its settings'
// bindings, by track index, declared so that a copied tree binds its copies) and applies the
// timeline at its current time:
//   - an ActivationTrack sets its object active inside its clips, inactive outside them;
//   - a TransformTrack sets the local position, Euler angles and scale of its object from
//     curves over timeline time (axes without keys are left alone);
//   - an AnimationTrack plays clips: each places an AnimationClip (curves over the clip's own
//     time, on the bound object or a descendant by path) at a start time, and the last clip
//     begun holds its final values until the next one starts.
//
// When: a player that is playing with game time advances and applies once per frame, in the
// update phase (after OnFrame, routines and delayed calls, like tweens) through the runtime's
// TimelineDriver. A manual player changes only when someone sets its time and calls Evaluate
// (a caller holding a frame, or scrubbing with a finger). Applying never creates, destroys or
// reparents anything.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "engine/anim/curves.h"
#include "engine/core/component.h"
#include "engine/core/event.h"
#include "engine/core/handle.h"
#include "engine/core/system.h"

namespace engine {

class SceneObject;
class Runtime;

/// A span of timeline time [start, end), seconds.
struct TimeSpan {
  double start = 0.0;
  double end = 0.0;
  bool Contains(double t) const { return t >= start && t < end; }
};

/// What an activation track leaves behind when its player stops (Stop, or the end of a timeline
/// whose wrap is None).
enum class PostPlayback : std::uint8_t {
  LeaveAsIs,
  Active,
  Inactive,
  /// The activation the object had when the player last rebuilt its graph.
  Revert,
};

struct ActivationTrack {
  /// The object is active while the time is inside one of these.
  std::vector<TimeSpan> clips;
  PostPlayback postPlayback = PostPlayback::LeaveAsIs;
};

struct TransformTrack {
  /// Curves over timeline time; an empty Vec3Curve (or axis) leaves that part alone.
  Vec3Curve localPosition;
  /// Degrees, z then x then y (the engine's Euler convention).
  Vec3Curve localEulerAngles;
  Vec3Curve localScale;
};

/// The property one channel of a clip drives.
enum class AnimatedProperty : std::uint8_t {
  LocalPositionX, LocalPositionY, LocalPositionZ,
  LocalEulerX, LocalEulerY, LocalEulerZ,
  LocalScaleX, LocalScaleY, LocalScaleZ,
};

struct AnimationChannel {
  /// Below the bound object: "" is the object itself, "Child/Grandchild" a descendant by name.
  std::string path;
  AnimatedProperty property = AnimatedProperty::LocalPositionY;
  /// Over the clip's own time, seconds.
  AnimationCurve curve;
};

/// Curves over the clip's own time [0, length].
struct AnimationClip {
  std::string name;
  double length = 1.0;
  std::vector<AnimationChannel> channels;
};

/// A clip placed on an animation track.
struct ClipPlacement {
  std::shared_ptr<const AnimationClip> clip;
  /// Timeline seconds at which the clip starts, and how long it plays there.
  double start = 0.0;
  double duration = 1.0;
  /// Clip seconds at the start; clip seconds per timeline second.
  double clipIn = 0.0;
  double speed = 1.0;
  /// Repeats the clip over its duration; else it stops at its end and holds it.
  bool loop = false;
};

struct AnimationTrack {
  /// Sorted by start when the timeline is made (Timeline::Add).
  std::vector<ClipPlacement> clips;
};

struct TimelineTrack {
  std::string name;
  std::variant<ActivationTrack, TransformTrack, AnimationTrack> content;
};

/// The tracks of one timeline and its length. Frames count at frameRate from 0.
struct Timeline {
  double duration = 0.0;
  /// The timeline's own frame rate (frames per second), for content authored in frames.
  double frameRate = 60.0;
  std::vector<TimelineTrack> tracks;

  double FrameToTime(double frame) const { return frameRate > 0.0 ? frame / frameRate : 0.0; }
  /// Appends a track (an animation track's clips sorted by start); returns its index, the index
  /// of its binding in a TimelinePlayer.
  int Add(std::string name, ActivationTrack track);
  int Add(std::string name, TransformTrack track);
  int Add(std::string name, AnimationTrack track);
};

/// How a player's time advances.
enum class TimelineUpdate : std::uint8_t {
  /// By the frame's scaled time, times the speed, while playing.
  GameTime,
  /// By the frame's unscaled time.
  UnscaledGameTime,
  /// Not at all: the caller sets the time and calls Evaluate.
  Manual,
};

/// What a playing player does at the end of its timeline (or before its start at a negative speed).
enum class TimelineWrap : std::uint8_t {
  /// Stays on the last frame, still playing (the hold frame): Time() == Duration().
  Hold,
  /// Starts again from the other end.
  Loop,
  /// Stops: the state goes to Stopped, activation tracks leave their post-playback state and
  /// the time goes back to 0.
  None,
};

enum class PlayState : std::uint8_t { Stopped, Paused, Playing };

class TimelinePlayer : public ComponentBase<TimelinePlayer> {
 public:
  struct Settings {
    std::shared_ptr<const Timeline> timeline;
    /// The object each track drives, by track index; a track without a live binding is skipped.
    std::vector<Ref<SceneObject>> bindings;
    TimelineUpdate timeUpdate = TimelineUpdate::GameTime;
    TimelineWrap wrap = TimelineWrap::Hold;
    /// Play when first enabled.
    bool playOnAwake = false;
  };

  TimelinePlayer() = default;
  /// Time, speed, state and the resolved graph are runtime state: a copy starts stopped at 0.
  TimelinePlayer(const TimelinePlayer& other) : ComponentBase(other), settings(other.settings) {}

  Settings settings;
  void VisitReferences(ReferenceVisitor& v) override { v(settings.bindings); }

  void OnCreate() override;
  void OnEnable() override;
  void OnDisable() override;

  /// Starts playing from the current time (resumes when paused). The first Play after Stop or
  /// creation rebuilds the graph.
  void Play();
  void Pause();
  /// Play from Paused; nothing otherwise.
  void Resume();
  /// Stopped at time 0; activation tracks leave their post-playback state. Nothing is applied.
  void Stop();
  PlayState State() const { return state_; }
  bool IsPlaying() const { return state_ == PlayState::Playing; }

  /// Timeline seconds. SetTime takes any finite value; Evaluate applies it wrapped as the
  /// player's wrap says (clamped for Hold and None, modulo for Loop).
  double Time() const { return time_; }
  void SetTime(double seconds);
  double Duration() const;
  /// Timeline seconds per second of the clock; negative plays backwards. A non-finite speed
  /// is refused (ENGINE_CHECK).
  void SetSpeed(double speed);
  double Speed() const { return speed_; }
  void SetTimeUpdateMode(TimelineUpdate mode) { settings.timeUpdate = mode; }
  TimelineUpdate TimeUpdateMode() const { return settings.timeUpdate; }

  /// Applies every track at the current time, now.
  void Evaluate();
  /// Resolves the bindings again (after they or the timeline changed) and takes the objects'
  /// activation for PostPlayback::Revert.
  void RebuildGraph();

  /// Advances by seconds of its clock (the driver calls this with the frame's time) and, when
  /// playing, applies the new time. Public for callers that step a manual player themselves.
  void Advance(double seconds);

  /// Raised when the player stops: Stop(), or the end of a timeline with wrap None.
  Event<>& Stopped() { return stopped_; }

 private:
  struct Resolved {
    Ref<SceneObject> object;
    /// The object's own active flag when the graph was built (PostPlayback::Revert).
    bool wasActive = true;
  };
  double WrappedTime() const;
  void ApplyPostPlayback();
  void Register();
  void Unregister();

  std::vector<Resolved> graph_;
  // Local Euler angles of the nodes that tracks rotate, by track index and path below the
  // binding ("" the bound node), taken when the graph was built.
  std::map<std::pair<std::size_t, std::string>, Vec3> rest_;
  double time_ = 0.0;
  double speed_ = 1.0;
  PlayState state_ = PlayState::Stopped;
  bool graphBuilt_ = false;
  bool awakePlayed_ = false;
  bool registered_ = false;
  Event<> stopped_;
};

/// Advances every playing TimelinePlayer of its runtime once per frame (update phase). Added to
/// the runtime the first time a player is enabled.
class TimelineDriver : public FrameSystem {
 public:
  static TimelineDriver& Of(Runtime& runtime);
  void OnUpdate(Runtime& runtime) override;
  void Add(TimelinePlayer& player);
  void Remove(TimelinePlayer& player);
  std::size_t PlayerCount() const;

 private:
  std::vector<Ref<TimelinePlayer>> players_;
};

}  // namespace engine

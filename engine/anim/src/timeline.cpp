/*
 * Samples a timeline's tracks at a player's current time and writes the results to the bound scene
 * objects. Each frame TimelineDriver::OnUpdate calls Advance on playing players outside Manual
 * mode; Advance moves time_, applies the wrap mode and calls Evaluate. Evaluate relies on the
 * snapshot from RebuildGraph: graph_ pairs tracks with objects by index, and rest_ holds Euler
 * angles for unkeyed axes. Stop uses that snapshot for post-playback states, then marks it stale
 * so that the next Play takes a new one.
 */
#include "engine/anim/timeline.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <optional>

#include "engine/core/check.h"
#include "engine/core/guarded_call.h"
#include "engine/core/runtime.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"

namespace engine {

// Timeline ---------------------------------------------------------------------------------

int Timeline::Add(std::string name, ActivationTrack track) {
  // The returned index is also the track's slot in settings.bindings, which RebuildGraph matches
  // to tracks by position.
  tracks.push_back({std::move(name), std::move(track)});
  return static_cast<int>(tracks.size()) - 1;
}

int Timeline::Add(std::string name, TransformTrack track) {
  tracks.push_back({std::move(name), std::move(track)});
  return static_cast<int>(tracks.size()) - 1;
}

int Timeline::Add(std::string name, AnimationTrack track) {
  // ClipAt takes the last clip begun by list order, so the clips must be sorted by start. The
  // stable sort keeps clips with equal starts in their given order, and the later one of them
  // wins.
  std::stable_sort(track.clips.begin(), track.clips.end(),
                   [](const ClipPlacement& a, const ClipPlacement& b) { return a.start < b.start; });
  tracks.push_back({std::move(name), std::move(track)});
  return static_cast<int>(tracks.size()) - 1;
}

namespace {

// The pose parts a track or clip sets on one node this evaluation: only the keyed axes change.
// Unkeyed Euler axes take the node's angles from when the graph was built rather than the
// angles read back now, because a rotation reads back as any of its equivalent angle triples
// and mixing a keyed axis into a different triple turns the node elsewhere.
struct PoseEdit {
  std::array<std::optional<float>, 3> position, euler, scale;
  bool Any(const std::array<std::optional<float>, 3>& a) const { return a[0] || a[1] || a[2]; }
};

// An axis with an empty curve stays unset, which is how Apply tells an unkeyed axis from one keyed
// to zero.
void Set(std::array<std::optional<float>, 3>& a, const Vec3Curve& curve, float t) {
  const AnimationCurve* axes[3] = {&curve.x, &curve.y, &curve.z};
  for (int i = 0; i < 3; ++i)
    if (!axes[i]->Empty()) a[static_cast<std::size_t>(i)] = axes[i]->Evaluate(t);
}

// With only y keyed to 30 and a rest of (10, 90, 0), the result is (10, 30, 0).
Vec3 Merge(const std::array<std::optional<float>, 3>& a, const Vec3& rest) {
  return {a[0].value_or(rest.x), a[1].value_or(rest.y), a[2].value_or(rest.z)};
}

// Unkeyed position and scale axes keep their present values, so other code can still drive them;
// Euler axes fall back to restEuler instead. A part with no keyed axis is not written at all.
void Apply(NodeTransform& node, const PoseEdit& e, const Vec3& restEuler) {
  if (e.Any(e.position)) node.SetLocalPosition(Merge(e.position, node.LocalPosition()));
  if (e.Any(e.euler)) node.SetLocalEulerAngles(Merge(e.euler, restEuler));
  if (e.Any(e.scale)) node.SetLocalScale(Merge(e.scale, node.LocalScale()));
}

// Relies on AnimatedProperty listing its values in threes: position, Euler, then scale, each by
// axis. Value 4 gives 4 / 3 = 1, the Euler group, and 4 % 3 = 1, its second axis. Reordering the
// enum breaks this mapping.
void SetProperty(PoseEdit& e, AnimatedProperty p, float v) {
  const auto i = static_cast<std::size_t>(p) % 3;
  switch (static_cast<int>(p) / 3) {
    case 0: e.position[i] = v; break;
    case 1: e.euler[i] = v; break;
    default: e.scale[i] = v; break;
  }
}

// The spans may overlap or come in any order, since one match is enough. A track without spans
// keeps its object inactive.
bool ActiveAt(const ActivationTrack& track, double t, double duration) {
  for (const TimeSpan& s : track.clips) {
    // A clip that runs to the end also covers the end itself, so the hold frame keeps it on.
    if (s.Contains(t) || (s.end >= duration && t >= s.start && t >= duration)) return true;
  }
  return false;
}

/// The clip playing at t: the last one begun, and its own time there (held at its end).
const ClipPlacement* ClipAt(const AnimationTrack& track, double t, double& outClipTime) {
  const ClipPlacement* current = nullptr;
  for (const ClipPlacement& c : track.clips)
    if (c.start <= t && c.clip) current = &c;
  if (current == nullptr) return nullptr;
  // Time past the clip's placed duration is cut off, so after its end the clip holds its final
  // pose until another begins. With start 1, duration 2, clipIn 0.5 and speed 2, t = 2 gives into
  // = 1 and local = 2.5; t = 10 gives into = 2 and local = 4.5.
  const double into = std::min(t - current->start, std::max(current->duration, 0.0));
  double local = current->clipIn + into * current->speed;
  const double length = current->clip->length;
  if (current->loop && length > 0.0) {
    local = std::fmod(local, length);
    // fmod keeps the sign of its first operand, so a negative speed can leave local below zero.
    // For length 2, -0.5 becomes 1.5.
    if (local < 0.0) local += length;
  } else {
    local = std::clamp(local, 0.0, std::max(length, 0.0));
  }
  outClipTime = local;
  return current;
}

}  // namespace

// TimelinePlayer ---------------------------------------------------------------------------

void TimelinePlayer::OnCreate() { RebuildGraph(); }

// Play on awake happens once per player: later enables only register it again. Disabling leaves
// state_ and time_ alone, so a player that was playing carries on from where it was.
void TimelinePlayer::OnEnable() {
  Register();
  if (settings.playOnAwake && !awakePlayed_) {
    awakePlayed_ = true;
    Play();
  }
}

void TimelinePlayer::OnDisable() { Unregister(); }

void TimelinePlayer::Register() {
  // The flag prevents a second entry in the driver, which would advance this player twice a frame.
  if (registered_) return;
  TimelineDriver::Of(GetRuntime()).Add(*this);
  registered_ = true;
}

void TimelinePlayer::Unregister() {
  if (!registered_) return;
  // FindSystem rather than Of, because Of would add a driver merely to remove a player from it.
  if (auto* driver = GetRuntime().FindSystem<TimelineDriver>()) driver->Remove(*this);
  registered_ = false;
}

double TimelinePlayer::Duration() const { return settings.timeline ? settings.timeline->duration : 0.0; }

// Stores the time without applying it: nodes change at the next Evaluate. Values outside the
// timeline are accepted here and brought into range by WrappedTime or Advance.
void TimelinePlayer::SetTime(double seconds) {
  if (!ENGINE_CHECK(std::isfinite(seconds), "TimelinePlayer::SetTime(): time ", seconds, " on '", Object().Name(),
                    "' is not finite"))
    return;
  time_ = seconds;
}

// A negative speed plays backwards and zero holds the time still while the player remains in the
// Playing state.
void TimelinePlayer::SetSpeed(double speed) {
  if (!ENGINE_CHECK(std::isfinite(speed), "TimelinePlayer::SetSpeed(): speed ", speed, " on '", Object().Name(),
                    "' is not finite"))
    return;
  speed_ = speed;
}

void TimelinePlayer::Play() {
  // A graph built by OnCreate is still valid for the first Play. After Stop it is stale, and
  // rebuilding records the active flags and angles as they are now. Playing from Paused keeps the
  // graph, so Revert still refers to the state before playback.
  if (state_ == PlayState::Stopped && !graphBuilt_) RebuildGraph();
  state_ = PlayState::Playing;
}

void TimelinePlayer::Pause() {
  if (state_ == PlayState::Playing) state_ = PlayState::Paused;
}

void TimelinePlayer::Resume() {
  if (state_ == PlayState::Paused) state_ = PlayState::Playing;
}

void TimelinePlayer::Stop() {
  if (state_ == PlayState::Stopped) return;
  // The state changes before any outside code runs, so a Stop made from SetActive or from a
  // listener returns at once. The post-playback step needs the old graph_, hence the graph is
  // marked stale after it and before the listeners, one of which may call Play and get a new
  // snapshot.
  state_ = PlayState::Stopped;
  time_ = 0.0;
  ApplyPostPlayback();
  graphBuilt_ = false;
  GuardedCall([&] { stopped_.Invoke(); }, [&] { return "TimelinePlayer '" + Object().Name() + "' Stopped listener"; });
}

double TimelinePlayer::WrappedTime() const {
  const double d = Duration();
  if (d <= 0.0) return 0.0;
  if (settings.wrap == TimelineWrap::Loop) {
    // For a duration of 4, time 9 wraps to 1 and time -1 wraps to 3. Time 4 wraps to 0, so the end
    // is never returned in Loop mode.
    double t = std::fmod(time_, d);
    if (t < 0.0) t += d;
    return t;
  }
  return std::clamp(time_, 0.0, d);
}

void TimelinePlayer::Advance(double seconds) {
  if (state_ != PlayState::Playing) return;
  time_ += seconds * speed_;
  const double d = Duration();
  // The end itself counts as past, but zero does not: backward playback ends once the time falls
  // below zero. Without a timeline the duration is 0, so a player with wrap None stops at its
  // first step.
  const bool past = time_ >= d || time_ < 0.0;
  if (past && settings.wrap == TimelineWrap::None) {
    // Apply the last frame first, so that the end of the timeline is seen once before it stops.
    time_ = std::clamp(time_, 0.0, d);
    Evaluate();
    Stop();
    return;
  }
  if (settings.wrap == TimelineWrap::Hold) time_ = std::clamp(time_, 0.0, d);
  // Storing the wrapped value keeps time_ from growing without limit over a long loop.
  if (settings.wrap == TimelineWrap::Loop) time_ = WrappedTime();
  Evaluate();
}

void TimelinePlayer::RebuildGraph() {
  graph_.clear();
  const Timeline* tl = settings.timeline.get();
  if (tl == nullptr) return;
  graph_.resize(tl->tracks.size());
  for (std::size_t i = 0; i < tl->tracks.size(); ++i) {
    if (i < settings.bindings.size()) graph_[i].object = settings.bindings[i];
    // The flag PostPlayback::Revert restores; it must be read before Evaluate starts switching the
    // object.
    if (SceneObject* o = graph_[i].object.Get()) graph_[i].wasActive = o->ActiveFlag();
  }
  rest_.clear();
  for (std::size_t i = 0; i < tl->tracks.size(); ++i) {
    SceneObject* root = graph_[i].object.Get();
    if (root == nullptr) continue;
    if (std::holds_alternative<TransformTrack>(tl->tracks[i].content)) {
      rest_[{i, ""}] = root->Transform().LocalEulerAngles();
    } else if (const auto* anim = std::get_if<AnimationTrack>(&tl->tracks[i].content)) {
      for (const ClipPlacement& c : anim->clips) {
        if (!c.clip) continue;
        for (const AnimationChannel& ch : c.clip->channels) {
          // Keyed by track index and path, so two tracks that move the same node keep separate
          // entries. Several channels on one path share the first reading.
          const std::pair<std::size_t, std::string> key{i, ch.path};
          if (rest_.count(key) != 0) continue;
          NodeTransform* node = ch.path.empty() ? &root->Transform() : root->Transform().Find(ch.path);
          if (node != nullptr) rest_[key] = node->LocalEulerAngles();
        }
      }
    }
  }
  graphBuilt_ = true;
}

void TimelinePlayer::Evaluate() {
  const Timeline* tl = settings.timeline.get();
  if (tl == nullptr) return;
  // Keeps graph_[i] in range when tracks were added or removed since the build. Only the count is
  // compared, so changed bindings are not picked up here.
  if (graph_.size() != tl->tracks.size()) RebuildGraph();
  const double t = WrappedTime();
  const auto tf = static_cast<float>(t);
  for (std::size_t i = 0; i < tl->tracks.size(); ++i) {
    SceneObject* object = graph_[i].object.Get();
    if (object == nullptr) continue;
    const TimelineTrack& track = tl->tracks[i];
    if (const auto* a = std::get_if<ActivationTrack>(&track.content)) {
      const bool on = ActiveAt(*a, t, tl->duration);
      // Calls SetActive on a change only, not on each frame.
      if (object->ActiveFlag() != on) object->SetActive(on);
    } else if (const auto* x = std::get_if<TransformTrack>(&track.content)) {
      PoseEdit edit;
      Set(edit.position, x->localPosition, tf);
      Set(edit.euler, x->localEulerAngles, tf);
      Set(edit.scale, x->localScale, tf);
      const auto rest = rest_.find({i, ""});
      Apply(object->Transform(), edit, rest != rest_.end() ? rest->second : object->Transform().LocalEulerAngles());
    } else if (const auto* anim = std::get_if<AnimationTrack>(&track.content)) {
      double clipTime = 0.0;
      const ClipPlacement* c = ClipAt(*anim, t, clipTime);
      if (c == nullptr) continue;
      // Channels are gathered per node first, so that its axes are merged and written together
      // instead of each channel setting a partial rotation. If two channels key the same property,
      // the later one wins.
      std::map<std::string, PoseEdit> edits;
      for (const AnimationChannel& ch : c->clip->channels)
        SetProperty(edits[ch.path], ch.property, ch.curve.Evaluate(static_cast<float>(clipTime)));
      for (const auto& [path, edit] : edits) {
        NodeTransform* node = path.empty() ? &object->Transform() : object->Transform().Find(path);
        if (node == nullptr) continue;
        // A path that did not resolve when the graph was built has no entry; such a node uses its
        // current angles.
        const auto rest = rest_.find({i, path});
        Apply(*node, edit, rest != rest_.end() ? rest->second : node->LocalEulerAngles());
      }
    }
  }
}

void TimelinePlayer::ApplyPostPlayback() {
  const Timeline* tl = settings.timeline.get();
  if (tl == nullptr) return;
  // Activation tracks alone have a post-playback state; nodes moved by other tracks stay in their
  // last pose. The second bound covers a timeline that gained tracks after the graph was built.
  for (std::size_t i = 0; i < tl->tracks.size() && i < graph_.size(); ++i) {
    const auto* a = std::get_if<ActivationTrack>(&tl->tracks[i].content);
    SceneObject* object = graph_[i].object.Get();
    if (a == nullptr || object == nullptr) continue;
    switch (a->postPlayback) {
      case PostPlayback::LeaveAsIs: break;
      case PostPlayback::Active: object->SetActive(true); break;
      case PostPlayback::Inactive: object->SetActive(false); break;
      case PostPlayback::Revert: object->SetActive(graph_[i].wasActive); break;
    }
  }
}

// TimelineDriver ---------------------------------------------------------------------------

TimelineDriver& TimelineDriver::Of(Runtime& runtime) {
  if (auto* d = runtime.FindSystem<TimelineDriver>()) return *d;
  return runtime.AddSystem(std::make_unique<TimelineDriver>());
}

void TimelineDriver::Add(TimelinePlayer& player) { players_.push_back(player.HandleAs<TimelinePlayer>()); }

void TimelineDriver::Remove(TimelinePlayer& player) {
  // The entry is cleared, not erased, because OnUpdate may be walking players_ by index and
  // erasing would shift the players behind it. OnUpdate drops the empty entries before its next
  // walk.
  for (auto& p : players_)
    if (p.Get() == &player) p = {};
}

std::size_t TimelineDriver::PlayerCount() const {
  return static_cast<std::size_t>(std::count_if(players_.begin(), players_.end(), [](const auto& p) { return p.Get() != nullptr; }));
}

void TimelineDriver::OnUpdate(Runtime& runtime) {
  std::erase_if(players_, [](const Ref<TimelinePlayer>& p) { return p.Get() == nullptr; });
  const FrameTime& time = runtime.Time();
  // By index: a player that an activation track switches off leaves a null entry behind, and
  // one enabled during the walk is appended and first advances next frame.
  const std::size_t n = players_.size();
  for (std::size_t i = 0; i < n; ++i) {
    TimelinePlayer* p = players_[i].Get();
    if (p == nullptr || !p->IsPlaying() || p->TimeUpdateMode() == TimelineUpdate::Manual) continue;
    const double dt = p->TimeUpdateMode() == TimelineUpdate::UnscaledGameTime ? time.UnscaledDeltaTime() : time.DeltaTime();
    // The result is ignored, so a player whose step throws stays in the list and is tried again
    // next frame.
    GuardedCall([&] { p->Advance(dt); }, [&] { return "TimelinePlayer '" + p->Object().Name() + "' Advance"; });
  }
}

}  // namespace engine

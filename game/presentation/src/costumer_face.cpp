/*
 * Animates a character's face on one mesh renderer: blend shapes 0 to 3 carry brows, mouth opening
 * and squint, and shader values pick the mouth picture and the blink. A change of settings.mood,
 * noticed in OnFrame, starts a routine that moves the weights to that mood's expression, while a
 * timer starts blinks. Both meet in ApplyEyes, which merges the expression's squint in weights_
 * with the shut amount in eyes_.
 */
#include "game/presentation/costumer_face.h"

#include <algorithm>

#include "engine/platform/random.h"
#include "game/content/item_meshes.h"

namespace {

// Indexed by the number of the MouthType. Entry 0 is null because the loops over the shapes start
// at 1, so the mouth type numbered 0 has no shape of its own.
constexpr const char* kMouthShapeNames[] = {nullptr, "MouthJoyful", "MouthHorrified", "MouthUnimpressed", "MouthGasping",
                                            "MouthSilly"};

}  // namespace

const std::map<MouthType, engine::Vec2>& costumer_face::MouthCells() {
  static const std::map<MouthType, engine::Vec2> cells = {
      {MouthType::Happy, {0.0f, 0.0f}},        {MouthType::Joyful, {1.0f, 0.0f}},
      {MouthType::Horrified, {2.0f, 0.0f}},    {MouthType::Unimpressed, {0.0f, -1.0f}},
      {MouthType::Gasping, {1.0f, -1.0f}},     {MouthType::Silly, {2.0f, -1.0f}},
  };
  return cells;
}

const std::map<Mood, Expression>& costumer_face::MoodExpressions() {
  static const std::map<Mood, Expression> moods = {
      {Mood::Default, Expression(0, 0, 0, 0, MouthType::Happy)},
      {Mood::Happy, Expression(-50, -50, 50, 60, MouthType::Joyful, true)},
      {Mood::Unimpressed, Expression(50, -10, -40, 10, MouthType::Unimpressed)},
      {Mood::Angry, Expression(70, 80, 100, -30, MouthType::Gasping)},
      {Mood::MildlyUpset, Expression(70, 72, -20, 20, MouthType::Unimpressed)},
  };
  return moods;
}

void costumer_face::OnFirstFrame() {
  mpb = engine::gfx::PropertySheet{};
  _MouthTypeDictionary = MouthCells();
  _MoodDictionary = MoodExpressions();
  if (const engine::gfx::MeshRenderer* r = settings._myrenderer.Get(); r != nullptr && r->settings.mesh) {
    for (std::size_t i = 1; i < mouthShapes_.size(); ++i) mouthShapes_[i] = r->settings.mesh->FindBlendShape(kMouthShapeNames[i]);
    eyesClosedShape_ = r->settings.mesh->FindBlendShape("EyesClosed");
    // The first expression starts from the weights the renderer already has, so the face does not
    // jump.
    for (int s = 0; s < 4; ++s) weights_[static_cast<std::size_t>(s)] = r->GetBlendShapeWeight(s);
  }
  // Marks the mood as seen, or OnFrame would start the same expression a second time.
  _previousmood = settings.mood;
  Emote();
}

void costumer_face::OnFrame() {
  // Without a renderer _previousmood stays as it is, so a mood changed meanwhile is still played
  // once there is one.
  if (!settings._myrenderer) return;
  if (settings.mood != _previousmood) {
    Emote();
    _previousmood = settings.mood;
  }
  counter += Time().DeltaTime();
  // rand is drawn again at each blink: with a blinkInterval of 4, the next gap is between 3 and
  // 5.5 seconds.
  if (counter >= settings.blinkInterval + rand) {
    counter = 0.0f;
    rand = engine::Random::Shared(GetRuntime()).Range(-1.0f, 1.5f);
    Blink();
  }
}

void costumer_face::Emote() {
  const auto it = _MoodDictionary.find(settings.mood);
  if (it == _MoodDictionary.end()) return;
  StartRoutine(ExpressionRoutine(kExpressionSeconds, it->second));
}

// Keeps the weight even when there is no renderer. Shape 3 goes through ApplyEyes, because writing
// it directly would undo a blink in progress.
void costumer_face::SetWeight(int shape, float weight) {
  weights_[static_cast<std::size_t>(shape)] = weight;
  engine::gfx::MeshRenderer* r = settings._myrenderer.Get();
  if (r == nullptr) return;
  if (shape == 3) {
    ApplyEyes();
    return;
  }
  r->SetBlendShapeWeight(shape, weight);
}

void costumer_face::ApplyEyes() {
  engine::gfx::MeshRenderer* r = settings._myrenderer.Get();
  if (r == nullptr) return;
  // Shut eyes are the squint carried on to a line, whatever the expression's squint was.
  r->SetBlendShapeWeight(3, weights_[3] + eyes_ * (Tessarin::Miniva::Content::kFaceClosedSquint - weights_[3]));
  if (eyesClosedShape_ >= 0) r->SetBlendShapeWeight(eyesClosedShape_, 100.0f * eyes_);
}

engine::Routine costumer_face::ExpressionRoutine(float duration, Expression target) {
  if (target.overrideEyes) {
    _eyesOverwritten = true;
    UpdateEyes(1.0f);
  } else {
    _eyesOverwritten = false;
  }
  const std::array<float, 4> start = weights_;
  UpdateMouth(target.mouthType);
  float t = 0.0f;
  while (t < duration) {
    const float c = settings._expressionTween.Evaluate(t / duration);
    // The brows run ahead of mouth and squint: at c = 0.4 they have covered 0.6 of their way, and
    // from c = 2/3 they are there. The clamp also keeps them from passing their target if the
    // curve goes above 1.
    const float b = std::clamp(1.5f * c, 0.0f, 1.0f);
    SetWeight(0, start[0] + b * (target.browL - start[0]));
    SetWeight(1, start[1] + b * (target.browR - start[1]));
    SetWeight(2, start[2] + c * (target.mouthOpen - start[2]));
    SetWeight(3, start[3] + c * (target.squint - start[3]));
    co_await engine::NextFrame();
    t += Time().DeltaTime();
  }
  // The loop ends once t reaches duration, so its last step usually falls short of the end; these
  // calls set the exact targets.
  SetWeight(0, target.browL);
  SetWeight(1, target.browR);
  SetWeight(2, target.mouthOpen);
  SetWeight(3, target.squint);
}

void costumer_face::UpdateMouth(MouthType mtp) {
  engine::gfx::MeshRenderer* r = settings._myrenderer.Get();
  if (r == nullptr) return;
  // Reads the renderer's current overrides first, so that writing the sheet back carries along
  // values set elsewhere, such as "_blink".
  r->GetOverrides(mpb);
  const auto cell = _MouthTypeDictionary.find(mtp);
  const engine::Vec2 c = cell != _MouthTypeDictionary.end() ? cell->second : engine::Vec2(0.0f);
  mpb.SetVector("_mouthVal", engine::Vec4(c.x, c.y, 0.0f, 0.0f));
  r->SetOverrides(mpb);
  // Exactly the shape matching mtp gets 100 and the others 0; shapes the mesh lacks have a
  // negative index and are skipped.
  for (std::size_t i = 1; i < mouthShapes_.size(); ++i)
    if (mouthShapes_[i] >= 0) r->SetBlendShapeWeight(mouthShapes_[i], static_cast<int>(mtp) == static_cast<int>(i) ? 100.0f : 0.0f);
}

void costumer_face::UpdateEyes(float val) {
  engine::gfx::MeshRenderer* r = settings._myrenderer.Get();
  if (r == nullptr) return;
  r->GetOverrides(mpb);
  mpb.SetFloat("_blink", val);
  r->SetOverrides(mpb);
  eyes_ = val;
  ApplyEyes();
}

void costumer_face::Blink() {
  // An expression that holds the eyes itself must not have them opened again by the end of a
  // blink.
  if (_eyesOverwritten) return;
  StartRoutine(BlinkRoutine());
}

engine::Routine costumer_face::BlinkRoutine() {
  UpdateEyes(0.0f);
  UpdateEyes(1.0f);
  co_await engine::Seconds(kBlinkSeconds);
  UpdateEyes(0.0f);
}

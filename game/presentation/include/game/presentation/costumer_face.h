#pragma once
// The animated face of a capsule person: moods that ease the brows, the mouth and the eyes
// to an expression, mouth shapes and blinking. It sits on the person's head and drives the
// face's renderer (`Head/Face` of the catalogue's people, game/content BuildFaceMesh):
//   blend shapes 0 brow left, 1 brow right, 2 mouth open, 3 squint take the expression's
//   weights (0..100 scale, negative allowed);
//   the renderer's properties get "_mouthVal" = (cell.x, cell.y, 0, 0), the mouth's cell in a
//   face texture, and "_blink" (1 shut, 0 open), for a face drawn from a texture;
//   a face made of geometry shows them through its other shapes: the mouth shape
//   "Mouth<MouthType>" at 100 (the Happy smile is the mesh itself), and shut eyes as a squint
//   of kFaceClosedSquint with "EyesClosed" at 100. Shapes the mesh lacks are left alone.
// Set `mood` to change the face; it is picked up in the next frame.

#include <array>
#include <map>

#include "engine/core/runtime.h"
#include "engine/gfx/scene_render.h"
#include "engine/math/animation_curve.h"

enum class MouthType : std::int32_t { Happy = 0, Joyful = 1, Horrified = 2, Unimpressed = 3, Gasping = 4, Silly = 5 };
enum class Mood : std::int32_t { Default = 0, Happy = 1, Unimpressed = 2, Angry = 3, MildlyUpset = 4 };

/// A target expression: blend shape weights, the mouth shape, and whether it holds the eyes shut.
class Expression {
 public:
  float browR = 0.0f;
  float browL = 0.0f;
  float mouthOpen = 0.0f;
  float squint = 0.0f;
  MouthType mouthType = MouthType::Happy;
  bool overrideEyes = false;

  Expression() = default;
  Expression(float browR_, float browL_, float mouthOpen_, float squint_, MouthType mouthType_)
      : browR(browR_), browL(browL_), mouthOpen(mouthOpen_), squint(squint_), mouthType(mouthType_) {}
  Expression(float browR_, float browL_, float mouthOpen_, float squint_, MouthType mouthType_, bool overrideEyes_)
      : browR(browR_), browL(browL_), mouthOpen(mouthOpen_), squint(squint_), mouthType(mouthType_),
        overrideEyes(overrideEyes_) {}
};

class costumer_face : public engine::ComponentBase<costumer_face> {
 public:
  static constexpr float kExpressionSeconds = 0.35f;
  static constexpr float kBlinkSeconds = 0.1f;

  struct Settings {
    /// Not used by the code.
    std::shared_ptr<engine::gfx::Material> headMat;
    /// Base seconds between blinks.
    float blinkInterval = 10.0f;
    /// The face's renderer.
    engine::Ref<engine::gfx::MeshRenderer> _myrenderer;
    /// Easing of expression changes over 0..1.
    engine::AnimationCurve _expressionTween = engine::AnimationCurve::EaseInOut(0.0f, 0.0f, 1.0f, 1.0f);
    /// Not read by the code.
    MouthType mouthType = MouthType::Happy;
    Mood mood = Mood::Default;
  };
  Settings settings;

  costumer_face() = default;
  /// The property block, the tables, the applied mood and the blink timer are runtime state.
  costumer_face(const costumer_face& other) : ComponentBase(other), settings(other.settings) {}
  void VisitReferences(engine::ReferenceVisitor& v) override { v(settings._myrenderer); }

  /// Makes the property block, fills the tables, finds the face's shapes, then Emote().
  void OnFirstFrame() override;
  /// Applies a changed mood; counts towards the next blink.
  void OnFrame() override;

  /// Eases to the current mood's expression over kExpressionSeconds.
  void Emote();
  /// Sets the mouth's cell (and shape).
  void UpdateMouth(MouthType mtp);
  /// Sets the eyes: 1 shut, 0 open.
  void UpdateEyes(float val);
  /// Shuts the eyes for kBlinkSeconds, unless the expression holds them shut.
  void Blink();

  Mood PreviousMood() const { return _previousmood; }
  bool EyesOverwritten() const { return _eyesOverwritten; }
  /// The expression's weight of shape 0..3 as last set (shape 3 without the eyes' closing).
  float ExpressionWeight(int shape) const { return shape >= 0 && shape < 4 ? weights_[static_cast<std::size_t>(shape)] : 0.0f; }
  float Eyes() const { return eyes_; }
  /// Seconds since the last blink, and the random part of the next gap.
  float Counter() const { return counter; }
  float Rand() const { return rand; }
  static const std::map<MouthType, engine::Vec2>& MouthCells();
  static const std::map<Mood, Expression>& MoodExpressions();

 private:
  engine::Routine ExpressionRoutine(float duration, Expression target);
  engine::Routine BlinkRoutine();
  void SetWeight(int shape, float weight);
  void ApplyEyes();

  engine::gfx::PropertySheet mpb;
  Mood _previousmood = Mood::Default;
  std::map<MouthType, engine::Vec2> _MouthTypeDictionary;
  std::map<Mood, Expression> _MoodDictionary;
  bool _eyesOverwritten = false;
  float counter = 0.0f;
  float rand = 0.0f;
  std::array<float, 4> weights_{};
  float eyes_ = 0.0f;
  // Shapes of a geometric face, -1 when the mesh has none.
  std::array<int, 6> mouthShapes_{-1, -1, -1, -1, -1, -1};
  int eyesClosedShape_ = -1;
};

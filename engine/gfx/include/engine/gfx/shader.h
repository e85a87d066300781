#pragma once
// Shader programs: one file per program with both stages and any number of passes;
// keyword variants are compiled on first use and cached. See docs/gfx.md for the format.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/gfx/types.h"

namespace engine::gfx {

enum class BlendMode : std::uint8_t { Off, Alpha, Premultiplied, Additive };
enum class CullMode : std::uint8_t { Off, Back, Front };
enum class DepthTest : std::uint8_t { Always, Less, LessEqual, Equal, Greater };

/// Fixed-function state of one pass, from its #pragma lines.
struct PassState {
  std::string name;
  BlendMode blend = BlendMode::Off;
  bool depthWrite = true;
  DepthTest depthTest = DepthTest::LessEqual;
  CullMode cull = CullMode::Back;
};

/// Draw order of materials; transparent queues (>= Transparent) are sorted back to front.
namespace RenderQueue {
inline constexpr int Background = 1000;
inline constexpr int Geometry = 2000;
inline constexpr int AlphaTest = 2450;
inline constexpr int Transparent = 3000;
inline constexpr int Overlay = 4000;
}  // namespace RenderQueue

/// Enabled keywords: sorted, without duplicates.
using KeywordSet = std::vector<std::string>;

class GraphicsDevice;

/// A parsed program. Owned by the device's shader cache and shared by materials.
class Shader {
 public:
  ~Shader();
  Shader(const Shader&) = delete;
  Shader& operator=(const Shader&) = delete;

  /// The resource path ("RIVO/Replace") or the name given to a program made from text.
  const std::string& Name() const;
  /// The file the program came from (empty for text), for messages.
  const std::string& File() const;
  int PassCount() const;
  /// Index of the pass named name, or -1.
  int FindPass(std::string_view name) const;
  const PassState& Pass(int index) const;
  int Queue() const;
  /// True when the source mentions keyword; other keywords do not make new variants.
  bool UsesKeyword(std::string_view keyword) const;
  /// Compiles and links the variant (once; a failure is cached too). The error names the
  /// file, the pass, the keywords and carries the driver's log on one line.
  Status Prepare(int pass, const KeywordSet& keywords = {});
  /// Variants compiled so far (successful or not).
  int VariantCount() const;

  struct Impl;
  Impl& Internal() { return *impl_; }

 private:
  friend class GraphicsDevice;
  explicit Shader(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace engine::gfx

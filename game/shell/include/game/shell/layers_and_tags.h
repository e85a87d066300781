#pragma once
// The layer numbers that ray queries of the game filter by (a 32-bit mask of layers) and the
// one tag string the scenes carry.

#include <cstdint>

namespace Tessarin::Mobile {

class LayersAndTags {
 public:
  /// The liquid's surface.
  static constexpr int Layer_Water = 4;
  /// The landscape: the terrain and stackable placed items, the only layer items rest on.
  static constexpr int Layer_Miniva = 6;
  static constexpr int Layer_Stand = 7;
  static constexpr int Layer_Marker = 8;
  static constexpr int Layer_Bag = 9;
  /// Placed items that are not stackable, and plants.
  static constexpr int Layer_Props = 10;
  static constexpr int Layer_Ripples = 11;
  static constexpr const char* Tag_CoinsTarget = "CoinsTarget";

  /// The mask bit of a layer.
  static constexpr std::uint32_t Mask(int layer) { return 1u << static_cast<unsigned>(layer); }
};

}  // namespace Tessarin::Mobile

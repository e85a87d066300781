#pragma once
// The liquid's equations on the CPU: the same forces, transport and wetness passes as the
// shaders under shaders/RIVO (docs/liquid-model.md), on plain arrays. It is the oracle of the GPU
// tests on small grids and the baseline of the benchmarks.
#include <array>
#include <cstdint>
#include <vector>

#include "game/fluid/rivo_types.h"

namespace RIVO {

/// One grid of columns with the state of data textures A to F; T is float (like the GPU) or double.
template <typename T>
class RivoCpuModelT {
 public:
  using Value4 = std::array<T, 4>;

  /// A width x height grid (both at least 1), dry, flat at height 0, all values 0.
  RivoCpuModelT(int width, int height);

  int Width() const { return width_; }
  int Height() const { return height_; }

  /// Column (i, j): 0 <= i < Width(), 0 <= j < Height(); row j = 0 is the bottom texture row.
  T& Ground(int i, int j) { return ground_[Index(i, j)][0]; }
  T& WetDepth(int i, int j) { return ground_[Index(i, j)][1]; }
  T& Depth(int i, int j) { return depth_[Index(i, j)]; }
  /// Outflow towards +x, -x, +z, -z (texture B's R, G, B, A), as depth per step.
  Value4& Outflow(int i, int j) { return outflow_[Index(i, j)]; }
  Value4& Color(int i, int j) { return color_[Index(i, j)]; }
  /// Emission, smoothness, metallic, viscosity.
  Value4& Material(int i, int j) { return material_[Index(i, j)]; }
  /// Foam and the three custom channels.
  Value4& Foam(int i, int j) { return foam_[Index(i, j)]; }
  T Ground(int i, int j) const { return ground_[Index(i, j)][0]; }
  T WetDepth(int i, int j) const { return ground_[Index(i, j)][1]; }
  T Depth(int i, int j) const { return depth_[Index(i, j)]; }
  const Value4& Outflow(int i, int j) const { return outflow_[Index(i, j)]; }
  const Value4& Color(int i, int j) const { return color_[Index(i, j)]; }
  const Value4& Material(int i, int j) const { return material_[Index(i, j)]; }
  const Value4& Foam(int i, int j) const { return foam_[Index(i, j)]; }

  /// The forces pass: new outflows from the current surface.
  void Forces(const RivoForceParams& params);
  /// The transport pass: moves depth and the carried values by the outflows, then clears
  /// foamClear (a multiple of 1/255 in the simulation) from the foam channel.
  void Transport(T foamClear, bool overflow);
  /// The wetness pass: raises the wet depth where liquid stands and dries it at dryRate per second.
  void Wetness(T tableDepth, T dryRate, T delta);

  /// Sum of all depths in double (volume divided by the column area).
  double TotalDepth() const;
  /// Sum of depth x channel c of a four-valued texture (Color, Material or Foam), in double.
  double TotalAmount(const std::vector<Value4>& values, int channel) const;
  const std::vector<Value4>& Colors() const { return color_; }
  const std::vector<Value4>& Materials() const { return material_; }
  const std::vector<Value4>& Foams() const { return foam_; }

  /// The fixed hash of a column that varies the gain under PHYSICS_ALIVE, in [-1, 1).
  static float ColumnHash(int i, int j);

 private:
  std::size_t Index(int i, int j) const {
    return static_cast<std::size_t>(j) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(i);
  }
  Value4 LimitedOutflow(int i, int j, bool overflow) const;

  int width_;
  int height_;
  std::vector<std::array<T, 2>> ground_;
  std::vector<T> depth_;
  std::vector<Value4> outflow_;
  std::vector<Value4> color_;
  std::vector<Value4> material_;
  std::vector<Value4> foam_;
  std::vector<T> scratchDepth_;
  std::vector<Value4> scratch_[3];
  std::vector<Value4> scratchOutflow_;
  std::vector<Value4> scratchForces_;
};

using RivoCpuModel = RivoCpuModelT<float>;
using RivoCpuModelD = RivoCpuModelT<double>;

extern template class RivoCpuModelT<float>;
extern template class RivoCpuModelT<double>;

}  // namespace RIVO

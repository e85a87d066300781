#include "game/fluid/rivo_cpu_model.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace RIVO {
namespace {

// Neighbour offsets in the order of texture B's channels: +x, -x, +z, -z.
constexpr int kDi[4] = {1, -1, 0, 0};
constexpr int kDj[4] = {0, 0, 1, -1};
// The channel of the neighbour's outflow that points back at this column.
constexpr int kBack[4] = {1, 0, 3, 2};

template <typename T>
T Clamp(T v, T lo, T hi) {
  return std::min(std::max(v, lo), hi);
}

// The share of its depth that a column may give away in one transport.
constexpr double kTransportKeep = 1.0 - 1.0 / 65536.0;
// Outflows are whole multiples of 1 / kFluxQuanta world units (2^-20, about a micrometre).
constexpr double kFluxQuanta = 1048576.0;
// Below this new depth a column has nothing to weigh its carried values by and keeps them.
constexpr double kCarryEpsilon = 1e-9;
// Above this depth the wetness pass counts a column as standing in liquid.
constexpr double kWetEpsilon = 1e-4;

}  // namespace

template <typename T>
RivoCpuModelT<T>::RivoCpuModelT(int width, int height) : width_(width), height_(height) {
  if (width < 1 || height < 1) {
    throw std::invalid_argument("RivoCpuModel: grid " + std::to_string(width) + " x " + std::to_string(height) +
                                " must be at least 1 x 1");
  }
  const auto n = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  ground_.assign(n, {T(0), T(0)});
  depth_.assign(n, T(0));
  const Value4 zero{T(0), T(0), T(0), T(0)};
  outflow_.assign(n, zero);
  color_.assign(n, zero);
  material_.assign(n, zero);
  foam_.assign(n, zero);
}

template <typename T>
float RivoCpuModelT<T>::ColumnHash(int i, int j) {
  std::uint32_t x = static_cast<std::uint32_t>(i) * 73856093u ^ static_cast<std::uint32_t>(j) * 19349663u;
  x ^= x >> 16;
  x *= 0x7feb352du;
  x ^= x >> 15;
  x *= 0x846ca68bu;
  x ^= x >> 16;
  return static_cast<float>(x >> 8) / 16777216.0f * 2.0f - 1.0f;
}

template <typename T>
void RivoCpuModelT<T>::Forces(const RivoForceParams& p) {
  const T k = static_cast<T>(RivoForceGain(p));
  const T instability = static_cast<T>(p.instability);
  T damping = static_cast<T>(p.damping);
  if (p.model == PhysicsType::Alive) damping *= T(1) - Clamp(instability, T(0), T(1));
  T carry = T(1) - Clamp(damping, T(0), T(1));
  if (p.model == PhysicsType::Simple) carry = T(0);

  scratchForces_.resize(outflow_.size());
  for (int j = 0; j < height_; ++j) {
    for (int i = 0; i < width_; ++i) {
      const std::size_t c = Index(i, j);
      const T d = depth_[c];
      const T h = ground_[c][0] + d;
      T hn[4];
      bool has[4];
      for (int n = 0; n < 4; ++n) {
        const int ni = i + kDi[n];
        const int nj = j + kDj[n];
        if (ni >= 0 && ni < width_ && nj >= 0 && nj < height_) {
          const std::size_t o = Index(ni, nj);
          hn[n] = ground_[o][0] + depth_[o];
          has[n] = true;
        } else {
          hn[n] = ground_[c][0];
          has[n] = p.overflow;
        }
      }
      T gain = k;
      if (p.model == PhysicsType::Alive) {
        gain = Clamp(k * (T(1) + instability * static_cast<T>(ColumnHash(i, j))), T(0), T(0.25));
      }
      T a = carry;
      if (p.model == PhysicsType::InversePeaks) {
        bool peak = true;
        for (int n = 0; n < 4; ++n) {
          if (has[n] && !(h > hn[n])) peak = false;
        }
        if (peak) a = T(0);
      }
      const T keep = T(1) - Clamp(material_[c][3], T(0), T(1));
      Value4 f{};
      for (int n = 0; n < 4; ++n) {
        f[n] = has[n] ? keep * std::max(T(0), a * outflow_[c][n] + gain * (h - hn[n])) : T(0);
      }
      const T sum = ((f[0] + f[1]) + f[2]) + f[3];
      if (sum > d) {
        const T scale = d / sum;
        for (T& v : f) v *= scale;
      }
      scratchForces_[c] = f;
    }
  }
  outflow_.swap(scratchForces_);
}

template <typename T>
typename RivoCpuModelT<T>::Value4 RivoCpuModelT<T>::LimitedOutflow(int i, int j, bool overflow) const {
  const std::size_t c = Index(i, j);
  Value4 f = outflow_[c];
  if (!overflow) {
    if (i == width_ - 1) f[0] = T(0);
    if (i == 0) f[1] = T(0);
    if (j == height_ - 1) f[2] = T(0);
    if (j == 0) f[3] = T(0);
  }
  // Limiting to a hair below the depth keeps the sum of the four under d, so the clamp at zero
  // never acts (it would add volume a few ulps at a time at every drying front).
  const T sum = ((f[0] + f[1]) + f[2]) + f[3];
  const T limit = depth_[c] * static_cast<T>(kTransportKeep);
  if (sum > limit) {
    const T scale = limit / sum;
    for (T& v : f) v *= scale;
  }
  // Moved depth is a whole number of quanta: sums of such values and of depths below 16 are exact
  // in float, so the rounding that a settled lake would repeat identically every step (and that
  // would drift the volume steadily) does not arise.
  for (T& v : f) v = std::floor(v * static_cast<T>(kFluxQuanta)) / static_cast<T>(kFluxQuanta);
  return f;
}

template <typename T>
void RivoCpuModelT<T>::Transport(T foamClear, bool overflow) {
  const std::size_t count = depth_.size();
  scratchOutflow_.resize(count);
  for (int j = 0; j < height_; ++j) {
    for (int i = 0; i < width_; ++i) scratchOutflow_[Index(i, j)] = LimitedOutflow(i, j, overflow);
  }
  scratchDepth_.resize(count);
  for (auto& s : scratch_) s.resize(count);
  std::vector<Value4>* const sources[3] = {&color_, &material_, &foam_};

  for (int j = 0; j < height_; ++j) {
    for (int i = 0; i < width_; ++i) {
      const std::size_t c = Index(i, j);
      const Value4& out = scratchOutflow_[c];
      const T stay = std::max(T(0), depth_[c] - (((out[0] + out[1]) + out[2]) + out[3]));
      T in[4] = {T(0), T(0), T(0), T(0)};
      std::size_t from[4] = {c, c, c, c};
      // Inflow order: from -x, +x, -z, +z neighbours (the shader sums in the same order).
      constexpr int kFrom[4] = {1, 0, 3, 2};
      for (int q = 0; q < 4; ++q) {
        const int n = kFrom[q];
        const int ni = i + kDi[n];
        const int nj = j + kDj[n];
        if (ni >= 0 && ni < width_ && nj >= 0 && nj < height_) {
          from[q] = Index(ni, nj);
          in[q] = scratchOutflow_[from[q]][kBack[n]];
        }
      }
      const T depth = stay + in[0] + in[1] + in[2] + in[3];
      scratchDepth_[c] = depth;
      for (int s = 0; s < 3; ++s) {
        const std::vector<Value4>& src = *sources[s];
        Value4 v = src[c];
        if (static_cast<double>(depth) > kCarryEpsilon) {
          for (int ch = 0; ch < 4; ++ch) {
            const T amount = stay * src[c][ch] + in[0] * src[from[0]][ch] + in[1] * src[from[1]][ch] +
                             in[2] * src[from[2]][ch] + in[3] * src[from[3]][ch];
            v[ch] = amount / depth;
          }
        }
        scratch_[s][c] = v;
      }
      scratch_[2][c][0] = std::max(T(0), scratch_[2][c][0] - foamClear);
    }
  }
  depth_.swap(scratchDepth_);
  color_.swap(scratch_[0]);
  material_.swap(scratch_[1]);
  foam_.swap(scratch_[2]);
}

template <typename T>
void RivoCpuModelT<T>::Wetness(T tableDepth, T dryRate, T delta) {
  for (std::size_t c = 0; c < depth_.size(); ++c) {
    const T dried = std::max(ground_[c][1] - dryRate * delta, -tableDepth);
    const T d = depth_[c];
    ground_[c][1] = static_cast<double>(d) > kWetEpsilon ? std::max(dried, d) : dried;
  }
}

template <typename T>
double RivoCpuModelT<T>::TotalDepth() const {
  double sum = 0.0;
  for (T d : depth_) sum += static_cast<double>(d);
  return sum;
}

template <typename T>
double RivoCpuModelT<T>::TotalAmount(const std::vector<Value4>& values, int channel) const {
  double sum = 0.0;
  for (std::size_t c = 0; c < depth_.size(); ++c) {
    sum += static_cast<double>(depth_[c]) * static_cast<double>(values[c][static_cast<std::size_t>(channel)]);
  }
  return sum;
}

template class RivoCpuModelT<float>;
template class RivoCpuModelT<double>;

}  // namespace RIVO

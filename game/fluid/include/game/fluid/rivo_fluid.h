#pragma once
// The description of one kind of liquid: the colour and material values that every column or
// particle filled with it receives (data textures D, E and F).
#include "engine/core/component.h"
#include "engine/math/types.h"

namespace RIVO {

class RivoFluid : public engine::ComponentBase<RivoFluid> {
 public:
  RivoFluid() = default;
  RivoFluid(const RivoFluid& other) = default;

  /// As authored (gamma space); written into the simulation converted to linear.
  engine::Color Color() const { return color; }
  void SetColor(const engine::Color& v) { color = v; }
  float Emission() const { return emission; }
  void SetEmission(float v) { emission = v; }
  float Smoothness() const { return smoothness; }
  void SetSmoothness(float v) { smoothness = v; }
  float Metallic() const { return metallic; }
  void SetMetallic(float v) { metallic = v; }
  float Viscosity() const { return viscosity; }
  void SetViscosity(float v) { viscosity = v; }
  /// Free values carried in the custom channels of data texture F (not by particles).
  float Custom1() const { return custom1; }
  void SetCustom1(float v) { custom1 = v; }
  float Custom2() const { return custom2; }
  void SetCustom2(float v) { custom2 = v; }
  float Custom3() const { return custom3; }
  void SetCustom3(float v) { custom3 = v; }

  /// (emission, smoothness, metallic, viscosity): the texel of data texture E.
  engine::Vec4 MaterialValues() const { return {emission, smoothness, metallic, viscosity}; }

 private:
  engine::Color color{1, 1, 1, 1};
  float emission = 0;
  float smoothness = 0;
  float metallic = 0;
  float viscosity = 0.1f;
  float custom1 = 0;
  float custom2 = 0;
  float custom3 = 0;
};

}  // namespace RIVO

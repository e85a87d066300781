#pragma once
// The description of one kind of liquid: the colour and material values that every column or
// particle filled with it receives (data textures D, E and F).
#include "engine/core/component.h"
#include "engine/math/types.h"

namespace RIVO {

class RivoFluid : public engine::ComponentBase<RivoFluid> {
 public:
  struct Settings {
    engine::Color color{1, 1, 1, 1};
    float emission = 0;
    float smoothness = 0;
    float metallic = 0;
    float viscosity = 0.1f;
    float custom1 = 0;
    float custom2 = 0;
    float custom3 = 0;
  };

  RivoFluid() = default;
  RivoFluid(const RivoFluid& other) = default;

  /// As authored (gamma space); written into the simulation converted to linear.
  engine::Color Color() const { return settings.color; }
  void SetColor(const engine::Color& v) { settings.color = v; }
  float Emission() const { return settings.emission; }
  void SetEmission(float v) { settings.emission = v; }
  float Smoothness() const { return settings.smoothness; }
  void SetSmoothness(float v) { settings.smoothness = v; }
  float Metallic() const { return settings.metallic; }
  void SetMetallic(float v) { settings.metallic = v; }
  float Viscosity() const { return settings.viscosity; }
  void SetViscosity(float v) { settings.viscosity = v; }
  /// Free values carried in the custom channels of data texture F (not by particles).
  float Custom1() const { return settings.custom1; }
  void SetCustom1(float v) { settings.custom1 = v; }
  float Custom2() const { return settings.custom2; }
  void SetCustom2(float v) { settings.custom2 = v; }
  float Custom3() const { return settings.custom3; }
  void SetCustom3(float v) { settings.custom3 = v; }

  /// (emission, smoothness, metallic, viscosity): the texel of data texture E.
  engine::Vec4 MaterialValues() const {
    return {settings.emission, settings.smoothness, settings.metallic, settings.viscosity};
  }

  Settings settings;
};

}  // namespace RIVO

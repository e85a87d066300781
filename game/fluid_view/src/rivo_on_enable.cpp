/*
 * Two components that invoke their configured action, on enable and on disable.
 */
#include "game/fluid_view/rivo_on_enable.h"

namespace RIVO {

void RivoOnEnable::OnEnable() { settings.action.Invoke(); }

void RivoOnDisable::OnDisable() { settings.action.Invoke(); }

}  // namespace RIVO

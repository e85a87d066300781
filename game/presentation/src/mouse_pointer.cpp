/*
 * Removes its own object on creation, after disabling itself.
 */
#include "game/presentation/mouse_pointer.h"

namespace Tessarin::Platforms::Mobile::MouseView {

void MousePointer::OnCreate() {
  SetEnabled(false);
  GetRuntime().Destroy(Object());
}

}  // namespace Tessarin::Platforms::Mobile::MouseView

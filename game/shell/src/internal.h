#pragma once
// Resets of the shell's statics that ResetShell() runs.

namespace Tessarin::Mobile {
void ResetBootState();
}  // namespace Tessarin::Mobile

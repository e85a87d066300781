/*
 * Spins its object about its own axes, scaled by frame time.
 */
#include "game/presentation/rotate.h"

#include "engine/core/transform.h"

void rotate::OnFrame() { Transform().Rotate(settings.rotateVector * Time().DeltaTime(), engine::Space::Self); }

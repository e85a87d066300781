#include "game/presentation/rotator.h"

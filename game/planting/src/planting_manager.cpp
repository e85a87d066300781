#include "game/planting/planting_manager.h"

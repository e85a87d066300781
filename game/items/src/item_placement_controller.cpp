#include "game/items/item_placement_controller.h"

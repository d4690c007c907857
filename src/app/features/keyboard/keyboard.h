#pragma once

// The keyboard feature as other features use it.
#include "features/keyboard/keyboard_controller.h"

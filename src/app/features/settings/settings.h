#pragma once

// The settings feature as other features use it.
#include "features/settings/language_picker.h"

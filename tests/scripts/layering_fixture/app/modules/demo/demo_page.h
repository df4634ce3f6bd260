#pragma once
// A feature may include the core rules.
#include "app/core/planted.h"

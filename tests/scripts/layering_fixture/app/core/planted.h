#pragma once
// A core header that reaches up into a feature: the layering check must
// name this file and line 4.
#include "app/modules/demo/demo_page.h"
#include "app/core/fine.h"

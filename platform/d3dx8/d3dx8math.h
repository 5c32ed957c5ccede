#pragma once

#include "windef.h"
#include "d3d8types.h"

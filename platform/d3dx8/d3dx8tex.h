#pragma once

#include "d3d8.h"
#include "d3dx8math.h"

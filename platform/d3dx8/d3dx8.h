// D3DX 8 stand-in: math routines and texture loading.
#pragma once

#include "d3dx8math.h"
#include "d3dx8tex.h"

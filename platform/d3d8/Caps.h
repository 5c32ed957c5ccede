// The capabilities the adapter reports, by capability level.
//
// The engine classifies a card into levels 0 to 3 from its caps; the layer describes a card
// of level 3 unless ZRN_D3D_CAPS_LEVEL (0..3) asks for a weaker one, so every renderer and
// material path can be exercised on one machine:
//   3  hardware T&L, DOT3, vs 1.1, ps 1.4, 8 simultaneous textures, vertex fog, 4096 textures
//   2  as 3 with ps 1.1 and 4 simultaneous textures
//   1  hardware T&L and DOT3 but no shaders, 2 simultaneous textures
//   0  no hardware T&L, no DOT3, MULTIPLYADD or ADDSIGNED, table fog only, 1024 textures
// Only the report changes: the device itself draws everything at every level.
#pragma once

#include "d3d8caps.h"

namespace d3dgl {

constexpr int kDefaultCapsLevel = 3;

// The level chosen by ZRN_D3D_CAPS_LEVEL (read on every call); kDefaultCapsLevel when unset
// or not a number 0..3.
int CapsLevelSetting();

// The caps of a card of the given level (clamped to 0..3).
D3DCAPS8 CapsForLevel(int level);

}  // namespace d3dgl

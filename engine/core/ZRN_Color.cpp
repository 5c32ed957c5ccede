/*
 * Gives the two colour classes' virtual destructors their one definition.
 */
#include "ZRN_Color.h"

Color3::~Color3() = default;

Color4::~Color4() = default;

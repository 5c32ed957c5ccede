// Zarnith: the instance and the data root, exported as data. They live in a unit of their
// own so that code reading the switches or the root does not pull in the facade's start-up.
#include "ZRN_Zarnith.h"

// Pointers are null until Init; the switches start at the values Init gives them, so that
// path followers, particles and local lights behave the same in a World driven without the
// facade (tools, tests).
Zarnith Zarnith::m_ZRN = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                          nullptr, 0,       1,       1,       0,       1.0f};
char Zarnith::m_szRoot[Zarnith::ROOT_LEN];

#pragma once
// ParticleSystem: a scene object (type 4) that emits, simulates and draws particles.
//
// Seam declaration: only what the World's pools and passes need (the type code). The
// definition data, simulation and drawing come with the particle code, which completes
// this class.

#include "ZRN_SimpleObject.h"

class ParticleSystem : public SimpleObject {
public:
  ParticleSystem();
  ~ParticleSystem() override;
  void Reset() override;
};

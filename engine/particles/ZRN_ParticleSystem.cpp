// Seam: construction and reset of ParticleSystem, until the particle code replaces this unit.
#include "ZRN_ParticleSystem.h"

ParticleSystem::ParticleSystem() { m_uType = ZRN_OBJ_PSYSTEM; }

ParticleSystem::~ParticleSystem() {}

void ParticleSystem::Reset()
{
  SimpleObject::Reset();
  m_uType = ZRN_OBJ_PSYSTEM;
}

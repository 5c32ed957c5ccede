// ModelD3D: morph animation at 30 frames per second, attachment points and the moving
// background surface.
#include <cmath>

#include "ZRN_ModelD3D.h"
#include "ZRN_Render3D.h"
#include "ZRN_World.h"
#include "d3d8.h"

// Turns a time into two neighbouring frames and a blend weight. With 10 frames, t = 0.05 gives
// floor(1.5) = 1, so a = 1, b = 2 and the tween is (0.05 - 0.0333) / (0.0667 - 0.0333) = 0.5.
void ModelD3D::ChooseFrames(float t, int frameCount, FrameChoice& out)
{
  int a = (int)std::floor(t * 30.0f);
  if (a > frameCount - 1)
    a = frameCount - 1;
  if (a < 0) // a time before the sequence starts shows its first frame
    a = 0;
  const float ta = (float)a * ModelD3D::FRAME_TIME;
  out.a = a;
  out.b = a + 1;
  out.tween = 0.0f;
  // The last frame has no follower: b falls back to a and the tween stays 0, so callers do not
  // index past the end.
  if (out.b >= frameCount) {
    out.b = a;
    return;
  }
  // Rounding can put the computed start of frame a just after t, and a negative time lies before
  // frame 0; both keep the tween at 0.
  if (t < ta)
    return;
  const float w = (t - ta) / ((float)out.b * ModelD3D::FRAME_TIME - ta);
  out.tween = w <= 0.0f ? 0.0f : (w >= 1.0f ? 1.0f : w);
}

namespace {

Render3D* AnimRenderer()
{
  World* world = World::Instance();
  return world ? world->GetRenderer() : nullptr;
}

void WriteAnimData(float tween, IDirect3DVertexBuffer8* a, IDirect3DVertexBuffer8* b)
{
  Render3D* render = AnimRenderer();
  if (!render)
    return;
  float t4[4] = {tween, tween, tween, tween};
  render->SetAnimData(t4, a, b, ModelD3D::FRAME_STRIDE);
}

IDirect3DVertexBuffer8* FrameBuffer(const Model::SEQ_SAVE& seq, int frame)
{
  return seq.frames ? seq.frames[frame] : nullptr;
}

// The time of a sequence's last frame.
float LastFrameTime(const Model::SEQ_SAVE& seq)
{
  // Frames count from 0, so 31 frames span 30 steps, about 1 second, and a one-frame sequence
  // lasts 0.
  return (float)(seq.frameCount - 1) * ModelD3D::FRAME_TIME;
}

} // namespace

// Setup uses the time as passed in and the advance comes after it, so the renderer gets the frames
// of the old time while `time` returns holding the next one.
bool ModelD3D::Animate(int sequence, float& time, bool loop, Vector3*, float speedScale,
                       bool setup)
{
  const bool hasSeq = m_pMesh && m_pMesh->sequenceCount > 0 && sequence >= 0 &&
                      sequence < m_pMesh->sequenceCount;
  if (setup) {
    if (!hasSeq) {
      IDirect3DVertexBuffer8* rest =
          (m_pMesh && m_pMesh->sequenceCount > 0) ? FrameBuffer(m_pMesh->sequences[0], 0)
                                                  : nullptr;
      WriteAnimData(0.0f, rest, rest);
    } else {
      const Model::SEQ_SAVE& seq = m_pMesh->sequences[sequence];
      const float last = LastFrameTime(seq);
      if (time < 0.0f)
        time = 0.0f;
      else if (time > last)
        time = last;
      FrameChoice f;
      ChooseFrames(time, seq.frameCount, f);
      m_fTween = f.tween;
      m_uFrameA = (unsigned short)f.a;
      m_uFrameB = (unsigned short)f.b;
      m_nSequence = sequence;
      WriteAnimData(f.tween, FrameBuffer(seq, f.a), FrameBuffer(seq, f.b));
    }
  }
  if (!hasSeq)
    return false;

  const Model::SEQ_SAVE& seq = m_pMesh->sequences[sequence];
  const float step = seq.speed * World::Instance()->GetSplitTime() * speedScale;
  const float last = LastFrameTime(seq);
  // A pause holds `time` still, but the setup above has already run, so a paused model keeps its
  // animation data.
  if (World::m_bPause)
    return false;
  if (loop) {
    // A one-frame sequence has no length to wrap around: it stays at its start.
    time = last > 0.0f ? std::fmod(time + step, last) : 0.0f;
    return false;
  }
  time = time + step;
  if (time > last) {
    // Playing once wraps too: with last = 1.0, a time of 1.03 becomes 0.03 and the result is true.
    // Landing exactly on the last frame does not yet count as the end.
    time = last > 0.0f ? std::fmod(time, last) : 0.0f;
    return true;
  }
  return false;
}

void ModelD3D::SetStreams(float time, int sequence)
{
  if (!m_pMesh || m_pMesh->sequenceCount <= 0 || sequence < 0 ||
      sequence >= m_pMesh->sequenceCount || !m_pDevice)
    return;
  const Model::SEQ_SAVE& seq = m_pMesh->sequences[sequence];
  FrameChoice f;
  ChooseFrames(time, seq.frameCount, f);
  const float t4[4] = {f.tween, f.tween, f.tween, f.tween};
  // These calls go straight to the device and leave m_fTween and the stored frames alone, so
  // SetupAnimData can still replay what Animate chose.
  m_pDevice->SetVertexShaderConstant(34, t4, 1);
  m_pDevice->SetStreamSource(1, FrameBuffer(seq, f.a), FRAME_STRIDE);
  m_pDevice->SetStreamSource(2, FrameBuffer(seq, f.b), FRAME_STRIDE);
}

void ModelD3D::SetupAnimData(int rest)
{
  const bool hasSeq = m_pMesh && m_pMesh->sequenceCount > 0;
  if (rest || !hasSeq || m_nSequence < 0 || m_nSequence >= m_pMesh->sequenceCount) {
    IDirect3DVertexBuffer8* vb = hasSeq ? FrameBuffer(m_pMesh->sequences[0], 0) : nullptr;
    WriteAnimData(0.0f, vb, vb);
    return;
  }
  const Model::SEQ_SAVE& seq = m_pMesh->sequences[m_nSequence];
  WriteAnimData(m_fTween, FrameBuffer(seq, m_uFrameA), FrameBuffer(seq, m_uFrameB));
}

bool ModelD3D::GetAttachOrient(int sequence, float time, int index, Matrix44& world,
                               Matrix44* out)
{
  if (index < 0 || index >= m_uNumAttach || !out || !m_pMesh || !m_pMesh->allIndices ||
      !m_pMesh->restVertices)
    return false;
  // The product is 64 bits wide because a large triangle number would wrap in 32: 1431655766 * 3
  // would become 2 and pass the range check.
  const uint64_t first = (uint64_t)m_Attach[index].triangle * 3;
  if (first + 3 > (uint64_t)m_pMesh->totalIndexCount)
    return false;

  const bool animated =
      m_pMesh->sequenceCount > 0 && sequence >= 0 && sequence < m_pMesh->sequenceCount;
  FrameChoice f = {0, 0, 0.0f};
  if (animated)
    ChooseFrames(time, m_pMesh->sequences[sequence].frameCount, f);

  Vector3 p[3];
  for (int c = 0; c < 3; ++c) {
    const unsigned short v = m_pMesh->allIndices[first + c];
    Vector3 pos = m_pMesh->restVertices[v].pos;
    if (animated) {
      const Model::TRACK& track =
          m_pMesh->sequences[sequence].tracks[m_pMesh->trackPerVertex[v]];
      // A vertex whose track has no keys keeps its rest position, the same rule CreateFramesVB
      // follows.
      if (track.keyCount && track.keys)
        pos.Lerp(track.keys[f.a].pos, track.keys[f.b].pos, f.tween);
    }
    p[c] = pos * world;
  }

  // The axes come from the corners already placed by `world`. For corners (0,0,0), (1,0,0),
  // (0,1,0), x is (1,0,0), n is (0,0,1) and y is (0,-1,0): x runs along the first edge, n is
  // square to the triangle and y lies in its plane.
  Vector3 x = p[1] - p[0];
  x.Normalize();
  Vector3 e = p[2] - p[0];
  e.Normalize();
  Vector3 n = x.Cross(e);
  n.Normalize();
  Vector3 y = x.Cross(n);
  y.Normalize();
  const Vector3 centre = (p[0] + p[1] + p[2]) * 0.333333f;

  out->Identity();
  out->SetVector(x, 0);
  out->SetVector(n, 1);
  out->SetVector(y, 2);
  out->SetVector(centre, 3);
  return true;
}

bool ModelD3D::MoveSurface(float time)
{
  if (!m_pMesh || !m_pMesh->vertexBuffer || !m_pMesh->restVertices)
    return false;
  const bool basis = IsFlagSet(ZRN_MF_BASIS);
  BYTE* data = nullptr;
  // A discarding lock gives memory with undefined contents, so the loop must write every field of
  // every vertex, not just the height.
  if (FAILED(m_pMesh->vertexBuffer->Lock(0, 0, &data, D3DLOCK_DISCARD)) || !data)
    return false;
  for (int i = 0; i < m_pMesh->vertexCount; ++i) {
    const Model::VERTEX& r = m_pMesh->restVertices[i];
    // Each call starts from the rest height, so the ripple never builds up; it moves z by at most
    // 15 units either way. The fmod limits the size of the sine's argument, where float steps
    // would otherwise swallow `time`.
    const float z = r.pos.z + 15.0f * std::sin(std::fmod(r.pos.x * r.pos.x + r.pos.y * r.pos.y,
                                                         1000000.0f) + time);
    if (basis) {
      BASIS_VTX& v = reinterpret_cast<BASIS_VTX*>(data)[i];
      v.pos = Vector3(r.pos.x, r.pos.y, z);
      v.normal = r.normal;
      v.third = Vector3(1.0f, 1.0f, 1.0f);
      v.u = r.u;
      v.v = r.v;
      v.tangent = Vector3(1.0f, 0.0f, 0.0f);
      v.binormal = Vector3(0.0f, 1.0f, 0.0f);
    } else {
      Model::VERTEX& v = reinterpret_cast<Model::VERTEX*>(data)[i];
      v = r;
      v.pos.z = z;
    }
  }
  m_pMesh->vertexBuffer->Unlock();
  return true;
}

#pragma once
// The path-follow extension: moves its object along the path node graph on Catmull-Rom
// segments, with a speed picked per node and eased along each segment, a weighted random
// choice of the next node, random side offsets carried from node to node, animation
// commands for animated objects, hold-and-release nodes and skin commands. The object's Y
// axis points along the direction of travel, its Z axis up.
//
// Saved value: 0 = start node id. Run-time value (float): 1 = speed multiplier.
//
// A broken graph does not stop the frame: a dead end is logged; a missing node or owner and
// a missing next node are logged every time and shown in a message box once per scene.

#include "ZRN_ExtBase.h"
#include "ZRN_Vector.h"

class ExtPath : public ExtBase
{
public:
  ExtPath();
  virtual ~ExtPath();

  virtual void Update();
  virtual void SetOwner(SimpleObject* owner);
  virtual void SetValue(int index, float value);
  virtual void SetValue(int index, int value);
  virtual int  GetNumValues();
  virtual int  GetValue(int index, int* out);

  // Segment parameter (0 to 1); a leading extension writes it into its linked follower.
  float GetT() const { return m_fT; }
  void  SetT(float t) { m_fT = t; }
  int   IsHeld() const { return m_bHeld; }
  void  SetHeld(int held) { m_bHeld = held; }
  int   GetStartNode() const { return m_nStartNode; }
  // Node window: 0 previous node, 1 segment start, 2 segment end, 3 node after the end.
  int   GetNodeID(int i) const { return (i >= 0 && i < 4) ? m_NodeID[i] : -1; }
  int   GetLastNode() const { return m_nLastNode; }
  const Vector3& GetPosition() const { return m_vPos; }
  const Vector3& GetOffset() const { return m_vOffset; }
  float GetSpeed() const { return m_fSpeed; }
  float GetSpeedMul() const { return m_fSpdMul; }
  float GetDistance() const { return m_fDist; }

private:
  void Start(int node);
  int  ChooseNextNode(int node);
  void ApplySkin(int node);
  void QueueAnims(int node);
  void SetGlobalAnimSpeed(float speed);
  void Orient(Vector3& dir);

  int     m_nStartNode;
  short   m_NodeID[4];
  Vector3 m_vCtrl[4];
  Vector3 m_vOffset;
  Vector3 m_vPos;
  float   m_fStartSpd, m_fEndSpd;
  float   m_fStartAnimSpd, m_fEndAnimSpd;
  float   m_fT;
  float   m_fSpeed;
  float   m_fDist;
  float   m_fSpdMul;
  int     m_nSample;
  float   m_fSampleDist;
  int     m_bHeld;
  int     m_nLastNode;
};

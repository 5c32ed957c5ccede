// A scene of objects drawn through the World passes: each visible model object queues
// itself in RenderWorld and RenderQueue draws it where its matrix and scale put it;
// hidden objects and objects out of view are not queued.
#include <gtest/gtest.h>

#include "QueueTestKit.h"

namespace {

using qtest::Rgb;
using qtest::Rig;
using qtest::Square;
using qtest::SquareIndices;
using qtest::TestModel;
using rtest::Near;

struct SceneGuard {
  ~SceneGuard() { World::Instance()->RemoveAllObjects(false); }
};

TEST(RenderQueueWorld, ASceneOfObjectsDrawsThroughTheWorldPasses)
{
  Rig rig;
  ASSERT_TRUE(rig.Create());
  std::vector<std::unique_ptr<SimpleObject>> owned;
  SceneGuard scene; // empties the World before the objects go
  Vector3 down(0, 0, -1);
  rig.render->SetSunDir(down);
  rig.render->SetSunClr(1, 1, 1);
  const float red[3] = {1, 0, 0}, blue[3] = {0, 0, 1}, black[3] = {0, 0, 0};
  TestModel redModel, blueModel;
  redModel.SetBounds(Vector3(0, 0, 0), 1.5f, Vector3(1, 1, 0));
  blueModel.SetBounds(Vector3(0, 0, 0), 1.5f, Vector3(1, 1, 0));
  ASSERT_TRUE(redModel.Build(rig.device, Square(), {SquareIndices()}, {rig.Material(red, black)}));
  ASSERT_TRUE(blueModel.Build(rig.device, Square(), {SquareIndices()}, {rig.Material(blue, black)}));

  struct Placed {
    ModelD3D* model;
    Vector3 loc;
    float scale;
    unsigned int clearFlags;
  } placed[] = {
      {&redModel, Vector3(-1.25f, 1.25f, 0), 0.5f, 0},           // pixels 4..20, 4..20
      {&blueModel, Vector3(1.0f, -1.0f, 0), 0.75f, 0},           // pixels 36..60, 36..60
      {&redModel, Vector3(1.0f, 1.0f, 0), 0.5f, ZRN_OF_VISIBLE}, // hidden
  };
  std::vector<SimpleObject*> objects;
  for (const Placed& p : placed) {
    owned.emplace_back(new SimpleObject());
    SimpleObject* o = owned.back().get();
    o->SetModel(p.model);
    Matrix44 m;
    m.Identity();
    o->SetMatrix(m);
    Vector3 loc = p.loc, scale(p.scale, p.scale, p.scale);
    o->SetLoc(loc);
    o->SetScale(scale);
    o->ClearFlag(p.clearFlags);
    ASSERT_GE(World::Instance()->AddObject(o), 0);
    objects.push_back(o);
  }
  for (SimpleObject* o : objects)
    o->Update();

  rig.BeginFrame();
  rig.render->PreRenderWorld();
  rig.render->RenderWorld();
  EXPECT_EQ(rig.render->QueueCount(), 2);
  rig.render->RenderQueue();
  rig.render->PostRenderWorld();
  rig.EndFrame();
  EXPECT_TRUE(Near(rig.Pixel(12, 12), Rgb(255, 0, 0), 1));
  EXPECT_TRUE(Near(rig.Pixel(22, 12), Rgb(0, 0, 0), 0));
  EXPECT_TRUE(Near(rig.Pixel(48, 48), Rgb(0, 0, 255), 1));
  EXPECT_TRUE(Near(rig.Pixel(38, 58), Rgb(0, 0, 255), 1));
  EXPECT_TRUE(Near(rig.Pixel(48, 16), Rgb(0, 0, 0), 0)); // the hidden one
  // The entries carry what the objects gave them.
  RenderQueEntry* e = rig.render->First();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->m_pObject, objects[0]);
  EXPECT_EQ(e->m_pModel, &redModel);
  EXPECT_EQ(e->m_bAnimated, 0);
  EXPECT_TRUE(e->m_vCenter == Vector3(-1.25f, 1.25f, 0));
}

} // namespace

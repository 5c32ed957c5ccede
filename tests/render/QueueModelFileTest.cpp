// A model read from a model file (the model tests' builder writes it), placed by a scene
// object in the World and drawn through RenderWorld and the render queue.
#include <gtest/gtest.h>

#include "../assets/ModelFileFixture.h"
#include "QueueTestKit.h"
#include "ZRN_FileSystem.h"

namespace {

using qtest::Rgb;
using qtest::Rig;
using rtest::Near;

struct FileLayer {
  FileLayer() { CreateFileSystem(true, "", false); }
  ~FileLayer() { DestroyFileSystem(); }
};

TEST(RenderQueueModelFile, ALoadedModelDrawsThroughTheQueue)
{
  for (uint32_t version : {0x01008000u, 0x01009000u}) {
    Rig rig;
    ASSERT_TRUE(rig.Create(3, "queue_model.log"));
    FileLayer files;
    mfix::File f = mfix::Quad(version);
    f.surfaces[0].keys[0].diffuse = {{0.5f, 0.25f, 1.0f}};
    f.surfaces[0].keys[0].ambient = {{0.0f, 0.0f, 0.0f}};
    const std::string path = mfix::WriteBytes(std::string(ZRN_TEST_OUT) + "/queue_quad.cmf", mfix::Build(f));
    std::vector<char> name(path.begin(), path.end());
    name.push_back(0);
    ModelD3D model;
    ASSERT_TRUE(model.Load(name.data(), rig.render, 0)) << std::hex << version;

    // The unit quad (normal +z) turned over onto (-1, -1)..(1, 1), facing the camera.
    SimpleObject object;
    object.SetModel(&model);
    Matrix44 m;
    m.Identity();
    m.m[0][0] = 2.0f;
    m.m[1][1] = -2.0f;
    m.m[2][2] = -2.0f;
    m.SetVector(Vector3(-1, 1, 0), 3);
    object.SetMatrix(m);
    Vector3 sun(0, 0, 1);
    rig.render->SetSunDir(sun);
    rig.render->SetSunClr(1, 1, 1);
    ASSERT_GE(World::Instance()->AddObject(&object), 0);
    object.Update();

    rig.BeginFrame();
    rig.render->RenderWorld();
    EXPECT_EQ(rig.render->QueueCount(), 1);
    rig.render->RenderQueue();
    rig.EndFrame();
    World::Instance()->RemoveAllObjects(false);
    EXPECT_TRUE(Near(rig.Pixel(32, 32), Rgb(128, 64, 255), 1)) << std::hex << version;
    EXPECT_TRUE(Near(rig.Pixel(20, 44), Rgb(128, 64, 255), 1)) << std::hex << version;
    EXPECT_TRUE(Near(rig.Pixel(8, 32), Rgb(0, 0, 0), 0)) << std::hex << version;
  }
}

} // namespace

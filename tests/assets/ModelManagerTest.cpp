// The model registry: lookup without regard to case, order, ownership and its bound.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ModelFileFixture.h"
#include "ZRN_LogFile.h"
#include "ZRN_ModelD3D.h"
#include "ZRN_ModelManagerD3D.h"

namespace {

// A model that notes its deletion.
class CountedModel : public ModelD3D {
public:
  // Keeps only a pointer to the list, so the list has to outlive the model.
  CountedModel(const char* name, std::vector<std::string>* deleted) : m_deleted(deleted)
  {
    SetName(const_cast<char*>(name));
  }
  // This body runs before the base class is destroyed, so the name can still be read.
  ~CountedModel() override { m_deleted->push_back(GetName()); }

private:
  std::vector<std::string>* m_deleted;
};

class ModelManagerTest : public ::testing::Test {
protected:
  ModelD3D* Add(const char* name)
  {
    ModelD3D* m = new CountedModel(name, &deleted);
    registry.AddModel(m);
    return m;
  }
  // Declared before the registry because members are destroyed in reverse order: a model deleted
  // while the registry goes away can still write to this list.
  std::vector<std::string> deleted;
  ModelManagerD3D registry;
};

TEST_F(ModelManagerTest, LookupIgnoresCaseAndTakesTheFirst)
{
  ModelD3D* tree = Add("tree");
  Add("Tree");
  Add("rock");
  EXPECT_EQ(tree, registry.GetModel(const_cast<char*>("TREE")));
  EXPECT_EQ(nullptr, registry.GetModel(const_cast<char*>("bush")));
  // Found by the model's own name: renaming it renames the entry.
  tree->SetName(const_cast<char*>("oak"));
  EXPECT_EQ(tree, registry.GetModel(const_cast<char*>("Oak")));
  // The old name now leads to the second entry, "Tree", which the first one hid until it was
  // renamed.
  EXPECT_NE(tree, registry.GetModel(const_cast<char*>("tree")));
}

TEST_F(ModelManagerTest, RemovingDeletesTheModelAndKeepsTheOrder)
{
  ModelD3D* a = Add("a");
  ModelD3D* b = Add("b");
  ModelD3D* c = Add("c");
  registry.RemoveModel(b);
  EXPECT_EQ(std::vector<std::string>{"b"}, deleted);
  ASSERT_EQ(2, registry.GetNumModels());
  EXPECT_EQ(a, registry.GetModelIndex(0));
  EXPECT_EQ(c, registry.GetModelIndex(1));

  // Lives on the stack and was not registered, so RemoveModel must leave it alone; deleting it
  // would be an error, and the list of deletions has to stay at one name.
  CountedModel stranger("x", &deleted);
  registry.RemoveModel(&stranger);
  EXPECT_EQ(2, registry.GetNumModels());
  EXPECT_EQ(1u, deleted.size());

  registry.RemoveAllModels();
  EXPECT_EQ(0, registry.GetNumModels());
  // The remaining models are deleted in the order they were added, after "b", which went first.
  EXPECT_EQ((std::vector<std::string>{"b", "a", "c"}), deleted);
}

TEST_F(ModelManagerTest, A251stModelIsRefusedAndLeftToItsCaller)
{
  const std::string log = std::string(ZRN_TEST_OUT) + "/registry.log";
  g_Log.Open(log.c_str());
  // Fills the registry to its bound of 250, so the next model is the first one too many.
  for (int i = 0; i < ModelManagerD3D::MAX_MODELS; ++i)
    Add(("m" + std::to_string(i)).c_str());
  CountedModel* extra = new CountedModel("extra", &deleted);
  EXPECT_FALSE(registry.AddModel(extra));
  EXPECT_EQ(250, registry.GetNumModels());
  EXPECT_EQ(nullptr, registry.GetModel(const_cast<char*>("extra")));
  EXPECT_TRUE(deleted.empty()) << "a refused model is not deleted";
  // Closed before the file is read back, so the refusal line is on disk by then.
  g_Log.Close();
  const std::vector<uint8_t> bytes = mfix::ReadBytes(log);
  EXPECT_NE(std::string::npos,
            std::string(bytes.begin(), bytes.end()).find("Model registry full (250 models): extra"));
  // The refused model still belongs to this test, which has to delete it itself.
  delete extra;
}

TEST(ModelManagerSingleton, GetModelManagerIsOneRegistry)
{
  ModelManagerD3D* r = GetModelManager();
  ASSERT_NE(nullptr, r);
  EXPECT_EQ(r, GetModelManager());
}

} // namespace

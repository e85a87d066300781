// Copies of the templates the scene builders make (the stage bar's slot, the sculpt handle, the
// item catalogue's templates) and of every object tree of the game's scenes, each checked for
// references that lead back into the tree it was copied from (copy_check.h). The first suite shows on small trees that the
// check finds a handle a component keeps without declaring it, wherever the copy keeps it.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "copy_check.h"
#include "engine/audio/audio_mixer.h"
#include "engine/core/runtime.h"
#include "engine/core/scene.h"
#include "engine/core/transform.h"
#include "engine/gfx/scene_render.h"
#include "engine/platform/random.h"
#include "engine/testkit/fixture.h"
#include "engine/ui_render/renderer.h"
#include "game/catalogue/item_catalogue.h"
#include "game/catalogue/item_templates.h"
#include "game/level/stage_bar.h"
#include "game/level/stage_manager.h"
#include "game/presentation/item_faces.h"
#include "game/scenes/build_list.h"
#include "game/scenes/level_content.h"
#include "game/shell/boot.h"
#include "game/shell/shell_services.h"
#include "game/terrain/terrain_object.h"
#include "gl_environment.h"

namespace {

using engine::Ref;
using engine::SceneObject;

std::string Lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += "\n  " + l;
  return out;
}

// Small components for the check itself ------------------------------------------------

/// Declares both of its handles.
class Declares final : public engine::ComponentBase<Declares> {
 public:
  struct Settings {
    Ref<SceneObject> inside, outside;
  };
  Declares() = default;
  Declares(const Declares&) = default;
  Settings settings;
  void VisitReferences(engine::ReferenceVisitor& v) override { v(settings.inside, settings.outside); }
};

/// Keeps a handle in its own bytes and does not declare it.
class KeepsAHandle final : public engine::ComponentBase<KeepsAHandle> {
 public:
  KeepsAHandle() = default;
  KeepsAHandle(const KeepsAHandle&) = default;
  Ref<SceneObject> target;
  Ref<engine::Component> component;
};

/// Keeps handles in a vector (heap storage of its copy) and does not declare them.
class KeepsAList final : public engine::ComponentBase<KeepsAList> {
 public:
  KeepsAList() = default;
  KeepsAList(const KeepsAList&) = default;
  std::vector<Ref<SceneObject>> targets;
};

/// Keeps a callback that captured a handle.
class KeepsACallback final : public engine::ComponentBase<KeepsACallback> {
 public:
  KeepsACallback() = default;
  KeepsACallback(const KeepsACallback&) = default;
  std::function<bool()> alive;
};

/// A template "Tree" with a child "Leaf", an object "Elsewhere" outside it, and an inactive
/// "Holder" for the copies.
class CopyCheck : public ::testing::Test {
 public:
  void SetUp() override {
    fixture = std::make_unique<engine::testkit::EngineFixture>();
    tree = &Rt().CreateTemplate("Tree");
    leaf = &Rt().CreateObject("Leaf", &tree->Transform());
    elsewhere = &Rt().CreateObject("Elsewhere");
    holder = &Rt().CreateObject("Holder");
    holder->SetActive(false);
  }
  engine::Runtime& Rt() { return fixture->Rt(); }
  copycheck::CopyResult Check() { return copycheck::CopyAndCheck(Rt(), *tree, holder->Transform()); }

  std::unique_ptr<engine::testkit::EngineFixture> fixture;
  SceneObject* tree = nullptr;
  SceneObject* leaf = nullptr;
  SceneObject* elsewhere = nullptr;
  SceneObject* holder = nullptr;
};

TEST_F(CopyCheck, DeclaredReferencesMoveOntoTheCopyOrStayOutside) {
  auto& d = leaf->AddComponent<Declares>();
  d.settings = {tree->Handle(), elsewhere->Handle()};
  const auto result = Check();
  EXPECT_TRUE(result.problems.empty()) << Lines(result.problems);
  EXPECT_EQ(result.components, 1);
  EXPECT_EQ(result.declaredReferences, 2);
  ASSERT_NE(result.copy, nullptr);
  const Declares* copied = result.copy->Transform().GetChild(0)->Object().GetComponent<Declares>();
  ASSERT_NE(copied, nullptr);
  EXPECT_TRUE(copied->settings.inside == result.copy->Handle()) << "the copy names the copied tree";
  EXPECT_TRUE(copied->settings.outside == elsewhere->Handle());
}

TEST_F(CopyCheck, AHandleTheComponentDoesNotDeclareIsFoundWhereverTheCopyKeepsIt) {
  struct Case {
    const char* name;
    std::function<void(CopyCheck&)> keep;
    int problems;
    const char* found;  // in every problem line
  };
  const Case cases[] = {
      {"in the component", [](CopyCheck& t) { t.tree->AddComponent<KeepsAHandle>().target = t.leaf->Handle(); }, 1,
       "KeepsAHandle on 'Holder/Tree': keeps a reference it does not declare, to object 'Tree/Leaf' of the source (byte "},
      {"in a vector",
       [](CopyCheck& t) { t.leaf->AddComponent<KeepsAList>().targets = {t.tree->Handle(), t.leaf->Handle()}; }, 2,
       "KeepsAList on 'Holder/Tree/Leaf': keeps a reference it does not declare, to object 'Tree"},
      {"in a callback",
       [](CopyCheck& t) {
         const Ref<SceneObject> leafRef = t.leaf->Handle();
         t.tree->AddComponent<KeepsACallback>().alive = [leafRef] { return leafRef.IsAlive(); };
       },
       1, "KeepsACallback on 'Holder/Tree': keeps a reference it does not declare, to object 'Tree/Leaf'"},
      {"to a component",
       [](CopyCheck& t) { t.tree->AddComponent<KeepsAHandle>().component = t.leaf->AddComponent<Declares>().Handle(); },
       1, "KeepsAHandle on 'Holder/Tree': keeps a reference it does not declare, to (anonymous namespace)::Declares on "
          "'Tree/Leaf' of the source"},
      {"outside the tree (allowed)",
       [](CopyCheck& t) { t.tree->AddComponent<KeepsAHandle>().target = t.elsewhere->Handle(); }, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    c.keep(*this);
    const auto result = Check();
    ASSERT_EQ(static_cast<int>(result.problems.size()), c.problems) << Lines(result.problems);
    for (const auto& line : result.problems) EXPECT_NE(line.find(c.found), std::string::npos) << line;
  }
}

// The game's templates and scenes ------------------------------------------------------

constexpr int kWidth = 270;
constexpr int kHeight = 480;

class TemplateCopyGl : public engine::gfx::testing::GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    if (device_ == nullptr) return;
    device_->SetScreenSize(kWidth, kHeight);
  }
  void TearDown() override {
    if (device_ != nullptr) {
      fixture_.reset();
      device_->SetScreenSize(64, 64);
    }
    GlTest::TearDown();
  }

  /// The game as the program builds it, at the menu.
  void OpenMenu() {
    namespace scenes = Tessarin::Miniva::Scenes;
    fixture_ = std::make_unique<engine::testkit::EngineFixture>(engine::testkit::FixtureDesc{
        .buildList = scenes::MinivaBuildList(
            scenes::WithLevelContent({.mixer = std::make_shared<engine::AudioMixer>(engine::AudioFormat{})})),
        .frameTime = 1.0f / 45.0f,
        .resourceRoot = MINIVA_RESOURCE_ROOT});
    engine::Runtime& rt = fixture_->Rt();
    engine::Random::ResetShared(rt, 5);
    Tessarin::Mobile::ShellServices::Install(rt, std::make_shared<engine::KeyValueStore>(),
                                             std::make_shared<engine::SystemClock>());
    rt.App().SetScreenSize(kWidth, kHeight);
    rt.Services().Set(engine::gfx::testing::SharedDevicePtr());
    rt.AddSystem(std::make_unique<engine::gfx::RenderSystem>(*device_));
    rt.AddSystem(std::make_unique<engine::ui::UiRenderer>(*device_));
    ASSERT_NE(Tessarin::Miniva::InstallItemCatalogue(rt), nullptr);
    // As the program does: the people's templates carry their animated face.
    Tessarin::Miniva::InstallItemFaces(Tessarin::Miniva::ItemTemplates::Of(rt));
    rt.Scenes().LoadImmediate(0);
    ASSERT_TRUE(StepUntil([&] { return rt.Scenes().IsLoaded(1) && !Tessarin::Mobile::FadeUI::IsFading(); }));
    MakeHolder();
  }

  /// From the menu, a level open in Building with sculpting ready.
  void OpenLevel() {
    engine::Runtime& rt = fixture_->Rt();
    rt.DestroyImmediate(*holder_);
    Tessarin::Mobile::LevelLoader::LoadLevel(2);
    ASSERT_TRUE(StepUntil([&] {
      const auto* machine = rt.FindByType<Tessarin::Miniva::StageManager>();
      const auto* terrain = rt.FindByType<Tessarin::Miniva::TerrainObject>();
      return machine != nullptr && machine->CurrentStage() == Tessarin::Miniva::StageManager::Stages::Building &&
             terrain != nullptr && terrain->IsSculptReady() && !Tessarin::Mobile::LevelLoader::IsLoading();
    }));
    MakeHolder();
  }

  /// An inactive root of the active scene that the copies go under, so that none of them runs.
  void MakeHolder() {
    holder_ = &fixture_->Rt().CreateObject("CopyCheckHolder");
    holder_->SetActive(false);
  }

  /// Copies every root of the loaded scene index.
  void ExpectCleanCopiesOfScene(int index) {
    const engine::Scene* scene = fixture_->Rt().Scenes().LoadedScene(index);
    ASSERT_NE(scene, nullptr);
    SCOPED_TRACE(scene->Name());
    for (SceneObject* root : scene->RootObjects())
      if (root != holder_) ExpectCleanCopy(*root);
  }

  template <class Pred>
  bool StepUntil(Pred pred, int maxFrames = 600) {
    for (int i = 0; i < maxFrames; ++i) {
      if (pred()) return true;
      fixture_->StepFrames(1);
    }
    return pred();
  }

  /// Copies source into the holder, expects a clean copy, and removes the copy again.
  void ExpectCleanCopy(const SceneObject& source) {
    SCOPED_TRACE(copycheck::PathOf(source));
    const copycheck::CopyResult result = copycheck::CopyAndCheck(fixture_->Rt(), source, holder_->Transform());
    EXPECT_TRUE(result.problems.empty()) << Lines(result.problems);
    if (result.copy != nullptr) fixture_->Rt().DestroyImmediate(*result.copy);
    components_ += result.components;
    references_ += result.declaredReferences;
  }

  std::unique_ptr<engine::testkit::EngineFixture> fixture_;
  SceneObject* holder_ = nullptr;
  int components_ = 0;
  int references_ = 0;
};

// Every template a builder makes, found through the component that copies it, and every item
// template of the catalogue. A builder that makes a new template adds it here.
TEST_F(TemplateCopyGl, EveryTemplateTheBuildersMakeCopiesWithoutReferencesIntoItsSource) {
  OpenMenu();
  OpenLevel();
  engine::Runtime& rt = fixture_->Rt();
  struct Template {
    const char* name;
    std::function<SceneObject*()> find;
  };
  const Template templates[] = {
      {"the stage bar's slot (StageBar.Setup)",
       [&]() -> SceneObject* {
         const auto* bar = rt.FindByType<Tessarin::Mobile::StageBar>();
         const auto* slot = bar != nullptr ? bar->settings._slot.Get() : nullptr;
         return slot != nullptr ? &slot->Object() : nullptr;
       }},
      {"the sculpt handle (WorldTextureDisplacement.Init)",
       [&]() -> SceneObject* {
         const auto* terrain = rt.FindByType<Tessarin::Miniva::TerrainObject>();
         return terrain != nullptr ? terrain->settings._markerObject.Get() : nullptr;
       }},
  };
  for (const Template& t : templates) {
    SCOPED_TRACE(t.name);
    SceneObject* source = t.find();
    ASSERT_NE(source, nullptr) << "the builders no longer make it: update this table";
    const int before = components_;
    ExpectCleanCopy(*source);
    EXPECT_GT(components_, before) << "the template has components to check";
  }
  EXPECT_GT(references_, 0);

  // The item catalogue's templates (ItemDescription.Instantiate copies them), every key.
  Tessarin::Miniva::ItemTemplates& items = Tessarin::Miniva::ItemTemplates::Of(rt);
  ASSERT_FALSE(items.Keys().empty());
  for (const std::string& key : items.Keys()) {
    SCOPED_TRACE(key);
    const auto made = items.Get(key);
    ASSERT_TRUE(made.Ok()) << made.Error();
    const SceneObject* root = made.Value()->root.Get();
    ASSERT_NE(root, nullptr);
    const int before = components_;
    ExpectCleanCopy(*root);
    EXPECT_GT(components_, before);
  }
}

// Stronger than the templates alone: every object tree of the manager, menu and level scenes,
// so that every component class the game builds goes through the check.
TEST_F(TemplateCopyGl, EveryObjectTreeOfTheGamesScenesCopiesWithoutReferencesIntoItsSource) {
  OpenMenu();
  ExpectCleanCopiesOfScene(1);
  OpenLevel();
  ExpectCleanCopiesOfScene(0);
  ExpectCleanCopiesOfScene(2);
  EXPECT_GT(components_, 50);
  EXPECT_GT(references_, 20);
}

}  // namespace

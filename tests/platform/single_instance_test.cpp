// One live copy of a component: the first to wake fills its slot and survives scene changes; a copy that
// wakes later goes at the end of the frame and leaves the slot to the first.
#include <gtest/gtest.h>

#include <string>

#include "platform/core/Engine.h"
#include "platform/core/SingleInstance.h"

using namespace tb;

namespace {

struct Only : Component {
    static inline Only* instance = nullptr;
    static inline int enables = 0;
    bool deactivateCopy = false;
    bool kept = false;
    void Awake() override { kept = WakeSingleInstance(instance, this, deactivateCopy); }
    void OnEnable() override { ++enables; }
    void OnDestroy() override { ReleaseSingleInstance(instance, this); }
};

}  // namespace

TEST(SingleInstance, FirstCopySurvivesScenesAndALaterCopyGoes) {
    for (bool deactivate : {false, true}) {
        SCOPED_TRACE(deactivate ? "copy deactivated" : "copy left active");
        Only::instance = nullptr;
        Engine e;
        e.RegisterScene("A", [](Engine& en) { en.CreateObject("First")->AddComponent<Only>(); });
        e.RegisterScene("B", [deactivate](Engine& en) {
            en.CreateObject("Copy")->AddComponent<Only>()->deactivateCopy = deactivate;
        });
        e.SwitchSceneNow("A");
        e.Frame(1.f / 60);
        Only* first = Only::instance;
        ASSERT_NE(first, nullptr);
        EXPECT_TRUE(first->kept);
        EXPECT_EQ(first->gameObject()->name, "First");

        Only::enables = 0;
        e.SwitchSceneNow("B");
        e.Frame(1.f / 60);
        EXPECT_EQ(Only::instance, first) << "a later copy leaves the slot alone";
        EXPECT_NE(e.Find("First"), nullptr) << "the first copy survives the scene change";
        EXPECT_EQ(e.Find("Copy"), nullptr) << "the later copy is gone after its first frame";
        // A copy left active is enabled once before it goes; a deactivated one never is.
        EXPECT_EQ(Only::enables, deactivate ? 0 : 1);

        // Destroying the live copy empties the slot; the next copy to wake fills it again.
        e.Destroy(e.Find("First"));
        e.Frame(1.f / 60);
        EXPECT_EQ(Only::instance, nullptr);
        e.SwitchSceneNow("B");
        e.Frame(1.f / 60);
        ASSERT_NE(Only::instance, nullptr);
        EXPECT_EQ(Only::instance->gameObject()->name, "Copy");
        EXPECT_NE(e.Find("Copy"), nullptr);
        e.Destroy(e.Find("Copy"));
        e.Frame(1.f / 60);
        EXPECT_EQ(Only::instance, nullptr);
    }
}

// The renderer's lists: an element, mesh, camera or trail is listed exactly while it is active and enabled on an
// object not marked for destruction, whatever changed it (enabling, activation, re-parenting, destruction,
// attaching in the middle of a frame), and every list stays in the order a search of the scene finds things in.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/render/DrawLists.h"
#include "platform/render/Render.h"
#include "platform/render/Ui.h"

using namespace tb;

namespace {

template <class T>
std::vector<T*> Listed(const DrawList<T>& list) {
    std::vector<T*> out;
    for (auto& e : list.entries()) out.push_back(e.item);
    return out;
}

// What a search of the scene's active objects finds enabled, in the order it finds it: what was drawn before
// the renderer kept lists.
template <class T>
std::vector<T*> Searched(const Engine& e) {
    std::vector<T*> out;
    for (T* c : e.FindObjectsOfType<T>())
        if (c->enabled()) out.push_back(c);
    return out;
}

void ExpectListsAgreeWithTheScene(const Engine& e, const std::string& step) {
    EXPECT_EQ(Listed(DrawLists::elements()), Searched<UiElement>(e)) << step;
    EXPECT_EQ(Listed(DrawLists::renderers()), Searched<Renderer>(e)) << step;
    EXPECT_EQ(Listed(DrawLists::cameras()), Searched<Camera>(e)) << step;
    EXPECT_EQ(Listed(DrawLists::trails()), Searched<TrailRenderer>(e)) << step;
}

// A canvas with a panel holding a label, a mesh with a trail and a camera; and a hidden root.
struct Stage {
    Engine engine;
    GameObject* canvas = engine.CreateObject("Canvas");
    GameObject* panel = engine.CreateObject("Panel", canvas);
    GameObject* labelObject = engine.CreateObject("Label", panel);
    Text* label = labelObject->AddComponent<Text>();
    GameObject* ball = engine.CreateObject("Ball");
    Renderer* mesh = ball->AddComponent<Renderer>();
    TrailRenderer* trail = ball->AddComponent<TrailRenderer>();
    GameObject* eye = engine.CreateObject("Eye");
    Camera* camera = eye->AddComponent<Camera>();
    GameObject* hidden = engine.CreateObject("Hidden");
    Stage() {
        hidden->SetActive(false);
        engine.WakePending();
    }
    void Frame() { engine.Frame(1.f / 60); }
};

struct Change {
    const char* what;
    // Makes the change and returns the element it is about.
    std::function<UiElement*(Stage&)> apply;
    bool drawnAtOnce;      // in this frame's drawing
    bool drawnAfterFrame;  // once the frame (and its deferred destruction) is over
};

void PrintTo(const Change& c, std::ostream* os) { *os << c.what; }

class ElementAfterChange : public ::testing::TestWithParam<Change> {};

TEST_P(ElementAfterChange, IsListedExactlyWhileActiveAndEnabled) {
    const Change& c = GetParam();
    Stage s;
    s.Frame();
    ExpectListsAgreeWithTheScene(s.engine, "before");
    ASSERT_TRUE(DrawLists::elements().Contains(s.label));
    UiElement* el = c.apply(s);
    EXPECT_EQ(DrawLists::elements().Contains(el), c.drawnAtOnce) << c.what;
    ExpectListsAgreeWithTheScene(s.engine, std::string(c.what) + ", at once");
    s.Frame();
    // Only compared: a destroyed element is freed by now.
    EXPECT_EQ(DrawLists::elements().Contains(el), c.drawnAfterFrame) << c.what;
    ExpectListsAgreeWithTheScene(s.engine, std::string(c.what) + ", after the frame");
}

const Change kChanges[] = {
    {"disabled",
     [](Stage& s) {
         s.label->SetEnabled(false);
         return s.label;
     },
     false, false},
    {"disabled, enabled again",
     [](Stage& s) {
         s.label->SetEnabled(false);
         s.label->SetEnabled(true);
         return s.label;
     },
     true, true},
    {"its object deactivated",
     [](Stage& s) {
         s.labelObject->SetActive(false);
         return s.label;
     },
     false, false},
    {"a parent deactivated",
     [](Stage& s) {
         s.canvas->SetActive(false);
         return s.label;
     },
     false, false},
    {"a parent deactivated, activated again",
     [](Stage& s) {
         s.panel->SetActive(false);
         s.panel->SetActive(true);
         return s.label;
     },
     true, true},
    // Moving under another parent calls no OnDisable or OnEnable; the element still stops and starts being drawn.
    {"moved under an inactive parent",
     [](Stage& s) {
         s.labelObject->SetParent(s.hidden);
         return s.label;
     },
     false, false},
    {"moved under an inactive parent, then back",
     [](Stage& s) {
         s.labelObject->SetParent(s.hidden);
         s.labelObject->SetParent(s.panel);
         return s.label;
     },
     true, true},
    {"moved under an inactive parent that is then activated",
     [](Stage& s) {
         s.labelObject->SetParent(s.hidden);
         s.hidden->SetActive(true);
         return s.label;
     },
     true, true},
    {"disabled under an inactive parent, then moved back",
     [](Stage& s) {
         s.labelObject->SetParent(s.hidden);
         s.label->SetEnabled(false);
         s.labelObject->SetParent(s.panel);
         return s.label;
     },
     false, false},
    {"its object destroyed",
     [](Stage& s) {
         s.engine.Destroy(s.labelObject);
         return s.label;
     },
     false, false},
    {"a parent destroyed",
     [](Stage& s) {
         s.engine.Destroy(s.canvas);
         return s.label;
     },
     false, false},
    // A component destroyed on its own is drawn until the end of the frame frees it, as the search found it.
    {"the component destroyed",
     [](Stage& s) {
         s.engine.Destroy(s.label);
         return s.label;
     },
     true, false},
    // Drawn in the frame it is made in, before it wakes.
    {"added to an active object",
     [](Stage& s) -> UiElement* { return s.engine.CreateObject("New", s.panel)->AddComponent<Button>(); }, true, true},
    {"added under an inactive parent",
     [](Stage& s) -> UiElement* { return s.engine.CreateObject("New", s.hidden)->AddComponent<Image>(); }, false,
     false},
    {"added and disabled before it woke",
     [](Stage& s) -> UiElement* {
         auto* im = s.engine.CreateObject("New", s.panel)->AddComponent<Image>();
         im->SetEnabled(false);
         return im;
     },
     false, false},
    {"added under an inactive parent, moved under an active one",
     [](Stage& s) -> UiElement* {
         GameObject* go = s.engine.CreateObject("New", s.hidden);
         auto* sl = go->AddComponent<Slider>();
         go->SetParent(s.panel);
         return sl;
     },
     true, true},
};

INSTANTIATE_TEST_SUITE_P(DrawLists, ElementAfterChange, ::testing::ValuesIn(kChanges));

TEST(DrawLists, KeepTheScenesOrderWhateverOrderThingsJoinIn) {
    Engine engine;
    GameObject* a = engine.CreateObject("A");
    GameObject* b = engine.CreateObject("B");
    GameObject* c = engine.CreateObject("C");
    b->SetActive(false);
    auto* c1 = c->AddComponent<Image>();
    auto* b1 = b->AddComponent<Text>();
    auto* a1 = a->AddComponent<Button>();
    auto* b2 = b->AddComponent<Image>();
    EXPECT_EQ(Listed(DrawLists::elements()), (std::vector<UiElement*>{a1, c1}));
    b->SetActive(true);  // B's two join between A and C, in their own order
    EXPECT_EQ(Listed(DrawLists::elements()), (std::vector<UiElement*>{a1, b1, b2, c1}));
    a1->SetEnabled(false);
    b1->SetEnabled(false);
    b1->SetEnabled(true);
    a1->SetEnabled(true);
    EXPECT_EQ(Listed(DrawLists::elements()), (std::vector<UiElement*>{a1, b1, b2, c1}));
    c->SetParent(a);  // the parent does not decide the order, the creation does
    EXPECT_EQ(Listed(DrawLists::elements()), (std::vector<UiElement*>{a1, b1, b2, c1}));
    EXPECT_EQ(Listed(DrawLists::elements()), Searched<UiElement>(engine));
    for (int i = 0; i < 3; ++i) engine.Frame(1.f / 60);
    EXPECT_EQ(Listed(DrawLists::elements()), (std::vector<UiElement*>{a1, b1, b2, c1}));
}

TEST(DrawLists, AreEmptyOnceTheEngineIsGone) {
    {
        Stage s;
        s.Frame();
        EXPECT_EQ(DrawLists::elements().size(), 1u);
        EXPECT_EQ(DrawLists::trails().size(), 1u);
    }
    EXPECT_EQ(DrawLists::elements().size(), 0u);
    EXPECT_EQ(DrawLists::renderers().size(), 0u);
    EXPECT_EQ(DrawLists::cameras().size(), 0u);
    EXPECT_EQ(DrawLists::trails().size(), 0u);
}

// What the renderer keeps about a trail (its path) is keyed by the trail's stay in the list: the same stay
// frame after frame, a new one after the trail was not drawn for a while.
TEST(DrawLists, ATrailThatComesBackIsANewStay) {
    Stage s;
    ASSERT_EQ(DrawLists::trails().size(), 1u);
    const uint64_t first = DrawLists::trails().entries()[0].id;
    for (int i = 0; i < 5; ++i) s.Frame();
    ASSERT_EQ(DrawLists::trails().size(), 1u);
    EXPECT_EQ(DrawLists::trails().entries()[0].id, first);
    s.ball->SetActive(false);
    EXPECT_EQ(DrawLists::trails().size(), 0u);
    s.ball->SetActive(true);
    ASSERT_EQ(DrawLists::trails().size(), 1u);
    EXPECT_NE(DrawLists::trails().entries()[0].id, first);
}

TEST(DrawLists, MainCameraIsTheFirstListedCameraTaggedMain) {
    Stage s;
    s.eye->tag = "MainCamera";
    GameObject* second = s.engine.CreateObject("SecondEye");
    second->tag = "MainCamera";
    auto* other = second->AddComponent<Camera>();
    s.Frame();
    EXPECT_EQ(Camera::main(), s.camera);
    s.camera->SetEnabled(false);
    EXPECT_EQ(Camera::main(), other);
    s.eye->SetParent(s.hidden);
    s.camera->SetEnabled(true);
    EXPECT_EQ(Camera::main(), other) << "under an inactive parent";
    s.eye->SetParent(nullptr);
    EXPECT_EQ(Camera::main(), s.camera);
    s.engine.Destroy(s.eye);
    EXPECT_EQ(Camera::main(), other) << "its object marked for destruction";
    s.engine.Destroy(second);
    EXPECT_EQ(Camera::main(), nullptr);
}

}  // namespace

// The object tree's kept answers: world placement, activation and the wake pass follow every change made
// through the local setters, SetActive and SetParent, and agree with walking the tree on every question.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/physics/Physics.h"

using namespace tb;

namespace {

// The world position composed level by level from the local values, as the tree did before it kept answers.
Vector3 WalkPoint(const GameObject* g, Vector3 p) {
    // Takes p from g's own space to the world: each level scales, then turns, then shifts, and the
    // result is a point in the parent's space. With scale 2, no turn and position (1, 0, 0), the
    // point (3, 0, 0) becomes (7, 0, 0). A null g returns p unchanged.
    for (; g; g = g->parent())
        p = g->transform.localPosition() + g->transform.localRotation() * (g->transform.localScale() * p);
    return p;
}
// Starts at the parent, because a local position is already expressed in the parent's space; the
// object's own rotation and scale do not move its origin.
Vector3 WalkPosition(const GameObject* g) {
    return g->parent() ? WalkPoint(g->parent(), g->transform.localPosition()) : g->transform.localPosition();
}
// Parents multiply from the left. ExpectWalked compares the result bit for bit, so regrouping the
// products here could fail the tests through rounding alone.
Quaternion WalkRotation(const GameObject* g) {
    return g->parent() ? WalkRotation(g->parent()) * g->transform.localRotation() : g->transform.localRotation();
}

// Stricter than ==, which takes 0 and -0 as equal. It suits only types without padding, whose
// bytes would be compared too.
template <class T>
bool Bits(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// Three nested objects with turns on two levels and a scale at the top, so that a mistake in the
// order of composition shows. The engine is declared first because the initialisers of the objects
// below use it, each one also needing the parent before it.
struct Chain : ::testing::Test {
    Engine engine;
    GameObject* root = engine.CreateObject("Root");
    GameObject* mid = engine.CreateObject("Mid", root);
    GameObject* leaf = engine.CreateObject("Leaf", mid);
    void SetUp() override {
        root->transform.SetLocalPosition(Vector3(1, 2, 3));
        root->transform.SetLocalRotation(EulerDegrees(Vector3(0, 37, 0)));
        root->transform.SetLocalScale(Vector3(2));
        mid->transform.SetLocalPosition(Vector3(0.3f, -1, 4));
        mid->transform.SetLocalRotation(EulerDegrees(Vector3(12, 0, 80)));
        leaf->transform.SetLocalPosition(Vector3(0, -0.7f, 0.1f));
    }
    // Asks all three levels, since a write high in the chain must reach everything below it.
    // Positions may differ by rounding, as they can be composed in another grouping than the
    // walk's; rotations must match exactly.
    void ExpectWalked() {
        for (GameObject* g : {root, mid, leaf}) {
            EXPECT_LT(glm::length(g->transform.position() - WalkPosition(g)), 1e-5f) << g->name;
            EXPECT_TRUE(Bits(g->transform.rotation(), WalkRotation(g))) << g->name;
        }
    }
};

// Counts the engine's calls, so the tests can tell "not yet", "once" and "once a frame" apart.
class Counter : public Component {
public:
    int awake = 0, start = 0, update = 0;
    void Awake() override { awake++; }
    void Start() override { start++; }
    void Update() override { update++; }
};

}  // namespace

TEST_F(Chain, WorldPlacementFollowsWritesAnywhereUpTheChain) {
    ExpectWalked();
    const auto v0 = leaf->transform.version();
    EXPECT_EQ(leaf->transform.version(), v0) << "asking again changes nothing";

    // Each kind of write, at each level.
    struct Write {
        const char* what;
        std::function<void()> apply;
    };
    // The writes build on one another and are not undone. Each lambda reads the current local
    // values when it is applied, not when the table is built: the root's x goes from 1 to 1.25 in
    // the first step. The root scale of 1.5 set here is still in force after the loop.
    const std::vector<Write> writes = {
        {"root position",
         [&] { root->transform.SetLocalPosition(root->transform.localPosition() + Vector3(0.25f, 0, 0)); }},
        {"root rotation", [&] { root->transform.SetLocalRotation(EulerDegrees(Vector3(5, 40, 0))); }},
        {"root scale", [&] { root->transform.SetLocalScale(Vector3(1.5f)); }},
        {"mid position", [&] { mid->transform.SetLocalPosition(mid->transform.localPosition() - Vector3(0, 0, 1)); }},
        {"mid rotation",
         [&] { mid->transform.SetLocalRotation(mid->transform.localRotation() * EulerDegrees(Vector3(0, 0, 3))); }},
        {"leaf position", [&] { leaf->transform.SetLocalPosition(Vector3(0, -0.9f, 0)); }},
        {"leaf set world position", [&] { leaf->transform.SetPosition(Vector3(4, 1, -2)); }},
        {"mid set world rotation", [&] { mid->transform.SetRotation(EulerDegrees(Vector3(0, 90, 0))); }},
        {"sign of a zero", [&] { leaf->transform.SetLocalPosition(Vector3(-0.f, -0.9f, 0)); }},
    };
    // The version is always read from the leaf, even when the root or the middle is written,
    // because a change above must show in the version of what hangs below. Only a difference is
    // required, not a particular step.
    auto last = leaf->transform.version();
    for (const auto& w : writes) {
        w.apply();
        EXPECT_NE(leaf->transform.version(), last) << w.what;
        last = leaf->transform.version();
        ExpectWalked();
    }
    // Writing the values it already has keeps the kept placement.
    leaf->transform.SetLocalPosition(Vector3(leaf->transform.localPosition()));
    root->transform.SetLocalRotation(Quaternion(root->transform.localRotation()));
    EXPECT_EQ(leaf->transform.version(), last);
    EXPECT_LT(glm::length(leaf->transform.TransformPoint(Vector3(1, 2, 3)) - WalkPoint(leaf, Vector3(1, 2, 3))), 1e-5f);
    // Only the root is scaled, and its last scale in the table was 1.5; the other two levels
    // contribute 1.
    EXPECT_NEAR(glm::length(leaf->transform.lossyScale() - Vector3(1.5f)), 0, 1e-6);
}

// A stretched parent over a turned child shears what lies below: points still land where the chain puts them.
TEST_F(Chain, PointsUnderAStretchedParentFollowTheWholeChain) {
    root->transform.SetLocalScale(Vector3(2, 1, 0.5f));
    ExpectWalked();
    const Vector3 p(0.4f, -1.2f, 2.5f);
    EXPECT_LT(glm::length(leaf->transform.TransformPoint(p) - WalkPoint(leaf, p)), 1e-5f);
    // The round trip has to undo the root's stretch as well as the middle's own turn. Its
    // tolerance is wider because two conversions add up their rounding.
    EXPECT_LT(glm::length(mid->transform.InverseTransformPoint(mid->transform.TransformPoint(p)) - p), 1e-4f);
}

// Covers both values of SetParent's second argument. With true the world position has to survive
// the move, so the local values must be worked out anew; with false only agreement with the walk
// is asked.
TEST_F(Chain, ReparentingMovesTheKeptPlacementWithTheNewParent) {
    GameObject* other = engine.CreateObject("Other");
    other->transform.SetLocalPosition(Vector3(-5, 0, 0));
    const Vector3 before = leaf->transform.position();
    leaf->SetParent(other, true);
    EXPECT_NEAR(glm::length(leaf->transform.position() - before), 0, 1e-4) << "the world position stays";
    ExpectWalked();
    leaf->SetParent(root, false);
    ExpectWalked();
    root->transform.SetLocalPosition(Vector3(9, 9, 9));  // the new parent's moves reach it
    ExpectWalked();
    other->transform.SetLocalPosition(Vector3(0, 0, 0));  // the old one's no longer do
    ExpectWalked();
    // The kept matrix follows too.
    EXPECT_NEAR(glm::length(Vector3(leaf->transform.LocalToWorld()[3]) - WalkPosition(leaf)), 0, 1e-4);
    root->transform.SetLocalPosition(Vector3(-3, 0, 1));
    EXPECT_NEAR(glm::length(Vector3(leaf->transform.LocalToWorld()[3]) - WalkPosition(leaf)), 0, 1e-4);
}

TEST(Activation, KeptFlagsFollowSetActiveAndReparenting) {
    Engine engine;
    GameObject* a = engine.CreateObject("A");
    GameObject* b = engine.CreateObject("B", a);
    GameObject* c = engine.CreateObject("C", b);
    GameObject* lone = engine.CreateObject("Lone");
    // The reference answer: an object is active only if its own flag and those of all its parents
    // are set, so one cleared flag settles it.
    auto walk = [](const GameObject* g) {
        for (; g; g = g->parent())
            if (!g->activeSelf()) return false;
        return true;
    };
    // Checks every object after every step, because a change must reach all descendants and leave
    // unrelated objects alone.
    auto expectWalked = [&](const char* step) {
        for (GameObject* g : {a, b, c, lone}) EXPECT_EQ(g->activeInHierarchy(), walk(g)) << step << ": " << g->name;
    };
    // A table of changes; after each, every flag is what walking the parents says.
    const std::vector<std::pair<const char*, std::function<void()>>> steps = {
        {"middle off", [&] { b->SetActive(false); }},
        {"leaf off under an inactive parent", [&] { c->SetActive(false); }},
        {"middle on, leaf stays off", [&] { b->SetActive(true); }},
        {"leaf on", [&] { c->SetActive(true); }},
        {"root off", [&] { a->SetActive(false); }},
        {"leaf moved out from under the inactive root", [&] { c->SetParent(lone); }},
        {"lone off", [&] { lone->SetActive(false); }},
        {"middle moved under the inactive lone", [&] { b->SetParent(lone); }},
        {"root on", [&] { a->SetActive(true); }},
        {"lone on", [&] { lone->SetActive(true); }},
        {"leaf to the root", [&] { c->SetParent(nullptr); }},
    };
    expectWalked("start");
    // The order matters, as each step starts from the tree the last one left. Turning the root on
    // changes neither the middle nor the leaf, since both hang under the inactive lone by then;
    // turning lone on activates the two together.
    for (auto& [what, step] : steps) {
        step();
        expectWalked(what);
    }
}

TEST(Activation, ComponentWaitingUnderAnInactiveParentWakesWhenMovedUnderAnActiveOne) {
    Engine engine;
    GameObject* hidden = engine.CreateObject("Hidden");
    hidden->SetActive(false);
    GameObject* shown = engine.CreateObject("Shown");
    GameObject* child = engine.CreateObject("Child", hidden);
    auto* c = child->AddComponent<Counter>();
    // Several frames pass, so the component must stay in waiting and not be dropped after a first
    // failed try.
    for (int i = 0; i < 3; ++i) engine.Frame(1.f / 60);
    EXPECT_EQ(c->awake, 0) << "waits while its parent is inactive";
    child->SetParent(shown);  // no enable call comes with a move; the next frame wakes it
    engine.Frame(1.f / 60);
    EXPECT_EQ(c->awake, 1);
    EXPECT_EQ(c->start, 1);
    EXPECT_EQ(c->update, 1);
    for (int i = 0; i < 3; ++i) engine.Frame(1.f / 60);
    EXPECT_EQ(c->awake, 1);
    EXPECT_EQ(c->start, 1) << "started once";
    // One update in the frame that woke it and three from the loop.
    EXPECT_EQ(c->update, 4);
}

TEST(Activation, DisabledComponentStartsInTheFrameAfterItIsEnabled) {
    Engine engine;
    GameObject* go = engine.CreateObject("Go");
    auto* c = go->AddComponent<Counter>();
    // Disabled before its first frame, so waking is tested apart from starting: Awake asks for an
    // active object, Start also for an enabled component.
    c->SetEnabled(false);
    for (int i = 0; i < 3; ++i) engine.Frame(1.f / 60);
    EXPECT_EQ(c->awake, 1) << "a disabled component still wakes";
    EXPECT_EQ(c->start, 0);
    c->SetEnabled(true);
    // One frame is enough for both: Start runs, and the first Update follows in the same frame.
    engine.Frame(1.f / 60);
    EXPECT_EQ(c->start, 1);
    EXPECT_EQ(c->update, 1);
    // A component woken by SetActive in the middle of a frame starts at the next one.
    GameObject* off = engine.CreateObject("Off");
    off->SetActive(false);
    auto* late = off->AddComponent<Counter>();
    engine.Frame(1.f / 60);
    off->SetActive(true);
    // Awake has already run when SetActive returns, while Start waits for the next frame.
    EXPECT_EQ(late->awake, 1);
    EXPECT_EQ(late->start, 0);
    engine.Frame(1.f / 60);
    EXPECT_EQ(late->start, 1);
}

TEST(PhysicsSync, ColliderMovedByAParentsFieldsIsWhereARayFindsIt) {
    Engine engine;
    // Declared after the engine it is built on, so it is also destroyed before it.
    PhysicsWorld physics{engine};
    GameObject* holder = engine.CreateObject("Holder");
    GameObject* box = engine.CreateObject("Box", holder);
    box->AddComponent<BoxCollider>()->size = Vector3(1);
    engine.Frame(1.f / 60);
    // Drops a ray from height 5 straight down at the given x. Its length of 20 carries it well
    // past the box at height 0, so a miss means that the box is not at that x.
    auto hitX = [&](float x) {
        RaycastHit hit;
        return Physics::Raycast(Ray{Vector3(x, 5, 0), Vector3(0, -1, 0)}, hit, 20.f);
    };
    EXPECT_TRUE(hitX(0));
    EXPECT_FALSE(hitX(3));
    // Only the parent moves; the collider's own transform is untouched.
    holder->transform.SetLocalPosition(
        Vector3(3, holder->transform.localPosition().y, holder->transform.localPosition().z));
    // The ray is asked only after a frame has run; the test promises nothing about a query made
    // straight after the move.
    engine.Frame(1.f / 60);
    EXPECT_FALSE(hitX(0));
    EXPECT_TRUE(hitX(3));
    holder->transform.SetLocalRotation(EulerDegrees(Vector3(0, 0, 45)));  // turned in place: still there
    holder->transform.SetLocalScale(Vector3(1));
    engine.Frame(1.f / 60);
    // The box sits at the holder's origin, so the turn leaves its centre at x = 3. Its corners now
    // reach about 0.71 to each side, from 2.29 to 3.71, which still leaves x = 0 clear.
    EXPECT_TRUE(hitX(3));
    EXPECT_FALSE(hitX(0));
}

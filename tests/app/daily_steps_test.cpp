// The daily challenge steps 1/60 s at a time whatever the display does: a run played through frames of
// uneven length (a 144 Hz screen, a slow phone, hitches) takes as many steps as its time holds, and its
// record verifies to the score the play saw.
#include <gtest/gtest.h>

#include <cmath>

#include "app/HostHarness.h"
#include "app/runner/Verify.h"
#include "match/daily/DailyRun.h"
#include "platform/render/Render.h"
#include "platform/render/Ui.h"
#include "platform/render/UiInput.h"
#include "platform/store/Store.h"

namespace tb::test {
namespace {

TEST(DailySteps, UnevenFramesPlayTheSameStepsAndTheRecordVerifies) {
    struct Case {
        const char* name;
        std::vector<float> frames;  // frame lengths in seconds, repeated
    };
    const Case cases[] = {
        {"144 Hz", {1.f / 144}},
        {"30 Hz with hitches", {1.f / 30, 1.f / 30, 0.11f, 1.f / 30}},
        {"uneven", {0.007f, 0.023f, 0.016f, 0.041f}},
    };
    for (const Case& c : cases) {
        DailyRecord rec;
        long long score = -1;
        {
            HostRun run;
            GameOptions o;
            o.scene = "Daily";
            o.inMemoryStore = true;
            o.dailyDate = "2027-01-02";
            std::string error;
            ASSERT_TRUE(run.host.Start(o, error)) << error;
            double time = 0;
            size_t i = 0;
            auto frame = [&] {
                const float dt = c.frames[i++ % c.frames.size()];
                run.host.Frame(dt);
                time += dt;
            };
            // Tap START, then a kick every 8 s, as a finger on the screen: down, up the screen, release.
            auto tap = [&](Vector2 p) {
                UiInput::PointerDown(p);
                frame();
                UiInput::PointerUp(p);
                frame();
            };
            while (time < 0.8) frame();
            tap(Vector2(270, 400));  // START; the pointer's origin is bottom-left
            const float ends[] = {205, 340, 150, 390, 250, 300, 180, 360, 220, 320};
            for (int k = 0; k < 18 && !(DailyRun::share && DailyRun::share->finished()); ++k) {
                const double at = time + 8;
                const float x = ends[k % 10];
                UiInput::PointerDown(Vector2(270, 260));
                frame();
                for (int m = 1; m <= 4; ++m) {
                    UiInput::PointerMove(Vector2(270 + (x - 270) * m / 4, 260 + 295.f * m / 4));
                    frame();
                }
                UiInput::PointerUp(Vector2(x, 555));
                while (time < at) frame();
            }
            ASSERT_TRUE(DailyRun::share && DailyRun::share->finished())
                << c.name << ": " << (DailyRun::share ? DailyRun::share->kicksJudged() : -1)
                << " kicks judged, started " << (DailyRun::share && DailyRun::share->started());
            score = DailyRun::share->score();
            rec = DailyRun::lastCompleted();
            // Every step the time held, and no more.
            EXPECT_LE(std::abs(static_cast<double>(DailyRun::clock) - time * 60), 1.0) << c.name;
            EXPECT_EQ(rec.score, score);
            EXPECT_GE(rec.events.size(), 10u * 6);
        }
        // Played again by the verifier, as the service does, once the game is gone.
        const VerifyOutcome v = VerifyRecordText(rec.ToJson());
        EXPECT_TRUE(v.accepted) << c.name << ": " << v.line;
        EXPECT_EQ(v.score, score) << c.name;
        PlayerPrefs::Store().OpenInMemory();
    }
}

}  // namespace
}  // namespace tb::test

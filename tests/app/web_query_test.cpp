// The browser build's address options: what a page's query string turns into.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/runner/WebQuery.h"

TEST(WebQuery, ReadsEveryOption) {
    tb::WebQuery q = tb::ParseWebQuery("?trace=1&seed=42&scene=KickScene&size=540x960&data=browser-test_1");
    EXPECT_TRUE(q.trace);
    EXPECT_EQ(q.seed, 42u);
    EXPECT_EQ(q.scene, "KickScene");
    EXPECT_EQ(q.width, 540);
    EXPECT_EQ(q.height, 960);
    EXPECT_EQ(q.dataName, "browser-test_1");
    EXPECT_EQ(q.duel, "");
    EXPECT_TRUE(q.warnings.empty());
}

TEST(WebQuery, TakesADuelCodeOfTheLinkOrTheShortOne) {
    struct Case {
        const char* query;
        const char* duel;
    };
    const Case cases[] = {
        // The service's link: 128 random bits in 22 base64url characters.
        {"?duel=Qx7_-k2mZp0aB9cD4eF5gH", "Qx7_-k2mZp0aB9cD4eF5gH"},
        {"?trace=1&duel=Qx7_-k2mZp0aB9cD4eF5gH&seed=3", "Qx7_-k2mZp0aB9cD4eF5gH"},
        // A longer code (a later service's) up to 64 characters.
        {"?duel=AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA",
         "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"},
        // The short code as typed, in either case.
        {"?duel=K7MX2P", "K7MX2P"},
        {"?duel=k7mx2p", "K7MX2P"},
    };
    for (const Case& c : cases) {
        tb::WebQuery q = tb::ParseWebQuery(c.query);
        EXPECT_EQ(q.duel, c.duel) << c.query;
        EXPECT_TRUE(q.warnings.empty()) << c.query << ": " << (q.warnings.empty() ? "" : q.warnings[0]);
    }
}

TEST(WebQuery, DefaultsWithoutAQuery) {
    for (const char* text : {"", "?", "?&&", "#trace=1", "?other=x&utm_source=y"}) {
        tb::WebQuery q = tb::ParseWebQuery(text);
        EXPECT_FALSE(q.trace) << text;
        EXPECT_EQ(q.seed, 1u) << text;
        EXPECT_EQ(q.scene, "") << text;
        EXPECT_EQ(q.width, 0) << text;
        EXPECT_EQ(q.dataName, "topbins") << text;
        EXPECT_EQ(q.duel, "") << text;
        EXPECT_TRUE(q.warnings.empty()) << text;
    }
}

TEST(WebQuery, WrongValuesAreNamedAndIgnored) {
    struct Case {
        const char* query;
        const char* key;
    };
    const Case cases[] = {
        {"?data=../../etc", "data"},
        {"?data=a%2Fb", "data"},
        {"?data=", "data"},
        {"?data=%00x", "data"},
        {"?size=0x960", "size"},
        {"?size=540", "size"},
        {"?size=540x960x2", "size"},
        {"?size=-5x10", "size"},
        {"?seed=-1", "seed"},
        {"?seed=99999999999999999999", "seed"},
        {"?scene=Kick%20Scene", "scene"},
        {"?scene=", "scene"},
        {"?trace=yes", "trace"},
        {"?duel=", "duel"},
        {"?duel=abc", "duel"},
        // Short codes with letters their alphabet leaves out (0, O, 1, I), or a character too many.
        {"?duel=K7MX0P", "duel"},
        {"?duel=K7MXOP", "duel"},
        {"?duel=K7MX1P", "duel"},
        {"?duel=K7MXIP", "duel"},
        {"?duel=K7MX2PQ", "duel"},
        // Nothing that could change the service's address it is put into.
        {"?duel=Qx7_-k2mZp0aB9cD4eF5gH%2F..%2Fjoin", "duel"},
        {"?duel=Qx7_-k2mZp0aB9cD4eF5gH%3Frole%3Da", "duel"},
        {"?duel=Qx7_-k2mZp0aB9cD4eF5g+", "duel"},
        {"?duel=AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA", "duel"},
    };
    for (const Case& c : cases) {
        tb::WebQuery q = tb::ParseWebQuery(c.query);
        ASSERT_EQ(q.warnings.size(), 1u) << c.query;
        EXPECT_EQ(q.warnings[0].rfind(c.key, 0), 0u) << c.query << ": " << q.warnings[0];
        EXPECT_EQ(q.dataName, "topbins") << c.query;
        EXPECT_EQ(q.width, 0) << c.query;
        EXPECT_EQ(q.seed, 1u) << c.query;
        EXPECT_EQ(q.scene, "") << c.query;
        EXPECT_EQ(q.duel, "") << c.query;
    }
}

TEST(WebQuery, DecodesEscapesAndStopsAtTheFragment) {
    // %65 is "e" and %4D is "M", so keys are decoded as well as values; the seed after "#" is left
    // at 1.
    tb::WebQuery q = tb::ParseWebQuery("?sc%65ne=Main%4Denu&trace=1#seed=7");
    EXPECT_EQ(q.scene, "MainMenu");
    EXPECT_TRUE(q.trace);
    EXPECT_EQ(q.seed, 1u);
    // The last of a repeated key wins, as on a command line.
    EXPECT_EQ(tb::ParseWebQuery("seed=3&seed=9").seed, 9u);
}

TEST(WebQuery, DefaultSettingsPointAtThePageOrigin) {
    auto j = nlohmann::json::parse(tb::WebDefaultSettings("http://127.0.0.1:8080"));
    EXPECT_EQ(j.at("publisher_url"), "http://127.0.0.1:8080/");
    EXPECT_EQ(j.at("geolocation_url"), "http://127.0.0.1:8080/");
    // Quotes in an origin stay inside the string.
    j = nlohmann::json::parse(tb::WebDefaultSettings("http://a\"b"));
    EXPECT_EQ(j.at("publisher_url"), "http://a\"b/");
    EXPECT_TRUE(nlohmann::json::parse(tb::WebDefaultSettings("")).empty());
}

#pragma once
// Real things for the monetization tests: the publisher's service started on a free port with a temporary
// SQLite file and the sample catalog, a small HTTP stub (the geolocation service, or odd answers), and a
// match scene with the ad controller in it.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/Settings.h"
#include "match/MatchHarness.h"
#include "monetization/AdController.h"
#include "monetization/Setup.h"
#include "platform/net/Http.h"
#include "platform/net/Notifications.h"
#include "platform/net/UrlOpener.h"
#include "platform/render/Ui.h"

// POSIX leaves this declaration to the program. The spawned tools and the service get the test
// process's environment through it.
extern char** environ;

namespace tb::test {

// A port nothing listens on now (the kernel's choice of a free one).
inline int FreePort() {
    // Port 0 in the zeroed address makes bind pick a free port, and getsockname reads the choice
    // back. The socket is closed before returning, so the caller can bind the number itself;
    // nothing reserves it in between.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    close(fd);
    return ntohs(a.sin_port);
}

// One plain HTTP/1.1 exchange on loopback: the status code, or 0 when nothing answers.
inline int HttpStatus(int port, const std::string& path) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int status = 0;
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
        std::string req = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
        // MSG_NOSIGNAL turns a peer that has already hung up into a failed send; without it
        // SIGPIPE would end the test process.
        if (send(fd, req.data(), req.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(req.size())) {
            char buf[64] = {};
            ssize_t n = recv(fd, buf, sizeof buf - 1, 0);
            // "HTTP/1.1 " is 9 characters, so the code starts at offset 9: "HTTP/1.1 200 OK" gives
            // 200, as atoi stops at the blank. More than 12 bytes means all three digits are
            // there, and the zeroed last byte of the buffer ends the text.
            if (n > 12 && std::string(buf, 9) == "HTTP/1.1 ") status = std::atoi(buf + 9);
        }
    }
    close(fd);
    return status;
}

// The service is found relative to the game's own binary, whose path the build passes in as
// TOPBINS_BINARY, so both must come from the same build tree.
inline std::string PublisherBinary() {
    return (std::filesystem::path(TOPBINS_BINARY).parent_path() / "src/publisher/topbins-publisher").string();
}

// Runs a program to its end and returns its exit code, or -1 when it could not be started or a
// signal ended it. args[0] must be a path, because posix_spawn does not search PATH.
inline int RunTool(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    // The pointers borrow the strings in args, which outlive the child's start; the list has to
    // end with a null pointer.
    for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // Descriptor 1 is standard output. Standard error stays connected, so a failing tool's message
    // still shows in the test log.
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The publisher's service with the sample catalog; `commands` change the catalog before it starts.
class Publisher {
public:
    explicit Publisher(const std::vector<std::vector<std::string>>& commands = {}) {
        dir_ = std::filesystem::path(::testing::TempDir()) /
               ("topbins-pub-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++));
        std::filesystem::create_directories(dir_);
        std::string db = "sqlite:" + (dir_ / "publisher.db").string();
        std::string assets = std::string(TOPBINS_ASSETS_DIR) + "/publisher";
        EXPECT_EQ(RunTool({PublisherBinary(), "import", assets + "/catalog.json", "--db", db}), 0);
        for (auto c : commands) {
            c.insert(c.begin(), PublisherBinary());
            c.push_back("--db");
            c.push_back(db);
            EXPECT_EQ(RunTool(c), 0);
        }
        port = FreePort();
        std::vector<std::string> args = {
            PublisherBinary(), "serve", "--listen",     "127.0.0.1:" + std::to_string(port),
            "--content",       assets,  "--db",         db,
            "--access-log",    "off",   "--refresh-ms", "100"};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        // The service goes with the test process however that ends: a crashed test must not leave it
        // holding ctest's output open.
        pid_ = fork();
        if (pid_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (getppid() == 1) _exit(1);
            execve(argv[0], argv.data(), environ);
            _exit(127);
        }
        EXPECT_GT(pid_, 0);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            if (HttpStatus(port, "/healthz") == 200) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ADD_FAILURE() << "publisher did not come up on port " << port;
    }
    ~Publisher() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status = 0;
            waitpid(pid_, &status, 0);
        }
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port) + "/"; }
    int port = 0;

private:
    static inline int counter_ = 0;
    std::filesystem::path dir_;
    // Stays -1 until the service has been started.
    pid_t pid_ = -1;
};

// Tests that share one real publisher service: started for their suite, stopped after it.
class PublisherSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() { publisher_ = new Publisher(); }
    static void TearDownTestSuite() {
        delete publisher_;
        publisher_ = nullptr;
        WebRequest::Shutdown();
    }
    static inline Publisher* publisher_ = nullptr;
};

// A small HTTP server on a free loopback port answering by path (the geolocation service, or odd answers
// of the publisher's); it records the request lines and bodies it was sent. One connection at a time.
class Stub {
public:
    // The defaults make {200, "Yes"} a complete plain-text answer. The delay is in milliseconds
    // and also holds up later connections, since one thread serves them in turn.
    struct Answer {
        int status = 200;
        std::string body;
        std::string type = "text/plain";
        int delayMs = 0;
    };
    // The socket listens before the thread starts, so a client connecting right after construction
    // waits in the queue and is not refused.
    Stub() {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
        listen(fd_, 16);
        thread_ = std::thread([this] { Serve(); });
    }
    // shutdown wakes the thread out of a blocked accept, which then fails and ends Serve. The
    // descriptor is closed after the join, so the thread can never use a number that has been
    // given to something else.
    ~Stub() {
        stop_ = true;
        shutdown(fd_, SHUT_RDWR);
        thread_.join();
        close(fd_);
    }
    // The path starts with a slash, leaves out the query and is compared undecoded. Setting it
    // again replaces the answer, also while the server is running.
    void Set(const std::string& path, Answer a) {
        std::lock_guard lock(mutex_);
        answers_[path] = std::move(a);
    }
    // "GET /json/?key=..." lines, in order.
    std::vector<std::string> seen() {
        std::lock_guard lock(mutex_);
        return seen_;
    }
    // Entry i belongs to entry i of seen(); a request without a body leaves an empty string.
    std::vector<std::string> bodies() {
        std::lock_guard lock(mutex_);
        return bodies_;
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port) + "/"; }
    int port = 0;

private:
    void Serve() {
        while (!stop_) {
            int c = accept(fd_, nullptr, nullptr);
            if (c < 0) return;
            std::string in;
            char buf[4096];
            size_t headerEnd = std::string::npos, need = 0;
            while (true) {
                ssize_t n = recv(c, buf, sizeof buf, 0);
                if (n <= 0) break;
                in.append(buf, static_cast<size_t>(n));
                // Runs once, when the blank line ending the headers has arrived, possibly over
                // several reads. The header copy is lowercased so that any spelling of
                // Content-Length is found; the name with its colon is 15 characters.
                if (headerEnd == std::string::npos && (headerEnd = in.find("\r\n\r\n")) != std::string::npos) {
                    std::string lower = in.substr(0, headerEnd);
                    for (auto& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
                    size_t cl = lower.find("content-length:");
                    need = cl == std::string::npos ? 0 : std::strtoul(lower.c_str() + cl + 15, nullptr, 10);
                }
                // The 4 is the blank line's "\r\n\r\n". With headers ending at 100 and a length of
                // 20, reading stops at 124 bytes; waiting for the client to close instead could
                // hang both sides.
                if (headerEnd != std::string::npos && in.size() >= headerEnd + 4 + need) break;
            }
            std::string line = in.substr(0, in.find("\r\n"));
            // "GET /json/?a=b HTTP/1.1" gives the target "/json/?a=b" and the path "/json/". The
            // path picks the answer, while seen_ keeps the method with the full target.
            std::string target = line.substr(line.find(' ') + 1);
            target = target.substr(0, target.find(' '));
            std::string path = target.substr(0, target.find('?'));
            // An unknown path gets this 404. The request is recorded before the reply is sent, so
            // a test that has received the reply finds it in seen(). The answer is copied so that
            // the delay runs without holding the lock.
            Answer a{404, "Not Found"};
            {
                std::lock_guard lock(mutex_);
                seen_.push_back(line.substr(0, line.rfind(' ')));
                bodies_.push_back(headerEnd == std::string::npos ? "" : in.substr(headerEnd + 4));
                if (auto it = answers_.find(path); it != answers_.end()) a = it->second;
            }
            if (a.delayMs) std::this_thread::sleep_for(std::chrono::milliseconds(a.delayMs));
            std::string out = "HTTP/1.1 " + std::to_string(a.status) + " " + HttpReason(a.status) +
                              "\r\nContent-Type: " + a.type + "\r\nContent-Length: " + std::to_string(a.body.size()) +
                              "\r\nConnection: close\r\n\r\n" + a.body;
            send(c, out.data(), out.size(), MSG_NOSIGNAL);
            close(c);
        }
    }
    int fd_ = -1;
    // Atomic because the destructor sets it on the test's thread while Serve reads it on its own.
    std::atomic<bool> stop_{false};
    std::thread thread_;
    // Guards answers_, seen_ and bodies_, which the tests and the serving thread share.
    std::mutex mutex_;
    std::map<std::string, Answer> answers_;
    std::vector<std::string> seen_, bodies_;
};

// Settings that make the simulated networks quick and the tests independent of the machine.
inline Json FastSettings(const std::string& publisher, const std::string& geolocation) {
    return Json{{"publisher_url", publisher},
                {"geolocation_url", geolocation},
                {"geolocation_key", "SECRET-KEY-123"},
                {"reachability", "lan"},
                {"first_network", {{"init_latency", 0.05}, {"load_latency", 0.1}, {"reward_seconds", 0.5}}},
                {"second_network",
                 {{"init_latency", 0.05}, {"load_latency", 0.1}, {"video_seconds", 0.5}, {"skip_after", 0.1}}}};
}

// A match with the ad controller, configured by `settings` (merged over FastSettings by the caller).
struct AdMatch {
    std::vector<std::string> opened;
    std::unique_ptr<Match> match;

    // `scene` at `width` x `height`; a shell scene builds its own ad controller and pop-ups, which read the
    // settings when they wake in the first frame (the controller added here then steps aside as a copy).
    explicit AdMatch(const Json& settings, std::vector<std::pair<std::string, int>> prefs = {{"CurrentLevel", 1}},
                     const std::string& scene = "KickScene", int width = 1080, int height = 1920) {
        AdController::clock = nullptr;
        NotificationCenter::clock = nullptr;
        NotificationCenter::reportsStatus = true;
        UrlOpener::SetHandler([this](const std::string& u) { opened.push_back(u); });
        match = std::make_unique<Match>(std::move(prefs), width, height, scene);
        // As the program's start-up does: the settings, then the process identity, then the components.
        Settings::Set(settings);
        Settings::ApplyIdentity();
        AddMonetization(match->host.engine);
    }
    ~AdMatch() {
        match.reset();
        UrlOpener::SetHandler(nullptr);
        Settings::Set(Json::object());
        AdController::clock = nullptr;
    }
    AdController& ads() const { return *AdController::Instance; }
    // Ads are on: the controller has had the service's "Yes".
    bool AdsOn() const { return AdController::Instance && AdController::Instance->allowAds; }
    // Steps frames until `pred` holds, for at most `wallSeconds` of real time (network answers need it).
    template <class F>
    bool Until(F&& pred, double wallSeconds = 5) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(wallSeconds);
        while (!pred()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            match->Step();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return true;
    }
    bool UntilLog(const std::string& text, double wallSeconds = 5) {
        return Until([&] { return HasLog(text); }, wallSeconds);
    }
    bool HasLog(const std::string& text) const { return !Logs(text).empty(); }
    // The log lines equal to `text` (or all of them for an empty text).
    std::vector<std::string> Logs(const std::string& text = "") const {
        std::vector<std::string> out;
        for (auto& l : match->trace) {
            Json j = Json::parse(l);
            if (j["event"] == "log" && (text.empty() || j["text"] == text)) out.push_back(j["text"]);
        }
        return out;
    }
    std::vector<Json> Events(const std::string& e) const { return match->Events(e); }
    GameObject* Find(const std::string& name) const { return match->host.engine.Find(name); }
};

// The screen point of a canvas point (the canvas fits the screen's height and is centred across it).
inline Vector2 ScreenOfCanvas(float x, float y) {
    const float scale = 1920.f / static_cast<float>(Screen::height);
    const float canvasW = static_cast<float>(Screen::width) * scale;
    return Vector2((x + (canvasW - 1080.f) / 2) / scale, y / scale);
}

// A finger's tap on the middle of the active button of that name; false when none is on screen.
inline bool Tap(Match& m, const std::string& name) {
    Button* b = FindButton(name);
    if (!b) return false;
    Vector2 p = ScreenOfCanvas(b->rect.x, b->rect.y);
    m.Down(p);
    m.Up(p);
    return true;
}

// An object of that name is active in the running scene.
inline bool OnScreen(const std::string& name) { return Engine::Current().Find(name) != nullptr; }

// The player's turn waits for a swipe.
inline bool WaitsForSwipe() { return Kick::share->_isShooting && !Kick::share->_isShoot && Kick::share->_enableTouch; }

// A merge patch goes into nested objects: {"first_network": {"fill_rate": 0}} adds that key and
// keeps the latencies beside it. A null value removes its key. The base is a copy, so the caller's
// settings stay as they were.
inline Json Merge(Json base, const Json& over) {
    base.merge_patch(over);
    return base;
}

}  // namespace tb::test

// Grouped commits: the writes that arrive while a commit is under way wait for it, then go to the
// database together, in one transaction, and each is told only once the transaction that holds
// it has committed (or with what that commit threw). The commits run on threads of their own,
// started at the first write, so a waiting write holds no thread of the caller's.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace topbins::publisher {

template <class Item>
class CommitGroups {
 public:
  using Done = std::function<void(std::exception_ptr)>;
  using Commit = std::function<void(const std::vector<Item>&)>;

  // `threads`: groups committing at once (each on a connection of its own); `max_items`: the
  // largest group; `commit` writes one group in one transaction.
  CommitGroups(std::size_t threads, std::size_t max_items, Commit commit)
      : threads_(std::max<std::size_t>(1, threads)),
        max_items_(std::max<std::size_t>(1, max_items)),
        commit_(std::move(commit)) {}

  ~CommitGroups() { stop(); }

  // Commits what is still waiting, then stops the threads. Nothing may be submitted after.
  void stop() {
    std::vector<std::thread> threads;
    {
      std::lock_guard lock(mutex_);
      quit_ = true;
      threads.swap(running_);
    }
    wake_.notify_all();
    for (auto& t : threads) t.join();
  }
  CommitGroups(const CommitGroups&) = delete;
  CommitGroups& operator=(const CommitGroups&) = delete;

  // Adds `item` to the next group; `done` is called on a commit thread once that group is
  // committed, with nullptr, or with the exception of the commit that failed. When this throws
  // (no thread could start), the item was not taken and `done` is never called.
  void submit(Item item, Done done) {
    {
      std::lock_guard lock(mutex_);
      if (running_.size() < threads_ && idle_ == 0)
        running_.emplace_back([this] { commit_loop(); });
      waiting_.emplace_back(std::move(item), std::move(done));
    }
    wake_.notify_one();
  }

  // The same, waiting for the commit; throws what it threw.
  void submit_and_wait(Item item) {
    std::mutex m;
    std::condition_variable cv;
    bool finished = false;
    std::exception_ptr error;
    submit(std::move(item), [&](std::exception_ptr e) {
      std::lock_guard lock(m);
      error = e;
      finished = true;
      cv.notify_one();
    });
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return finished; });
    if (error) std::rethrow_exception(error);
  }

 private:
  void commit_loop() {
    std::vector<Item> items;
    std::vector<Done> dones;
    std::unique_lock lock(mutex_);
    while (true) {
      ++idle_;
      wake_.wait(lock, [&] { return quit_ || !waiting_.empty(); });
      --idle_;
      if (waiting_.empty()) break;  // quit, and nothing left
      const std::size_t n = std::min(waiting_.size(), max_items_);
      for (std::size_t i = 0; i < n; ++i) {
        items.push_back(std::move(waiting_[i].first));
        dones.push_back(std::move(waiting_[i].second));
      }
      waiting_.erase(waiting_.begin(), waiting_.begin() + static_cast<std::ptrdiff_t>(n));
      lock.unlock();
      std::exception_ptr error;
      try {
        commit_(items);
      } catch (...) { error = std::current_exception(); }
      for (auto& done : dones) {
        try {
          done(error);
        } catch (...) {}  // a caller's trouble is not the next group's
      }
      items.clear();
      dones.clear();
      lock.lock();
    }
  }

  const std::size_t threads_, max_items_;
  const Commit commit_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<std::pair<Item, Done>> waiting_;  // in arrival order
  std::vector<std::thread> running_;
  std::size_t idle_ = 0;  // commit threads waiting for work
  bool quit_ = false;
};

}  // namespace topbins::publisher

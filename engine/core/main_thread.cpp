/*
 * Holds two queues of callbacks: one that the frame loop empties through `Drain`, and one that a
 * small pool of background threads consumes. A worker can hand a result back by posting to the
 * main-thread queue. Both run the callbacks outside their lock and turn exceptions into log lines,
 * so one failing callback does not stop those behind it.
 */
#include "engine/core/main_thread.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/core/log.h"

namespace Engine {

namespace {
std::mutex s_mutex;
std::vector<std::function<void()>> s_queue;
std::thread::id s_mainThread = std::this_thread::get_id();
bool s_marked = false;

class Pool {
 public:
  explicit Pool(int n) {
    for (int i = 0; i < n; ++i) _threads.emplace_back([this] { Run(); });
  }
  // Work already queued is still finished before the join returns, because `Run` exits only when
  // the stop flag is set and the queue is empty.
  ~Pool() {
    {
      std::lock_guard lock(_mutex);
      _stop = true;
    }
    _cv.notify_all();
    for (auto& t : _threads) t.join();
  }
  void Post(std::function<void()> work) {
    {
      std::lock_guard lock(_mutex);
      _work.push_back(std::move(work));
    }
    _cv.notify_one();
  }
  int Size() const { return static_cast<int>(_threads.size()); }

 private:
  void Run() {
    for (;;) {
      std::function<void()> work;
      {
        std::unique_lock lock(_mutex);
        // The condition is tested under the lock, so a post or stop that came before the wait is
        // not missed.
        _cv.wait(lock, [this] { return _stop || !_work.empty(); });
        if (_stop && _work.empty()) return;
        work = std::move(_work.front());
        _work.pop_front();
      }
      try {
        work();
      } catch (const std::exception& e) {
        Log::Error(std::string("Exception on a worker thread: ") + e.what());
      } catch (...) {
        Log::Error("Exception on a worker thread");
      }
    }
  }
  std::mutex _mutex;
  std::condition_variable _cv;
  std::deque<std::function<void()>> _work;
  std::vector<std::thread> _threads;
  bool _stop = false;
};

// The four threads start on the first use of the pool, which includes a call to `ThreadCount`.
Pool& GetPool() {
  static Pool pool(4);
  return pool;
}
}  // namespace

void MainThread::Post(std::function<void()> work) {
  std::lock_guard lock(s_mutex);
  s_queue.push_back(std::move(work));
}

void MainThread::Drain() {
  std::vector<std::function<void()>> batch;
  {
    std::lock_guard lock(s_mutex);
    // Swapping leaves an empty queue behind, so callbacks can post again without deadlock and
    // without lengthening this batch.
    batch.swap(s_queue);
  }
  for (auto& work : batch) {
    try {
      work();
    } catch (const std::exception& e) {
      Log::Error(std::string("Exception in main-thread work: ") + e.what());
    } catch (...) {
      Log::Error("Exception in main-thread work");
    }
  }
}

bool MainThread::IsMainThread() { return std::this_thread::get_id() == s_mainThread; }

void MainThread::MarkMainThread() {
  // The first call wins; until then the thread that initialised this file's statics counts as the
  // main one.
  if (s_marked) return;
  s_marked = true;
  s_mainThread = std::this_thread::get_id();
}

size_t MainThread::Pending() {
  std::lock_guard lock(s_mutex);
  return s_queue.size();
}

void MainThread::Reset() {
  std::lock_guard lock(s_mutex);
  s_queue.clear();
}

void WorkerPool::Post(std::function<void()> work) { GetPool().Post(std::move(work)); }
int WorkerPool::ThreadCount() { return GetPool().Size(); }

}  // namespace Engine

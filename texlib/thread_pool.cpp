// The thread pool: one queue of batches under one lock. Tasks are coarse (bands of a
// texture level, whole files), so taking each under the lock costs nothing that
// shows, and it keeps a batch alive until its last task is counted: the batch's owner
// removes it only once every task has finished.
#include "texlib/thread_pool.h"

#include <atomic>

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <sched.h>
#define GRAVELUX_CPU_AFFINITY 1
#endif

namespace {

std::atomic<ThreadPool*> g_libraryPool{nullptr};

// The cores this process may run on: those of its CPU affinity where the system tells
// them (a process confined to some cores, by taskset or a container's CPU set, gets a
// thread for each of those), else every core of the machine.
unsigned UsableCores() {
#ifdef GRAVELUX_CPU_AFFINITY
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<unsigned>(count);
  }
#endif
  return std::thread::hardware_concurrency();
}

}  // namespace

ThreadPool::ThreadPool(unsigned threads) : threads_(threads) {
  if (threads_ == 0) threads_ = UsableCores();
  if (threads_ == 0) threads_ = 1;
  for (unsigned i = 1; i < threads_; ++i) workers_.emplace_back([this] { Work(); });
}

ThreadPool::~ThreadPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

bool ThreadPool::Take(Batch* own, Batch*& batch, size_t& index) {
  batch = nullptr;
  if (own != nullptr && own->next < own->count) {
    batch = own;
  } else {
    // A waiting owner helps only with batches younger than its own (handed over by
    // tasks running meanwhile): those never wait on it, and it does not start an
    // unrelated long task that would hold up its own return.
    bool younger = own == nullptr;
    for (Batch* b : batches_) {
      if (b == own) {
        younger = true;
      } else if (younger && b->next < b->count) {
        batch = b;
        break;
      }
    }
  }
  if (batch == nullptr) return false;
  index = batch->next++;
  return true;
}

void ThreadPool::RunTaken(std::unique_lock<std::mutex>& lock, Batch* batch, size_t index) {
  lock.unlock();
  (*batch->task)(index);
  lock.lock();
  if (++batch->done == batch->count) changed_.notify_all();
}

void ThreadPool::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    Batch* batch = nullptr;
    size_t index = 0;
    if (Take(nullptr, batch, index)) {
      RunTaken(lock, batch, index);
    } else if (stopping_) {
      return;
    } else {
      changed_.wait(lock);
    }
  }
}

void ThreadPool::Run(size_t count, const std::function<void(size_t)>& task) {
  if (count == 0) return;
  if (threads_ == 1 || count == 1) {
    for (size_t i = 0; i < count; ++i) task(i);
    return;
  }
  Batch own{&task, count, 0, 0};
  std::unique_lock<std::mutex> lock(mutex_);
  batches_.push_back(&own);
  changed_.notify_all();
  while (own.done < own.count) {
    Batch* batch = nullptr;
    size_t index = 0;
    if (Take(&own, batch, index)) {
      RunTaken(lock, batch, index);
    } else {
      changed_.wait(lock);
    }
  }
  for (auto it = batches_.begin(); it != batches_.end(); ++it) {
    if (*it == &own) {
      batches_.erase(it);
      break;
    }
  }
}

void SetLibraryThreadPool(ThreadPool* pool) {
  g_libraryPool.store(pool);
}

ThreadPool* LibraryThreadPool() {
  return g_libraryPool.load();
}

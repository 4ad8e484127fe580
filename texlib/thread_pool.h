// A pool of standard threads for the library's large jobs, and the pool the library
// uses. No pool is set by default, so everything runs on the calling thread; a caller
// that wants every core (the texture tool) makes a pool and sets it.
//
// Work is handed over as a batch of numbered tasks. The calling thread runs tasks of
// its own batch too, and while it waits for the last of them it runs tasks of the
// batches handed over after its own, so a task may itself hand the pool a batch
// (nesting) without any thread sitting idle or the pool running out of threads. A
// thread therefore has at most one task of any batch older than the one it waits on:
// a caller that runs one file per task has at most `threads()` files in flight.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class ThreadPool {
 public:
  // threads: how many threads run tasks at once, counting the caller of Run; 0 means
  // one per core this process may run on. A pool of 1 starts no thread and runs everything in Run's
  // caller.
  explicit ThreadPool(unsigned threads);
  ~ThreadPool();
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  unsigned threads() const { return threads_; }

  // Runs task(0) to task(count - 1), each exactly once, on the pool's threads and the
  // calling thread; returns when all have finished. Tasks must not throw.
  void Run(size_t count, const std::function<void(size_t)>& task);

 private:
  struct Batch {
    const std::function<void(size_t)>* task;
    size_t count;
    size_t next;  // the first task not yet taken
    size_t done;  // tasks finished
  };

  // Takes a task of `own` if it has one left, else of a batch younger than `own` (of
  // any batch when `own` is null); false if there is none. Called with the lock held.
  bool Take(Batch* own, Batch*& batch, size_t& index);
  // Runs a taken task with the lock released, and counts it done.
  void RunTaken(std::unique_lock<std::mutex>& lock, Batch* batch, size_t index);
  void Work();

  unsigned threads_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Batch*> batches_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

// The pool the library splits large jobs over; null (the default) means one thread.
// The pool must outlive every library call made while it is set.
void SetLibraryThreadPool(ThreadPool* pool);
ThreadPool* LibraryThreadPool();

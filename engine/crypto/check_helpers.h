// Helper threads for the signature checks that a merge makes together (check_signatures).
//
// A synchronisation checks a page of objects' signatures at a time, a hundred pages for ten
// thousand objects. Threads made and joined for each page cost a thread's start, its stack
// mapped and unmapped, and under load a wait for each new thread's first turn. These threads
// are made once per process, as many as a call has needed so far, and wait between calls.
#ifndef ENGINE_CRYPTO_CHECK_HELPERS_H
#define ENGINE_CRYPTO_CHECK_HELPERS_H

#include <cstddef>
#include <functional>

namespace vaulder {

// Runs `work` on the calling thread and on up to `helpers` helper threads at once, and returns
// once the calling thread's run has returned and every helper that took part has left it.
// `work` shares out its items itself (each run takes items until none is left), so it returns
// only when every item is taken: a helper that comes late finds nothing left. Calls from
// several threads at once take their turns, one call at a time; a call from inside `work`
// never returns. A child process after fork makes threads of its own.
void RunWithCheckHelpers(size_t helpers, const std::function<void()>& work);

// The same call split in two, so that the calling thread can do other work meanwhile: the
// helpers start on `work` at construction; join() (or the destructor) runs `work` on the
// calling thread too and returns once every helper that took part has left it. Made and
// joined on one thread; calls from other threads wait until it is joined.
class CheckHelperRun {
 public:
  CheckHelperRun(size_t helpers, std::function<void()> work);
  ~CheckHelperRun();
  CheckHelperRun(const CheckHelperRun&) = delete;
  CheckHelperRun& operator=(const CheckHelperRun&) = delete;

  void join();

 private:
  std::function<void()> work_;
  void* pool_ = nullptr;  // the process's helpers, null when none take part
  bool joined_ = false;
};

}  // namespace vaulder

#endif  // ENGINE_CRYPTO_CHECK_HELPERS_H

// Counts heap allocations made while a window is open: every form of global
// operator new, and (outside the sanitizer build, whose runtime owns malloc)
// malloc, calloc, realloc and the aligned C allocators as well.
//
//   lowscan::alloc::Window w;
//   setSiS6326_15KHz();
//   w.count() == 0;
#ifndef LOWSCAN_TESTS_ALLOC_COUNTER_H
#define LOWSCAN_TESTS_ALLOC_COUNTER_H

#include <cstdint>

namespace lowscan::alloc {

// Whether this build also counts the C allocator.
bool countsMalloc();

class Window {
 public:
  Window();
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
  uint64_t count() const;  // allocations since the window opened

 private:
  uint32_t start_;
};

}  // namespace lowscan::alloc

#endif

// Replacement allocation functions for this test program. They allocate as
// usual and count while a window is open; the count is a plain atomic, so
// counting itself never allocates.
#include "alloc/counter.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace lowscan::alloc {
namespace {

// 32 bits: a 64-bit atomic needs cmpxchg8b, which DOSBox's processor lacks.
std::atomic<uint32_t> allocations{0};
std::atomic<int> openWindows{0};

void note() {
  if (openWindows.load(std::memory_order_relaxed) > 0)
    allocations.fetch_add(1, std::memory_order_relaxed);
}

void* allocate(std::size_t size) {
  note();
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}

void* allocateAligned(std::size_t size, std::align_val_t align) {
  note();
  const std::size_t a = static_cast<std::size_t>(align);
  const std::size_t rounded = (size + a - 1) / a * a;
#ifdef __DJGPP__
  // DJGPP's C library has no aligned_alloc, and its memalign reshapes the
  // block with realloc, which found the heap fouled in one DOS test run. The
  // aligned block is cut from a plain malloc instead, the malloc'ed start
  // kept in the word before it.
  void* const raw = std::malloc(rounded + a + sizeof(void*));
  if (raw) {
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(raw) + sizeof(void*);
    void** const p = reinterpret_cast<void**>((start + a - 1) / a * a);
    p[-1] = raw;
    return p;
  }
#else
  if (void* p = std::aligned_alloc(a, rounded ? rounded : a)) return p;
#endif
  throw std::bad_alloc();
}

void releaseAligned(void* p) {
#ifdef __DJGPP__
  if (p) std::free(static_cast<void**>(p)[-1]);
#else
  std::free(p);
#endif
}

}  // namespace

Window::Window() : start_(allocations.load()) { openWindows.fetch_add(1); }
Window::~Window() { openWindows.fetch_sub(1); }
uint64_t Window::count() const { return uint32_t(allocations.load() - start_); }

}  // namespace lowscan::alloc

using lowscan::alloc::allocate;
using lowscan::alloc::allocateAligned;
using lowscan::alloc::releaseAligned;

void* operator new(std::size_t n) { return allocate(n); }
void* operator new[](std::size_t n) { return allocate(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return allocate(n);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return allocate(n);
  } catch (...) {
    return nullptr;
  }
}
void* operator new(std::size_t n, std::align_val_t a) { return allocateAligned(n, a); }
void* operator new[](std::size_t n, std::align_val_t a) { return allocateAligned(n, a); }
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  try {
    return allocateAligned(n, a);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  try {
    return allocateAligned(n, a);
  } catch (...) {
    return nullptr;
  }
}

void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { releaseAligned(p); }
void operator delete[](void* p, std::align_val_t) noexcept { releaseAligned(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { releaseAligned(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { releaseAligned(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { releaseAligned(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { releaseAligned(p); }

// The C allocator: glibc lets a program replace malloc and friends, and its
// own entry points under __libc_ names keep serving the one heap. Under the
// sanitizers the runtime's malloc must stay in place.
#if defined(__SANITIZE_ADDRESS__) || !defined(__GLIBC__)
bool lowscan::alloc::countsMalloc() { return false; }
#else
bool lowscan::alloc::countsMalloc() { return true; }

extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);

void* malloc(std::size_t n) {
  lowscan::alloc::note();
  return __libc_malloc(n);
}
void* calloc(std::size_t n, std::size_t size) {
  lowscan::alloc::note();
  return __libc_calloc(n, size);
}
void* realloc(void* p, std::size_t n) {
  lowscan::alloc::note();
  return __libc_realloc(p, n);
}
void* memalign(std::size_t align, std::size_t n) {
  lowscan::alloc::note();
  return __libc_memalign(align, n);
}
void* aligned_alloc(std::size_t align, std::size_t n) {
  lowscan::alloc::note();
  return __libc_memalign(align, n);
}
int posix_memalign(void** out, std::size_t align, std::size_t n) {
  lowscan::alloc::note();
  void* p = __libc_memalign(align, n);
  if (!p) return 12;  // ENOMEM
  *out = p;
  return 0;
}
void free(void* p) { __libc_free(p); }
}
#endif

// A write that fails part way, as on a full disk: while a FileSizeLimit
// lives, this process cannot make a file longer than `bytes` (the write
// fails with EFBIG, "File too large", instead of raising SIGXFSZ). For host
// tests only: a header, so that the DOS test builds never compile it.
#ifndef LOWSCAN_TESTS_SUPPORT_FILE_SIZE_LIMIT_H
#define LOWSCAN_TESTS_SUPPORT_FILE_SIZE_LIMIT_H

#include <sys/resource.h>

#include <csignal>

namespace lowscan::test {

class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &old_);
    rlimit small = old_;
    small.rlim_cur = bytes;
    set_ = setrlimit(RLIMIT_FSIZE, &small) == 0;
  }
  ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &old_); }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  bool set() const { return set_; }

 private:
  rlimit old_{};
  bool set_ = false;
};

}  // namespace lowscan::test

#endif

// The keys of lowmode --adjust from the bytes a terminal or a script sends:
// through stdio (a stream in memory) and through a descriptor (a pipe, read
// as a terminal is), where an ESC with nothing after it is the Esc key once
// the wait is over, not a key that waits for the next byte.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <string>
#include <vector>

#include "mode/keys.h"

namespace lowscan::tool {
namespace {

std::vector<Key> KeysOf(FILE* in) {
  TerminalKeys keys(in);
  std::vector<Key> seen;
  for (Key k = keys.next(); k != Key::End; k = keys.next()) seen.push_back(k);
  return seen;
}

struct Script {
  std::string bytes;
  std::vector<Key> keys;
};

const Script SCRIPTS[] = {
    {"\x1b[A\x1b[B\x1b[C\x1b[D\x1bOA", {Key::Up, Key::Down, Key::Right, Key::Left, Key::Up}},
    {"\r\nqQsSx", {Key::Enter, Key::Enter, Key::Escape, Key::Escape, Key::Skew, Key::Skew, Key::Other}},
    // A lone ESC before another key keeps that key, and one at the end is Esc.
    {"\x1bq\x1b\x1b[C\x1b", {Key::Escape, Key::Escape, Key::Escape, Key::Right, Key::Escape}},
    {"\x1b[Z", {Key::Other}},
};

TEST(TerminalKeys, ReadsTheSameKeysFromMemoryAndFromAPipe) {
  for (const Script& s : SCRIPTS) {
    SCOPED_TRACE(s.bytes);
    std::string bytes = s.bytes;
    FILE* memory = fmemopen(bytes.data(), bytes.size(), "r");
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(KeysOf(memory), s.keys);
    std::fclose(memory);

    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    ASSERT_EQ(write(ends[1], bytes.data(), bytes.size()), ssize_t(bytes.size()));
    close(ends[1]);
    FILE* piped = fdopen(ends[0], "r");
    EXPECT_EQ(KeysOf(piped), s.keys);
    std::fclose(piped);
  }
}

// The Esc key on a terminal: one byte, and the terminal stays open. The read
// ends after the wait (here 10 ms); a reader that waited for a second byte
// would still be waiting when the guard gives up and sends one.
TEST(TerminalKeys, ALoneEscapeOnAnOpenLineEndsAfterTheWait) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  FILE* in = fdopen(ends[0], "r");
  TerminalKeys keys(in, 10);
  ASSERT_EQ(write(ends[1], "\x1b", 1), 1);
  auto read = std::async(std::launch::async, [&] { return keys.next(); });
  const bool ended = read.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  if (!ended) {
    ASSERT_EQ(write(ends[1], "x", 1), 1);  // let the reader go
    read.wait();
    FAIL() << "still waiting for the byte after ESC";
  }
  EXPECT_EQ(read.get(), Key::Escape);
  // An arrow sent whole is still an arrow.
  ASSERT_EQ(write(ends[1], "\x1b[D", 3), 3);
  EXPECT_EQ(keys.next(), Key::Left);
  close(ends[1]);
  std::fclose(in);
}

}  // namespace
}  // namespace lowscan::tool

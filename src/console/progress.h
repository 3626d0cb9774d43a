// Console progress displays on standard error: a bar over a known number of
// items, and a running count with a unit and no total. On a terminal they
// redraw one line in place; elsewhere (a log file, a pipe) each prints its
// final state once, so logs are not filled with redraws.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <string>

namespace cw {

// A wall clock for elapsed times, in seconds with fractions.
class Stopwatch {
 public:
  Stopwatch() : start_(std::chrono::steady_clock::now()) {}
  double Seconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  }

 private:
  std::chrono::steady_clock::time_point start_;
};

// "%.2f" seconds: 0.00, 61.50. Never minutes.
std::string FormatSeconds(double seconds);

class ProgressDisplay {
 public:
  // total < 0 means no total: a running count with `unit` and no bar.
  // `interactive` says whether to redraw in place (a terminal).
  ProgressDisplay(std::FILE* out, long total, std::string unit, bool interactive);
  ~ProgressDisplay();
  ProgressDisplay(const ProgressDisplay&) = delete;
  ProgressDisplay& operator=(const ProgressDisplay&) = delete;

  void Advance();
  // Prints a line of its own (a warning) without tearing the display.
  void Message(const std::string& line);
  // Draws the final state and ends the line; called by the destructor if
  // not called before.
  void Close();

  // The text of the display for `done` items after `seconds`; for tests.
  static std::string Render(long done, long total, const std::string& unit, double seconds);

 private:
  void Draw(bool final_draw);

  std::FILE* out_;
  long total_;
  std::string unit_;
  bool interactive_;
  long done_ = 0;
  bool closed_ = false;
  Stopwatch clock_;
  double last_draw_ = -1.0;
};

// True when the stream is a terminal.
bool IsTerminal(std::FILE* stream);

}  // namespace cw

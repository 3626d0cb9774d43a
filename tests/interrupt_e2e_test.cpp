// A batch stopped from outside part way (killed, or interrupted with Ctrl-C):
// the report it leaves holds whole lines only, those of the first
// photographs in listing order.
#include "e2e_util.h"
#include "scene_gen/scene.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

namespace cw::e2e {
namespace {

namespace fs = std::filesystem;

cv::Mat Scene(int seed) {
  scene::PlainCrossing c;
  c.size = {320, 240};
  c.ground = cv::Scalar(60, 60, 60);
  c.origin = {20 + seed % 7, 60};
  c.stripe_width = 20;
  c.stripes = (300 - c.origin.x + 39) / 40;  // bars starting left of column 300
  c.stripe_height = 120;
  c.paint = cv::Scalar(250, 250, 250);
  return scene::DrawPlainCrossing(c);
}

std::size_t CountLines(const std::string& text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// Starts a batch of `photos` photographs pinned to one core, waits until its
// report holds a line, freezes it and hands it to `stop`. Returns false when
// the batch finished before it could be frozen (too quick to stop part way).
bool StopPartWay(const Survey& s, int photos, int signal_number, RunResult* result,
                 std::vector<std::string>* listed) {
  fs::remove(s.report());
  for (const auto& entry : fs::directory_iterator(s.photos())) fs::remove(entry.path());
  std::vector<unsigned char> jpeg;
  for (int i = 0; i < photos; ++i) {
    if (i < 7) cv::imencode(".jpg", Scene(i), jpeg);
    s.WriteFile(s.photos() / ("p" + std::to_string(i) + ".JPG"),
                std::string(jpeg.begin(), jpeg.end()));
  }
  listed->clear();
  for (const auto& entry : fs::directory_iterator(s.photos())) {
    listed->push_back(entry.path().filename().string());
  }

  const test::ChildProcess child = s.Start({"taskset", "-c", "0", CrosswalkExe()});
  const pid_t pid = static_cast<pid_t>(child.id);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  bool frozen = false;
  while (std::chrono::steady_clock::now() < deadline) {
    if (CountLines(ReadFile(s.report())) >= 1) {
      ::kill(pid, SIGSTOP);
      // Look without reaping: Wait() collects the end later.
      siginfo_t info{};
      while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WSTOPPED | WNOWAIT) != 0) {
      }
      frozen = info.si_code == CLD_STOPPED;
      if (!frozen) {  // it ended before the stop arrived
        *result = s.Wait(child);
        return false;
      }
      break;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  if (!frozen) {
    ::kill(pid, SIGKILL);
    *result = s.Wait(child);
    ADD_FAILURE() << "the report never got a line:\n" << result->err;
    return true;
  }
  ::kill(pid, signal_number);
  ::kill(pid, SIGCONT);
  *result = s.Wait(child);
  return true;
}

void ExpectWholeLinesOfAPrefix(const std::string& report, const std::vector<std::string>& listed) {
  ASSERT_FALSE(report.empty());
  ASSERT_EQ(report.back(), '\n') << "half a line at the end:\n" << report;
  const std::vector<std::string> lines = Lines(report);
  ASSERT_LE(lines.size(), listed.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string name = listed[i].substr(0, listed[i].rfind('.'));
    const std::string head = name + " => 横断歩道本数:";
    EXPECT_EQ(lines[i].rfind(head, 0), 0u) << "line " << i << ": " << lines[i];
    const bool error_line = lines[i] == head + "ERROR本　摩耗率:ERROR ";
    const bool success_line = lines[i].size() > head.size() && lines[i].back() == '%';
    EXPECT_TRUE(error_line || success_line) << lines[i];
  }
}

TEST(Interrupted, KilledOrInterruptedPartWayLeavesWholeLinesOfTheFirstPhotographs) {
  for (int signal_number : {SIGKILL, SIGINT, SIGTERM}) {
    Survey s;
    s.WriteImage(s.templates() / "t.JPG", Scene(0)(cv::Rect(10, 50, 120, 140)).clone());
    RunResult r;
    std::vector<std::string> listed;
    bool stopped = false;
    for (int photos = 300; photos <= 4800 && !stopped; photos *= 4) {
      stopped = StopPartWay(s, photos, signal_number, &r, &listed);
    }
    ASSERT_TRUE(stopped) << "every batch ended before it could be stopped";
    // Ended by the signal, or by a handler of its own with a failure status.
    EXPECT_NE(r.exit_code, 0) << signal_number;
    if (signal_number == SIGKILL) {
      EXPECT_EQ(r.exit_code, 128 + SIGKILL);
    }
    EXPECT_EQ(r.out.find("[crosswalk detected"), std::string::npos) << r.out;
    ExpectWholeLinesOfAPrefix(s.ReadReport(), listed);
    EXPECT_LT(Lines(s.ReadReport()).size(), listed.size()) << signal_number;
  }
}

}  // namespace
}  // namespace cw::e2e

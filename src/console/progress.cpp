#include "console/progress.h"

#include "numeric/numeric.h"
#include "platform/console.h"

#include <cstdio>
#include <utility>

namespace cw {

std::string FormatSeconds(double seconds) { return FixedText(seconds, 2); }

bool IsTerminal(std::FILE* stream) {
  if (stream == stderr) return platform::IsTerminal(platform::Stream::kErr);
  if (stream == stdout) return platform::IsTerminal(platform::Stream::kOut);
  return false;
}

ProgressDisplay::ProgressDisplay(std::FILE* out, long total, std::string unit, bool interactive)
    : out_(out), total_(total), unit_(std::move(unit)), interactive_(interactive) {
  if (interactive_) Draw(false);
}

ProgressDisplay::~ProgressDisplay() { Close(); }

std::string ProgressDisplay::Render(long done, long total, const std::string& unit,
                                    double seconds) {
  char buf[256];
  if (total >= 0) {
    constexpr int kWidth = 30;
    const int filled = total == 0 ? kWidth : static_cast<int>(kWidth * done / total);
    const int percent = total == 0 ? 100 : static_cast<int>(100 * done / total);
    std::string bar(static_cast<std::size_t>(filled), '#');
    bar.append(static_cast<std::size_t>(kWidth - filled), '-');
    std::snprintf(buf, sizeof(buf), "[%s] %ld/%ld %3d%% %ss", bar.c_str(), done, total, percent,
                  FixedText(seconds, 1).c_str());
  } else {
    const double rate = seconds > 0.0 ? static_cast<double>(done) / seconds : 0.0;
    std::snprintf(buf, sizeof(buf), "%ld%s %ss %s%s/s", done, unit.c_str(),
                  FixedText(seconds, 1).c_str(), FixedText(rate, 2).c_str(), unit.c_str());
  }
  return buf;
}

void ProgressDisplay::Draw(bool final_draw) {
  const double now = clock_.Seconds();
  if (!final_draw && now - last_draw_ < 0.1 && last_draw_ >= 0.0) return;
  last_draw_ = now;
  const std::string text = Render(done_, total_, unit_, now);
  if (interactive_) {
    platform::WriteText(out_, "\r\033[K" + text + (final_draw ? "\n" : ""));
  } else if (final_draw) {
    platform::WriteText(out_, text + "\n");
  }
}

void ProgressDisplay::Advance() {
  ++done_;
  if (interactive_) Draw(false);
}

void ProgressDisplay::Message(const std::string& line) {
  platform::WriteText(out_, (interactive_ ? "\r\033[K" : "") + line + "\n");
  if (interactive_) {
    last_draw_ = -1.0;
    Draw(false);
  }
}

void ProgressDisplay::Close() {
  if (closed_) return;
  closed_ = true;
  Draw(true);
}

}  // namespace cw

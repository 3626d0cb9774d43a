// What only a POSIX system can show: a FIFO, a device, a file-size limit.
#include "platform/files.h"
#include "platform/process.h"
#include "platform/report_file.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <tuple>

namespace cw::platform {
namespace {

TEST(ReadRegularFilePosix, AFifoWithoutWriterIsRefusedAtOnce) {
  test::TempFolder dir;
  const std::string fifo = dir / "pipe.JPG";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  auto read = std::async(std::launch::async, [&] {
    std::vector<std::uint8_t> bytes;
    FileProblem problem;
    const bool ok = ReadRegularFile(fifo, 1000, &bytes, &problem);
    return std::make_pair(ok, problem);
  });
  if (read.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    // Blocked waiting for a writer: give it one so the test can end.
    const int fd = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    read.wait();
    ::close(fd);
    FAIL() << "opening the FIFO waited for a writer";
  }
  const auto [ok, problem] = read.get();
  EXPECT_FALSE(ok);
  EXPECT_EQ(problem.kind, FileProblemKind::kNotRegular);
  EXPECT_EQ(problem.cause, "not a regular file");
}

TEST(ReadRegularFilePosix, DeviceAndNoPermission) {
  std::vector<std::uint8_t> bytes;
  FileProblem problem;
  EXPECT_FALSE(ReadRegularFile("/dev/zero", 1000, &bytes, &problem));
  EXPECT_EQ(problem.kind, FileProblemKind::kNotRegular);
  if (::geteuid() != 0) {  // root reads every file
    test::TempFolder dir;
    dir.Write("secret.JPG", "x");
    ::chmod((dir / "secret.JPG").c_str(), 0);
    EXPECT_FALSE(ReadRegularFile(dir / "secret.JPG", 1000, &bytes, &problem));
    EXPECT_EQ(problem.kind, FileProblemKind::kNoPermission);
  }
}

TEST(ReportFilePosix, AReportThatIsNotARegularFileIsRefusedWithoutWaiting) {
  test::TempFolder dir;
  const std::string fifo = dir / "results.txt";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  auto attempts = std::async(std::launch::async, [&] {
    std::string lock_error, empty_error, append_error;
    const LockOutcome lock = LockForProcess(fifo, &lock_error);
    const bool emptied = EmptyFile(fifo, &empty_error);
    const bool appended = AppendWhole(fifo, "a line\n", "", &append_error);
    return std::make_tuple(lock, emptied, appended, empty_error + "|" + append_error);
  });
  if (attempts.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    const int fd = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    attempts.wait();
    ::close(fd);
    FAIL() << "opening the FIFO waited for a reader";
  }
  const auto [lock, emptied, appended, errors] = attempts.get();
  EXPECT_EQ(lock, LockOutcome::kFailed);
  EXPECT_FALSE(emptied);
  EXPECT_FALSE(appended);
  EXPECT_EQ(errors, "not a regular file|not a regular file");
}

TEST(ReportFilePosix, ALineWrittenInPartIsCutBack) {
  PrepareProcess();  // SIGXFSZ ignored: past the limit a write fails
  test::TempFolder dir;
  const std::string report = dir / "results.txt";
  std::string error;
  ASSERT_TRUE(AppendWhole(report, "first line\n", "", &error)) << error;
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  rlimit tight = old;
  tight.rlim_cur = 11 + 20;  // room for 20 bytes of the next line
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tight), 0);
  const bool ok = AppendWhole(report, std::string(60, 'x') + "\n", "", &error);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &old), 0);
  EXPECT_FALSE(ok);
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(dir.Read("results.txt"), "first line\n");
}

}  // namespace
}  // namespace cw::platform

#pragma once

#include <QFile>
#include <QString>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

// Ends a wait on a named pipe that the code under test should never have begun, so that a test
// fails instead of hanging: after a grace period it keeps opening the pipe at `path()` for
// writing, which lets a reader blocked in open() go on, and notes when it had to.
class PipeWatchdog
{
public:
    explicit PipeWatchdog(std::function<QString()> path,
                          std::chrono::milliseconds grace = std::chrono::milliseconds(5000))
        : thread_([this, path = std::move(path), grace] {
              const auto deadline = std::chrono::steady_clock::now() + grace;
              while (!stop_) {
                  std::this_thread::sleep_for(std::chrono::milliseconds(20));
                  if (std::chrono::steady_clock::now() < deadline)
                      continue;
                  const QString target = path();
                  if (target.isEmpty())
                      continue;
                  // Succeeds only while someone has the pipe open for reading.
                  const int fd = ::open(QFile::encodeName(target).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                  if (fd >= 0) {
                      struct stat info {};
                      if (::fstat(fd, &info) == 0 && S_ISFIFO(info.st_mode))
                          released_ = true;
                      ::close(fd);
                  }
              }
          })
    {
    }

    ~PipeWatchdog()
    {
        stop_ = true;
        thread_.join();
    }

    PipeWatchdog(const PipeWatchdog&) = delete;
    PipeWatchdog& operator=(const PipeWatchdog&) = delete;

    // Whether a reader was found waiting on the pipe.
    bool released() const { return released_; }

private:
    std::atomic<bool> stop_{false};
    std::atomic<bool> released_{false};
    std::thread thread_;
};

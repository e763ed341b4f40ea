#pragma once
// For tests of a window that stays usable while its work is held: a pipe that holds whoever
// reads it until the test feeds it, and a count of what a widget painted meanwhile.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QEvent>
#include <QObject>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

namespace testworld {

// Counts what a widget painted.
struct Paints : QObject {
    int count = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++count;
        return false;
    }
};

// A map that is a pipe nobody writes yet: a copy reading it waits until the test feeds it.
// Should the copy wait where the test runs, a watchdog lets it go after a while, so that the
// test fails instead of hanging.
class HeldPipe {
public:
    explicit HeldPipe(std::filesystem::path path) : path_(std::move(path)) {
        EXPECT_EQ(::mkfifo(path_.c_str(), 0600), 0);
        watchdog_ = std::thread([this] {
            std::unique_lock lock(m_);
            if (changed_.wait_for(lock, std::chrono::seconds(20), [this] { return fed_; })) return;
            // Only a reader already waiting on the pipe is let go.
            const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) ::close(fd);
        });
    }
    // Writes `bytes` once the reader has the pipe open, and ends them there.
    void feed(const std::string& bytes) {
        {
            std::lock_guard lock(m_);
            fed_ = true;
        }
        changed_.notify_all();
        const int fd = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        ::close(fd);
    }
    ~HeldPipe() {
        {
            std::lock_guard lock(m_);
            fed_ = true;
        }
        changed_.notify_all();
        watchdog_.join();
        std::filesystem::remove(path_);
    }

private:
    std::filesystem::path path_;
    std::mutex m_;
    std::condition_variable changed_;
    bool fed_ = false;
    std::thread watchdog_;
};

}  // namespace testworld

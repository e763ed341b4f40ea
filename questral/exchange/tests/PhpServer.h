#pragma once
// PHP's built-in web server on the loopback, serving one folder: a real parser of what we send.
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <algorithm>
#include <filesystem>
#include <string>

#include "tools/SpinUntil.h"

namespace testworld {

class PhpServer {
public:
    // Starts `php -S` on a port the system picks; ok() tells whether it listens. A busy machine
    // may start it slowly, or make a start fail: it is started again until it says where it
    // listens, within a generous bound.
    explicit PhpServer(const std::filesystem::path& docroot) {
        const QString php = QStandardPaths::findExecutable("php");
        if (php.isEmpty()) return;
        installed_ = true;
        process_.setProcessChannelMode(QProcess::MergedChannels);
        QElapsedTimer clock;
        clock.start();
        const auto left = [&] { return int(std::max<qint64>(0, kEventGuardMs - clock.elapsed())); };
        for (int tries = 0; tries < 5 && base_.empty() && left() > 0; ++tries) {
            banner_.clear();
            process_.start(php, {"-n", "-S", "127.0.0.1:0", "-t", QString::fromStdString(docroot)});
            if (!process_.waitForStarted(left())) {
                stop();
                continue;
            }
            QRegularExpressionMatch port;
            while (!port.hasMatch() && process_.state() == QProcess::Running && left() > 0) {
                process_.waitForReadyRead(std::min(left(), 100));
                banner_ += QString::fromLocal8Bit(process_.readAll());
                port = QRegularExpression(R"(http://127\.0\.0\.1:(\d+))").match(banner_);
            }
            if (port.hasMatch())
                base_ = "http://127.0.0.1:" + port.captured(1).toStdString();
            else
                stop();
        }
    }
    ~PhpServer() { stop(); }
    void stop() {
        if (process_.state() == QProcess::NotRunning) return;
        process_.terminate();
        if (!process_.waitForFinished(5000)) {
            process_.kill();
            process_.waitForFinished();
        }
    }
    bool installed() const { return installed_; }
    bool ok() const { return !base_.empty(); }
    std::string url(const std::string& path) const { return base_ + path; }
    std::string banner() const { return banner_.toStdString(); }

private:
    QProcess process_;
    QString banner_;
    std::string base_;
    bool installed_ = false;
};

}  // namespace testworld

#pragma once
// PHP's built-in web server on the loopback, serving one folder: a real parser of what we send.
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <filesystem>
#include <string>

namespace testworld {

class PhpServer {
public:
    // Starts `php -S` on a port the system picks; ok() tells whether it listens.
    explicit PhpServer(const std::filesystem::path& docroot) {
        const QString php = QStandardPaths::findExecutable("php");
        if (php.isEmpty()) return;
        installed_ = true;
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.start(php, {"-n", "-S", "127.0.0.1:0", "-t", QString::fromStdString(docroot)});
        if (!process_.waitForStarted(5000)) return;
        QRegularExpressionMatch port;
        for (int i = 0; i < 50 && !port.hasMatch(); ++i) {
            process_.waitForReadyRead(100);
            banner_ += QString::fromLocal8Bit(process_.readAll());
            port = QRegularExpression(R"(http://127\.0\.0\.1:(\d+))").match(banner_);
        }
        if (port.hasMatch()) base_ = "http://127.0.0.1:" + port.captured(1).toStdString();
    }
    ~PhpServer() { stop(); }
    void stop() {
        if (process_.state() == QProcess::NotRunning) return;
        process_.terminate();
        process_.waitForFinished(5000);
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

#include "QtNet.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkInterface>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSaveFile>
#include <QTimer>
#include <QUrl>

#include "platform/AtomicFile.h"

#ifdef __linux__
#include <fcntl.h>
#endif

namespace platform {
namespace {

constexpr const char* kOnlyWeb = "Only http and https addresses are fetched";
constexpr const char* kTooBig = "The download is larger than the launcher accepts";
constexpr const char* kTimedOut = "The server did not answer in time";
constexpr const char* kCutOff = "The connection closed before the whole file had arrived";

QNetworkRequest makeRequest(const std::string& url, std::chrono::milliseconds timeout) {
    QNetworkRequest request(QUrl(QString::fromStdString(url)));
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // Redirects are followed only where they lose nothing: never from https to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(static_cast<int>(timeout.count()));
    // Bytes as they are stored: Qt drops the length of a reply it decompresses, and a body cut
    // off midway could then no longer be told from a whole one.
    request.setRawHeader("Accept-Encoding", "identity");
    return request;
}

bool isSuccess(int status) { return status >= 200 && status <= 299; }

int statusOf(QNetworkReply* reply) {
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

std::string reasonOf(QNetworkReply* reply) {
    return reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString().toStdString();
}

// Qt ends a reply whose connection closed early without an error; only the announced length
// tells (every request asks for the bytes as stored, so the length is never dropped).
bool cutShort(QNetworkReply* reply, qint64 received) {
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    return length.isValid() && received < length.toLongLong();
}

// A failure of the transfer itself (the connection, a proxy, the protocol, a redirect loop), as
// against an HTTP status Qt also reports as an error: after one of these, what arrived of the
// body is not the whole of it.
bool transferFailed(QNetworkReply* reply) {
    const int e = reply->error();
    return (e > QNetworkReply::NoError && e < QNetworkReply::ContentAccessDenied) ||
           e == QNetworkReply::ProtocolUnknownError || e == QNetworkReply::ProtocolFailure;
}

// The reason a transfer ended without a whole reply, in words for the user.
std::string failureText(QNetworkReply* reply) {
    if (reply->error() == QNetworkReply::OperationCanceledError ||
        reply->error() == QNetworkReply::TimeoutError)
        return kTimedOut;
    if (reply->error() == QNetworkReply::RemoteHostClosedError && statusOf(reply) != 0)
        return kCutOff;
    return reply->errorString().toStdString();
}

// One download in flight: the bytes go into a QSaveFile, which replaces the target only on
// commit and removes its temporary file otherwise.
class QtDownloadJob final : public QObject, public DownloadJob {
public:
    QtDownloadJob(QNetworkAccessManager& nam, const std::string& url,
                  const std::filesystem::path& file, DownloadHandlers handlers,
                  std::chrono::milliseconds timeout)
        : handlers_(std::move(handlers)) {
        if (!isFetchableUrl(url)) {
            failLater(kOnlyWeb);
            return;
        }
        file_ = std::make_unique<QSaveFile>(QString::fromStdString(file.string()));
        // Unbuffered: every block goes to the file in one write, without a copy on the way.
        if (!file_->open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
            failLater(file_->errorString().toStdString());
            file_.reset();
            return;
        }
        reply_ = nam.get(makeRequest(url, timeout));
        // A bounded buffer: when the file falls behind, the transfer waits instead of piling the
        // download up in memory, and the buffers Qt reuses stay warm in the cache.
        reply_->setReadBufferSize(kBlockSize);
        connect(reply_, &QNetworkReply::readyRead, this, [this] { takeBytes(); });
        connect(reply_, &QNetworkReply::downloadProgress, this, [this](qint64 got, qint64 total) {
            if (handlers_.progress) handlers_.progress(got, total < 0 ? 0 : total);
        });
        connect(reply_, &QNetworkReply::finished, this, [this] { end(); });
    }

    ~QtDownloadJob() override {
        if (reply_) {
            reply_->disconnect(this);
            reply_->abort();
            reply_->deleteLater();
        }
    }

    bool finished() const override { return done_; }

    void wait() override {
        if (done_) return;
        QEventLoop loop;
        waitLoop_ = &loop;
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        waitLoop_ = nullptr;
    }

private:
    void failLater(const std::string& why) {
        QTimer::singleShot(0, this, [this, why] {
            const DownloadEnd e{false, 0, 0, why};
            finish(e);
        });
    }

    // Moves what has arrived into the file through one block reused for the whole download:
    // a fresh buffer per notice would cost an allocation, page faults and a copy of the data.
    void takeBytes() {
        if (!reply_->isOpen()) return;  // aborted: nothing more to read
        const bool wanted = isSuccess(statusOf(reply_)) && !tooBig_;  // not an error page
        for (qint64 n; (n = reply_->read(block_.get(), kBlockSize)) > 0;) {
            if (!wanted || writeFailed_) continue;
            written_ += n;
            if (written_ > kMaxDownloadBytes) {
                tooBig_ = true;
                reply_->abort();
                return;
            }
            if (file_->write(block_.get(), n) != n) writeFailed_ = true;
            startWriteBack();
        }
    }

    // The save file flushes everything to the disk before it takes the target's place; handing
    // each written stretch to the disk as it comes leaves little for that last flush to wait for.
    void startWriteBack() {
#ifdef __linux__
        constexpr long long kStretch = 8 << 20;
        if (written_ - flushed_ < kStretch) return;
        ::sync_file_range(file_->handle(), flushed_, written_ - flushed_, SYNC_FILE_RANGE_WRITE);
        flushed_ = written_;
#endif
    }

    void end() {
        takeBytes();
        const int status = statusOf(reply_);
        DownloadEnd e{false, written_, status, reasonOf(reply_)};
        if (tooBig_) {
            e.status = kTooBig;
        } else if (status == 0) {
            e.status = failureText(reply_);
        } else if (!isSuccess(status)) {
            // An error page: its status and reason stand.
        } else if (reply_->error() != QNetworkReply::NoError) {
            e.status = failureText(reply_);  // cut off midway
        } else if (written_ == 0) {
            e.status = "The server sent no data";
        } else if (cutShort(reply_, written_)) {
            e.status = kCutOff;
        } else if (!writeFailed_ && file_->commit()) {
            e.ok = true;
        } else {
            e.status = "The file could not be written: " + file_->errorString().toStdString();
        }
        file_.reset();  // an uncommitted save file takes its temporary file with it
        reply_->deleteLater();
        reply_ = nullptr;
        finish(e);
    }

    // The last thing the job does: the handler may delete the job.
    void finish(const DownloadEnd& e) {
        done_ = true;
        if (waitLoop_) waitLoop_->quit();
        auto finished = std::move(handlers_.finished);
        if (finished) finished(e);
    }

    static constexpr qint64 kBlockSize = 256 << 10;

    DownloadHandlers handlers_;
    std::unique_ptr<QSaveFile> file_;
    std::unique_ptr<char[]> block_ = std::make_unique_for_overwrite<char[]>(kBlockSize);
    QNetworkReply* reply_ = nullptr;
    QEventLoop* waitLoop_ = nullptr;
    long long written_ = 0;
    long long flushed_ = 0;  // bytes handed to the disk so far
    bool tooBig_ = false;
    bool writeFailed_ = false;
    bool done_ = false;
};

}  // namespace

QtNet::QtNet(std::chrono::milliseconds timeout) : timeout_(timeout) {}

QtNet::~QtNet() = default;

QNetworkAccessManager& QtNet::manager() {
    if (!manager_) manager_ = std::make_unique<QNetworkAccessManager>();
    return *manager_;
}

HttpResponse QtNet::request(const HttpRequest& req) {
    HttpResponse out;
    if (!isFetchableUrl(req.url)) {
        out.error = kOnlyWeb;
        return out;
    }
    QNetworkRequest request = makeRequest(req.url, timeout_);
    for (const auto& [name, value] : req.headers)
        request.setRawHeader(QByteArray::fromStdString(name), QByteArray::fromStdString(value));
    const QByteArray body = QByteArray::fromStdString(req.body);
    QPointer<QNetworkReply> reply =
        req.method == "GET" && body.isEmpty()
            ? manager().get(request)
            : manager().sendCustomRequest(request, QByteArray::fromStdString(req.method), body);
    bool tooBig = false;
    bool headersIn = false;
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &loop, [&] {
        if (!req.headersOnly || statusOf(reply) == 0) return;
        headersIn = true;
        reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, &loop, [&](qint64 received, qint64) {
        if (received > kMaxDownloadBytes && !tooBig) {
            tooBig = true;
            reply->abort();
        }
    });
    if (!reply->isFinished()) loop.exec(QEventLoop::ExcludeUserInputEvents);
    out.status = statusOf(reply);
    out.statusText = reasonOf(reply);
    for (const auto& [name, value] : reply->rawHeaderPairs())
        out.headers.emplace_back(name.toStdString(), value.toStdString());
    if (tooBig) {
        out.error = kTooBig;
    } else if (headersIn) {
        out.ok = true;
    } else if (out.status == 0 || transferFailed(reply)) {
        out.error = failureText(reply);
    } else {
        out.body = reply->readAll().toStdString();
        if (req.method != "HEAD" && cutShort(reply, static_cast<qint64>(out.body.size()))) {
            out.error = kCutOff;
            out.body.clear();
        } else {
            out.ok = true;
        }
    }
    reply->deleteLater();
    return out;
}

std::unique_ptr<DownloadJob> QtNet::startDownload(const std::string& url,
                                                  const std::filesystem::path& file,
                                                  DownloadHandlers handlers) {
    return std::make_unique<QtDownloadJob>(manager(), url, file, std::move(handlers), timeout_);
}

DownloadResult QtNet::download(const std::string& url, const std::filesystem::path& file) {
    HttpRequest req;
    req.url = url;
    const HttpResponse r = request(req);
    if (!r.ok) return {false, r.error};
    if (!isSuccess(r.status))
        return {false, "The server answered " + std::to_string(r.status) + " " + r.statusText};
    if (r.body.empty()) return {false, "The server sent no data"};
    auto w = writeFileAtomic(file, r.body);
    return {w.ok, w.error};
}

std::string QtNet::serverFileName(const std::string& url) {
    HttpRequest req;
    req.url = url;
    req.headersOnly = true;
    const HttpResponse r = request(req);
    if (!r.ok) return {};
    return fileNameFromContentDisposition(r.header("Content-Disposition"));
}

bool QtNet::isConnected() {
    for (const QNetworkInterface& i : QNetworkInterface::allInterfaces()) {
        const auto flags = i.flags();
        if (flags.testFlag(QNetworkInterface::IsUp) &&
            flags.testFlag(QNetworkInterface::IsRunning) &&
            !flags.testFlag(QNetworkInterface::IsLoopBack) && !i.addressEntries().isEmpty())
            return true;
    }
    return false;
}

}  // namespace platform

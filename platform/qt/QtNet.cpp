#include "QtNet.h"

#include <QEventLoop>
#include <QNetworkInterface>
#include <QPointer>
#include <QSaveFile>
#include <QSslSocket>
#include <QTimer>
#include <QUrl>

#include "platform/AtomicFile.h"
#include "platform/HttpWire.h"

#ifdef __linux__
#include <fcntl.h>
#endif

namespace platform {
namespace {

constexpr const char* kOnlyWeb = "Only http and https addresses are fetched";
constexpr const char* kTooBig = "The download is larger than the launcher accepts";
constexpr const char* kTimedOut = "The server did not answer in time";
constexpr const char* kTooManyRedirects = "The server sent the request round in circles";
constexpr const char* kLessSafe = "The server sent the request on to an address that is not safe";
constexpr int kMaxRedirects = 10;

bool isSuccess(int status) { return status >= 200 && status <= 299; }

bool isRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// How one exchange with a server ends up: the head as it arrives, the body in stretches, and
// then exactly one `finished` (whole: the reply arrived as the server announced it).
struct ExchangeHandlers {
    // The final head (after any redirects) is in; false: nothing more is wanted (whole then).
    std::function<bool(const HttpResponseReader&)> head;
    std::function<bool(std::string_view)> body;  // false stops the transfer as a failure
    std::function<void(long long received, long long total)> progress;
    std::function<void(bool whole, const std::string& error)> finished;
};

// One request, over a connection of its own that closes after the reply. The reply's end is
// found by our own reader, so a body that stops short of its length or its last chunk is always
// a failure. Redirects are followed where they lose nothing: never from https to http.
class HttpExchange final : public QObject {
public:
    HttpExchange(const HttpRequest& request, std::chrono::milliseconds timeout,
                 ExchangeHandlers handlers)
        : method_(QString::fromStdString(request.method).toUpper().toLatin1()),
          headers_(request.headers),
          body_(request.body),
          url_(QUrl(QString::fromStdString(request.url))),
          handlers_(std::move(handlers)) {
        timer_.setSingleShot(true);
        timer_.setInterval(static_cast<int>(timeout.count()));
        connect(&timer_, &QTimer::timeout, this, [this] { finish(false, kTimedOut); });
        if (method_.isEmpty()) method_ = "GET";
        if (!isFetchableUrl(request.url) || !url_.isValid() || url_.host().isEmpty()) {
            QTimer::singleShot(0, this, [this] { finish(false, kOnlyWeb); });
            return;
        }
        QTimer::singleShot(0, this, [this] { open(); });
    }

    ~HttpExchange() override { drop(); }

    // Ends the exchange without another call to any handler.
    void cancel() {
        done_ = true;
        drop();
    }

    const HttpResponseReader& reply() const { return *reader_; }

private:
    void drop() {
        timer_.stop();
        if (!socket_) return;
        socket_->disconnect(this);
        socket_->abort();
        socket_->deleteLater();
        socket_ = nullptr;
    }

    void open() {
        drop();
        reader_ = std::make_unique<HttpResponseReader>(method_ == "HEAD");
        socket_ = new QSslSocket(this);
        const bool tls = url_.scheme().compare("https", Qt::CaseInsensitive) == 0;
        connect(socket_, tls ? &QSslSocket::encrypted : &QSslSocket::connected, this,
                [this] { send(); });
        connect(socket_, &QSslSocket::readyRead, this, [this] { readSome(); });
        connect(socket_, &QSslSocket::bytesWritten, this, [this] { timer_.start(); });
        connect(socket_, &QSslSocket::disconnected, this, [this] { ended(); });
        connect(socket_, &QSslSocket::errorOccurred, this, [this](QAbstractSocket::SocketError e) {
            if (e == QAbstractSocket::RemoteHostClosedError)
                ended();
            else
                finish(false, socket_->errorString().toStdString());
        });
        timer_.start();
        const quint16 port = static_cast<quint16>(url_.port(tls ? 443 : 80));
        if (tls)
            socket_->connectToHostEncrypted(url_.host(), port);
        else
            socket_->connectToHost(url_.host(), port);
    }

    bool callerSet(const char* name) const {
        for (const auto& [k, v] : headers_)
            if (QByteArray::fromStdString(k).compare(name, Qt::CaseInsensitive) == 0) return true;
        return false;
    }

    void send() {
        timer_.start();
        QByteArray target =
            url_.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
        if (target.isEmpty()) target = "/";
        QByteArray head = method_ + ' ' + target + " HTTP/1.1\r\nHost: " +
                          url_.authority(QUrl::RemoveUserInfo | QUrl::FullyEncoded).toLatin1() +
                          "\r\nConnection: close\r\n";
        if (!callerSet("User-Agent")) head += "User-Agent: Mozilla/5.0\r\n";
        // Bytes as they are stored: a decompressed body would have no length to check.
        if (!callerSet("Accept-Encoding")) head += "Accept-Encoding: identity\r\n";
        for (const auto& [k, v] : headers_)
            head += QByteArray::fromStdString(k) + ": " + QByteArray::fromStdString(v) + "\r\n";
        if (!body_.empty() || method_ == "POST" || method_ == "PUT")
            head += "Content-Length: " + QByteArray::number(qulonglong(body_.size())) + "\r\n";
        head += "\r\n";
        socket_->write(head);
        if (!body_.empty()) socket_->write(body_.data(), static_cast<qint64>(body_.size()));
    }

    void readSome() {
        timer_.start();
        while (socket_ && !done_ && socket_->bytesAvailable() > 0) {
            const QByteArray bytes = socket_->read(kBlock);
            const bool fine = reader_->feed(
                std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())),
                [this] { return headIn(); },
                [this](std::string_view part) { return bodyIn(part); });
            if (done_) return;
            if (redirecting_) return redirect();
            if (!fine) return finish(false, reader_->error());
            if (reader_->done()) return finish(true, {});
        }
    }

    bool headIn() {
        // A redirect's body is not wanted: the reading stops at its head.
        if (isRedirect(reader_->status()) && !reader_->header("Location").empty()) {
            redirecting_ = true;
            return false;
        }
        return !handlers_.head || handlers_.head(*reader_);
    }

    bool bodyIn(std::string_view part) {
        if (handlers_.body && !handlers_.body(part)) return false;
        if (handlers_.progress)
            handlers_.progress(reader_->bodyBytes(), std::max(0LL, reader_->contentLength()));
        return true;
    }

    void redirect() {
        redirecting_ = false;
        const QUrl next = url_.resolved(QUrl(QString::fromStdString(reader_->header("Location"))));
        const QString scheme = next.scheme().toLower();
        if (++redirects_ > kMaxRedirects) return finish(false, kTooManyRedirects);
        if ((scheme != "http" && scheme != "https") || next.host().isEmpty() ||
            (url_.scheme().toLower() == "https" && scheme != "https"))
            return finish(false, kLessSafe);
        const int status = reader_->status();
        if (status == 303 || ((status == 301 || status == 302) && method_ == "POST")) {
            if (method_ != "HEAD") method_ = "GET";
            body_.clear();
        }
        url_ = next;
        drop();
        QTimer::singleShot(0, this, [this] { open(); });
    }

    // The server closed the connection: what it sent before is read, then the reply is whole
    // only when the reader found its end.
    void ended() {
        if (done_ || !socket_) return;
        readSome();
        if (done_ || !socket_) return;
        const bool whole = reader_->closed();
        finish(whole, reader_->error());
    }

    // The last thing the exchange does: the handler may delete it.
    void finish(bool whole, const std::string& error) {
        if (done_) return;
        done_ = true;
        drop();
        auto finished = std::move(handlers_.finished);
        if (finished) finished(whole, error);
    }

    static constexpr qint64 kBlock = 256 << 10;

    QByteArray method_;
    std::vector<std::pair<std::string, std::string>> headers_;
    std::string body_;
    QUrl url_;
    ExchangeHandlers handlers_;
    std::unique_ptr<HttpResponseReader> reader_ = std::make_unique<HttpResponseReader>();
    QSslSocket* socket_ = nullptr;
    QTimer timer_;
    int redirects_ = 0;
    bool redirecting_ = false;
    bool done_ = false;
};

// One download in flight: the bytes go into a QSaveFile, which replaces the target only on
// commit and removes its temporary file otherwise.
class QtDownloadJob final : public QObject, public DownloadJob {
public:
    QtDownloadJob(const std::string& url, const std::filesystem::path& file,
                  DownloadHandlers handlers, std::chrono::milliseconds timeout)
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
        HttpRequest request;
        request.url = url;
        ExchangeHandlers h;
        h.head = [this](const HttpResponseReader& r) {
            status_ = r.status();
            reason_ = r.reason();
            return isSuccess(status_);  // an error page is not read
        };
        h.body = [this](std::string_view part) { return takeBytes(part); };
        h.progress = [this](long long got, long long total) {
            if (handlers_.progress) handlers_.progress(got, total);
        };
        h.finished = [this](bool whole, const std::string& error) { end(whole, error); };
        exchange_ = std::make_unique<HttpExchange>(request, timeout, std::move(h));
    }

    ~QtDownloadJob() override {
        if (exchange_) exchange_->cancel();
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

    bool takeBytes(std::string_view part) {
        if (written_ + static_cast<long long>(part.size()) > kMaxDownloadBytes) {
            tooBig_ = true;
            return false;
        }
        if (file_->write(part.data(), static_cast<qint64>(part.size())) !=
            static_cast<qint64>(part.size())) {
            writeFailed_ = true;
            return false;
        }
        written_ += static_cast<long long>(part.size());
        startWriteBack();
        return true;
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

    void end(bool whole, const std::string& error) {
        DownloadEnd e{false, written_, status_, reason_};
        if (tooBig_) {
            e.status = kTooBig;
        } else if (writeFailed_) {
            e.status = "The file could not be written: " + file_->errorString().toStdString();
        } else if (!whole) {
            e.status = error;
        } else if (!isSuccess(status_)) {
            // An error page: its status and reason stand.
        } else if (written_ == 0) {
            e.status = "The server sent no data";
        } else if (file_->commit()) {
            e.ok = true;
        } else {
            e.status = "The file could not be written: " + file_->errorString().toStdString();
        }
        file_.reset();  // an uncommitted save file takes its temporary file with it
        finish(e);
    }

    // The last thing the job does: the handler may delete the job.
    void finish(const DownloadEnd& e) {
        done_ = true;
        if (waitLoop_) waitLoop_->quit();
        auto finished = std::move(handlers_.finished);
        if (finished) finished(e);
    }

    DownloadHandlers handlers_;
    std::unique_ptr<QSaveFile> file_;
    std::unique_ptr<HttpExchange> exchange_;
    QEventLoop* waitLoop_ = nullptr;
    int status_ = 0;
    std::string reason_;
    long long written_ = 0;
    long long flushed_ = 0;  // bytes handed to the disk so far
    bool tooBig_ = false;
    bool writeFailed_ = false;
    bool done_ = false;
};

}  // namespace

QtNet::QtNet(std::chrono::milliseconds timeout) : timeout_(timeout) {}

QtNet::~QtNet() = default;

HttpResponse QtNet::request(const HttpRequest& req) {
    HttpResponse out;
    bool ended = false;
    bool whole = false;
    bool tooBig = false;
    std::string error;
    QEventLoop loop;
    ExchangeHandlers h;
    h.head = [&](const HttpResponseReader& r) {
        out.status = r.status();
        out.statusText = r.reason();
        out.headers = r.headers();
        return !req.headersOnly;
    };
    h.body = [&](std::string_view part) {
        if (out.body.size() + part.size() > static_cast<size_t>(kMaxDownloadBytes)) {
            tooBig = true;
            return false;
        }
        out.body.append(part);
        return true;
    };
    h.finished = [&](bool w, const std::string& e) {
        ended = true;
        whole = w;
        error = e;
        loop.quit();
    };
    HttpExchange exchange(req, timeout_, std::move(h));
    if (!ended) loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (tooBig) {
        out.error = kTooBig;
    } else if (!whole) {
        out.error = error;
    } else {
        out.ok = true;
        return out;
    }
    out.body.clear();
    return out;
}

std::unique_ptr<DownloadJob> QtNet::startDownload(const std::string& url,
                                                  const std::filesystem::path& file,
                                                  DownloadHandlers handlers) {
    return std::make_unique<QtDownloadJob>(url, file, std::move(handlers), timeout_);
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

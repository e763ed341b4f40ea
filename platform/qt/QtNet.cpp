#include "QtNet.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkInterface>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>
#include <memory>

#include "platform/AtomicFile.h"

namespace platform {
namespace {

struct Fetched {
    bool ok = false;
    std::string error;
    QByteArray body;
    QByteArray contentDisposition;
};

// One GET, waiting at most `timeout` for the whole answer. Redirects are followed only to
// http and https addresses.
Fetched fetch(const std::string& url, std::chrono::milliseconds timeout) {
    Fetched out;
    if (!isFetchableUrl(url)) {
        out.error = "Only http and https addresses are fetched";
        return out;
    }
    QNetworkAccessManager nam;
    QNetworkRequest request(QUrl(QString::fromStdString(url)));
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(static_cast<int>(timeout.count()));
    std::unique_ptr<QNetworkReply> reply(nam.get(request));
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, reply.get(), &QNetworkReply::abort);
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Maps, previews and lists are small; a server sending without end is cut off.
    bool tooBig = false;
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, reply.get(),
                     [&](qint64 received, qint64) {
                         if (received > kMaxDownloadBytes && !tooBig) {
                             tooBig = true;
                             reply->abort();
                         }
                     });
    deadline.start(timeout);
    if (!reply->isFinished()) loop.exec(QEventLoop::ExcludeUserInputEvents);
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (tooBig || reply->error() != QNetworkReply::NoError || (status != 0 && status >= 400)) {
        out.error = tooBig ? "The download is larger than the launcher accepts"
                           : reply->errorString().toStdString();
        return out;
    }
    out.body = reply->readAll();
    out.contentDisposition = reply->rawHeader("Content-Disposition");
    out.ok = true;
    return out;
}

}  // namespace

DownloadResult QtNet::download(const std::string& url, const std::filesystem::path& file) {
    Fetched f = fetch(url, timeout_);
    if (!f.ok) return {false, f.error};
    if (f.body.isEmpty()) return {false, "The server sent no data"};
    auto w = writeFileAtomic(
        file, std::string_view(f.body.constData(), static_cast<size_t>(f.body.size())));
    return {w.ok, w.error};
}

std::string QtNet::serverFileName(const std::string& url) {
    Fetched f = fetch(url, timeout_);
    if (!f.ok) return {};
    return fileNameFromContentDisposition(f.contentDisposition.toStdString());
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

#include "macos/app/SingleInstance.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QLocalSocket>

#include "macos/support/DLog.h"

namespace {
constexpr char kActivate[] = "activate\n";

// A folder of this user (not a link to one) that nobody else may read, write or enter.
bool isPrivateFolder(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
           st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

// The display this session draws on, as a name part: letters, digits, "." and "-" kept.
QString displayPart() {
    QString display = qEnvironmentVariable("WAYLAND_DISPLAY");
    if (display.isEmpty()) {
        display = qEnvironmentVariable("DISPLAY");
    }
    if (display.isEmpty()) {
        return QStringLiteral("none");
    }
    QString out;
    for (const QChar c : display) {
        out += c.isLetterOrNumber() || c == u'.' || c == u'-' ? c : QChar(u'_');
    }
    return out;
}

// This session's own folder when there is no runtime folder: "zqcamera-<uid>-<display>" in the
// temporary folder; empty when it cannot be made or is not ours alone.
QString sessionFolder() {
    const QString path =
        QDir(QDir::tempPath())
            .filePath(QStringLiteral("zqcamera-%1-%2").arg(::getuid()).arg(displayPart()));
    if (::mkdir(QFile::encodeName(path).constData(), 0700) != 0 && errno != EEXIST) {
        DLog("single instance: cannot make " + path.toStdString());
        return {};
    }
    if (!isPrivateFolder(path)) {
        DLog("single instance: " + path.toStdString() +
             " is not a private folder of this user; not used");
        return {};
    }
    return path;
}
}  // namespace

SingleInstance::SingleInstance(QString name, QObject* parent)
    : QObject(parent), name_(std::move(name)) {}

SingleInstance::~SingleInstance() {
    server_.close();
}

QString SingleInstance::sessionPath(const QString& name) {
    QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (folder.isEmpty() || !isPrivateFolder(folder)) {
        folder = sessionFolder();
    }
    return folder.isEmpty() ? QString() : QDir(folder).filePath(name);
}

bool SingleInstance::forwardToRunningInstance(int timeoutMs) {
    if (name_.isEmpty()) {
        return false;
    }
    QLocalSocket socket;
    socket.connectToServer(name_);
    if (!socket.waitForConnected(timeoutMs)) {
        return false;
    }
    socket.write(kActivate);
    socket.waitForBytesWritten(timeoutMs);
    socket.disconnectFromServer();
    return true;
}

bool SingleInstance::listen(std::function<void()> onActivate) {
    onActivate_ = std::move(onActivate);
    if (name_.isEmpty()) {
        DLog("single instance: no private folder of this session; later launches are not caught");
        return false;
    }
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_.listen(name_)) {
        // Nobody answered on it a moment ago: a socket left behind by an instance that crashed.
        QLocalServer::removeServer(name_);
        if (!server_.listen(name_)) {
            DLog("single instance: cannot listen: " + server_.errorString().toStdString());
            return false;
        }
    }
    connect(&server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_.nextPendingConnection()) {
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                const QByteArray line = socket->readAll();
                if (line.startsWith("activate") && onActivate_) {
                    onActivate_();
                }
            });
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
    return true;
}

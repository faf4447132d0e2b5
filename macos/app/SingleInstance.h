#pragma once
// Keeps the program to one instance per user session. The first instance listens on a local
// socket; a later launch finds it there, asks it to come forward and ends. The socket lives in the
// session's runtime folder (XDG_RUNTIME_DIR) and is reachable by this user only; without one (or
// with one that is not this user's private folder), in a folder of this session alone: named
// after the user and the display, made with mode 0700 in the temporary folder, and used only
// when it is a folder of this user that nobody else may enter. Never a folder every session of
// the user shares, so a program of another session is never reached.

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <functional>

class SingleInstance : public QObject {
    Q_OBJECT
  public:
    // `name` is a socket name or a full path (see sessionPath).
    explicit SingleInstance(QString name, QObject* parent = nullptr);
    // The socket `name` in this session's runtime folder (above); empty when there is none to
    // trust (then nothing listens and nothing is reached).
    static QString sessionPath(const QString& name);
    ~SingleInstance() override;
    // Stops answering later launches (and removes the socket).
    void close() { server_.close(); }

    // True when another instance answered: it has been asked to come forward and this one should
    // end. False when this instance is now the one that listens.
    bool forwardToRunningInstance(int timeoutMs = 1000);
    // Starts listening; `onActivate` runs on the main thread for every later launch.
    bool listen(std::function<void()> onActivate);
    const QString& name() const { return name_; }

  private:
    QString name_;
    QLocalServer server_;
    std::function<void()> onActivate_;
};

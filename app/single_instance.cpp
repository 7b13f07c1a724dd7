#include "app/single_instance.h"

#include <QDir>
#include <QLocalSocket>
#include <unistd.h>

namespace zpm::app {

QString instance_socket_path() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir(runtime).exists()) return runtime + "/" + kInstanceName;
    return QDir::tempPath() + "/" + kInstanceName + "-" + QString::number(getuid());
}

SingleInstance::SingleInstance(const QString& socket_path, QObject* parent) : QObject(parent), path_(socket_path) {
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, &SingleInstance::on_connection);
}

SingleInstance::~SingleInstance() { release(); }

bool SingleInstance::claim() {
    bool older_found = false;
    QLocalSocket older;
    older.connectToServer(path_);
    if (older.waitForConnected(500)) {
        older_found = true;
        older.write(QByteArray(kActivateMessage) + '\n');
        older.flush();
        older.waitForBytesWritten(500);
        // The older player keeps its end open until its process is gone.
        if (older.state() != QLocalSocket::UnconnectedState) older.waitForDisconnected(kOlderInstanceWaitMs);
    }
    older.abort();
    QLocalServer::removeServer(path_);
    server_.listen(path_);
    return older_found;
}

void SingleInstance::release() {
    if (server_.isListening()) server_.close();
}

void SingleInstance::on_connection() {
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
        auto read_message = [this, socket] {
            while (socket->canReadLine())
                if (socket->readLine().trimmed() == kActivateMessage) emit activate_received();
        };
        connect(socket, &QLocalSocket::readyRead, this, read_message);
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        read_message();
    }
}

}  // namespace zpm::app

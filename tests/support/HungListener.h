#pragma once

#include "support/ModalDriver.h"

#include <QTcpSocket>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// A port on 127.0.0.1 whose connections never complete: a listening socket with a backlog
// of one, already filled and never accepted, so the kernel drops further connection
// requests and a client waits until its own timer gives up.
class HungListener {
public:
    HungListener()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr *>(&address), length) != 0 || ::listen(m_fd, 0) != 0
            || ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            return;
        m_port = ntohs(address.sin_port);
        m_filler.connectToHost(QStringLiteral("127.0.0.1"), m_port);
        m_ready = spinUntil([this] { return m_filler.state() == QAbstractSocket::ConnectedState; }, 2000);
    }
    ~HungListener()
    {
        m_filler.abort();
        if (m_fd >= 0)
            ::close(m_fd);
    }
    HungListener(const HungListener &) = delete;
    HungListener &operator=(const HungListener &) = delete;

    bool ready() const { return m_ready; }
    quint16 port() const { return m_port; }

private:
    int m_fd = -1;
    quint16 m_port = 0;
    QTcpSocket m_filler;
    bool m_ready = false;
};

#include "host_ios/net/SocketStream.h"

#include <chrono>
#include <thread>

namespace hostios {

bool SocketStream::connect(const std::string& host, int port)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_connected = m_socket.connect(host, port);
    return m_connected;
}

int SocketStream::connectTLS(const std::string& host, int port)
{
    if (!connect(host, port))
        return 0;
    return startTLSOnTunnel(host);
}

int SocketStream::startTLSOnTunnel(const std::string& host)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (!m_connected || !m_socket.startTLS(host, m_trustedCertificates)) {
        m_connected = false;
        return 0;
    }
    return kSecured;
}

int SocketStream::read(void* buffer, int length)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (!m_connected)
        return -1;
    int n = m_socket.read(buffer, length);
    if (n == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return n;
}

int SocketStream::write(const void* bytes, int length)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (!m_connected)
        return -1;
    return m_socket.write(bytes, length);
}

bool SocketStream::close()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (m_connected)
        m_socket.close();
    m_connected = false;
    return true;
}

} // namespace hostios

#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include <unistd.h>

namespace player::testing {

// The TLS fixtures of host_ios/net/tests/make_certificates.sh (a trusted authority ca.pem and
// server certificates for 127.0.0.1 that are good, expired, for another host or from an unknown
// authority) in a temporary folder of its own, made once for a test suite.
class TestCertificates {
public:
    explicit TestCertificates(const std::string& name)
        : m_folder(std::filesystem::temp_directory_path() / (name + "-" + std::to_string(getpid())))
    {
        std::filesystem::create_directories(m_folder);
        std::string script = std::string(GLIMT_PLAYER_TEST_DIR) + "/../../host_ios/net/tests/make_certificates.sh";
        m_made = std::system(("sh " + script + " " + m_folder + " >/dev/null 2>&1").c_str()) == 0;
    }
    ~TestCertificates()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
    TestCertificates(const TestCertificates&) = delete;
    TestCertificates& operator=(const TestCertificates&) = delete;

    bool made() const { return m_made; }
    const std::string& folder() const { return m_folder; }

private:
    std::string m_folder;
    bool m_made { false };
};

// While it lives, the process trusts the test authority (SSL_CERT_FILE), as it trusted before
// afterwards.
class TrustedTestAuthority {
public:
    explicit TrustedTestAuthority(const TestCertificates& certificates)
    {
        if (const char* previous = std::getenv("SSL_CERT_FILE"))
            m_previous = previous;
        setenv("SSL_CERT_FILE", (certificates.folder() + "/ca.pem").c_str(), 1);
    }
    ~TrustedTestAuthority()
    {
        if (m_previous)
            setenv("SSL_CERT_FILE", m_previous->c_str(), 1);
        else
            unsetenv("SSL_CERT_FILE");
    }
    TrustedTestAuthority(const TrustedTestAuthority&) = delete;
    TrustedTestAuthority& operator=(const TrustedTestAuthority&) = delete;

private:
    std::optional<std::string> m_previous;
};

} // namespace player::testing

// fetchPage over TLS against a loopback server with a throw-away certificate: verified
// against the CA file of the limits, refused without it, and one connection for calls that
// share a handle pool; verified against a certificate folder looked up by hash.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "net/fetch_page.h"
#include "net/handle_pool.h"
#include "net/trust_store.h"
#include "support/app_fixture.h"
#include "support/test_certificate.h"

namespace pel {
namespace {

// The server's task queue gets one task per accepted connection.
class CountingQueue : public httplib::TaskQueue {
  public:
    explicit CountingQueue(std::atomic<int>& accepted) : accepted_(accepted) {}
    void enqueue(std::function<void()> fn) override {
        ++accepted_;
        pool_.enqueue(std::move(fn));
    }
    void shutdown() override { pool_.shutdown(); }

  private:
    std::atomic<int>& accepted_;
    httplib::ThreadPool pool_{4};
};

TEST(Tls, PageComesOverAVerifiedConnectionAndTheConnectionIsReused) {
    testing::TestCertificate pem;
    ASSERT_TRUE(testing::makeTestCertificate(testing::makeTempDirectory("pelnoria-tls"), pem));
    httplib::SSLServer server(pem.certificate.c_str(), pem.key.c_str());
    ASSERT_TRUE(server.is_valid());
    std::atomic<int> connections{0};
    server.new_task_queue = [&] { return new CountingQueue(connections); };
    server.Get("/p", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("secure page", "text/plain");
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread thread([&] { server.listen_after_bind(); });
    const std::string url = "https://127.0.0.1:" + std::to_string(port) + "/p";

    // Verification stays on: a certificate no CA file vouches for is refused.
    FetchOptions untrusted;
    EXPECT_EQ(fetchPage(url, untrusted), "");

    {
        HandlePool pool(2);
        for (int i = 0; i < 3; ++i) {
            FetchOptions options;
            options.limits.caFile = pem.certificate.string();
            options.handlePool = &pool;
            EXPECT_EQ(fetchPage(url, options), "secure page");
        }
    }  // the pool closes its connection: the server's stop need not wait for it
    EXPECT_EQ(connections.load(), 2);
    server.stop();
    thread.join();
    std::filesystem::remove_all(pem.certificate.parent_path());
}

// A folder holding `certificate` under its hash name, as the system's certificate folder
// holds each of its certificates.
std::filesystem::path hashedFolder(const std::filesystem::path& folder,
                                   const std::filesystem::path& certificate) {
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(certificate, folder / "trusted.pem");
    const std::string command = "openssl rehash '" + folder.string() + "' 2>/dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0);
    return folder;
}

TEST(Tls, CertificateFolderIsLookedUpByHashAndStillVerifies) {
    const std::filesystem::path dir = testing::makeTempDirectory("pelnoria-tls-folder");
    testing::TestCertificate pem;
    testing::TestCertificate other;
    std::filesystem::create_directories(dir / "site");
    std::filesystem::create_directories(dir / "other");
    ASSERT_TRUE(testing::makeTestCertificate(dir / "site", pem));
    ASSERT_TRUE(testing::makeTestCertificate(dir / "other", other));
    const std::filesystem::path trusting = hashedFolder(dir / "trusting", pem.certificate);
    const std::filesystem::path foreign = hashedFolder(dir / "foreign", other.certificate);
    EXPECT_TRUE(isHashedCertificateFolder(trusting));
    EXPECT_FALSE(isHashedCertificateFolder(dir / "site"));  // PEM files, no hash names
    EXPECT_FALSE(isHashedCertificateFolder(dir / "missing"));

    httplib::SSLServer server(pem.certificate.c_str(), pem.key.c_str());
    ASSERT_TRUE(server.is_valid());
    server.Get("/p", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("secure page", "text/plain");
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread thread([&] { server.listen_after_bind(); });
    const std::string url = "https://127.0.0.1:" + std::to_string(port) + "/p";

    FetchOptions trusted;
    trusted.limits.caFolder = trusting.string();
    EXPECT_EQ(fetchPage(url, trusted), "secure page");
    // A folder of other certificates vouches for nothing here.
    FetchOptions untrusted;
    untrusted.limits.caFolder = foreign.string();
    EXPECT_EQ(fetchPage(url, untrusted), "");
    // A CA file, when one is given, is what is trusted.
    FetchOptions fileWins;
    fileWins.limits.caFolder = trusting.string();
    fileWins.limits.caFile = other.certificate.string();
    EXPECT_EQ(fetchPage(url, fileWins), "");

    server.stop();
    thread.join();
    std::filesystem::remove_all(dir);
}

TEST(Tls, SystemCertificateFolderIsHashedOrNotUsed) {
    const std::string folder = systemCertificateFolder();
    if (!folder.empty()) {
        EXPECT_TRUE(isHashedCertificateFolder(folder));
    }
    // What the program's settings start from.
    EXPECT_EQ(buildSettings().net.caFolder, folder);
}

}  // namespace
}  // namespace pel

// A chapter page answered with 429 and a Retry-After is asked again once the wait it names has
// passed, and the chapter arrives.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>
#include <vector>

#include "download/download_start.h"
#include "support/app_fixture.h"
#include "text/encoding.h"

namespace pel {
namespace {

using Clock = std::chrono::steady_clock;

// The test runs its own httplib server instead of the shared loopback one, so that the chapter
// handler can stamp each request's arrival time and pick its answer by how many requests came
// before it.
TEST(RetryAfter, A429IsWaitedOutAsItSaysAndTheChapterArrives) {
    httplib::Server server;
    std::mutex mutex;
    std::vector<Clock::time_point> asked;
    server.Get("/r/", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(gbk("<dl>\r\n<dd><a href=\"/r/1.html\">第一章</a></dd>\r\n</dl>\r\n"),
                        "text/html");
    });
    // The handler runs on a server thread, so `asked` is guarded by the mutex. Only the first
    // request gets the 429 with a one-second Retry-After, and its body lacks the content markers
    // that every later answer carries.
    server.Get("/r/1.html", [&](const httplib::Request&, httplib::Response& res) {
        std::lock_guard lock(mutex);
        asked.push_back(Clock::now());
        if (asked.size() == 1) {
            res.status = 429;
            res.set_header("Retry-After", "1");
            res.set_content("slow down", "text/html");
            return;
        }
        res.set_content(gbk("<div id=\"content\">正文一<br />\r\n<script>read3();</script>"
                            "<script>bdshare();</script>\r\n</div>"),
                        "text/html");
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread listener([&] { server.listen_after_bind(); });
    // Polling is_running keeps the download from starting before the listen loop has begun.
    while (!server.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const std::string base = "http://127.0.0.1:" + std::to_string(port);

    {
        // The fixture lives inside this block, so it is destroyed before the server is stopped and
        // joined.
        testing::AppFixture fixture([&](AppSettings& s) {
            s.sites.baseUrl[2] = base;
            s.sites.domainMarker[2] = "127.0.0.1:" + std::to_string(port);
        });
        AppState& app = fixture.app();
        ResultSlot slot;
        slot.bookUrl = base + "/r/";
        slot.name = gbk("慢站");
        app.search.resultSlots[2].set(slot);
        app.search.selectedSite.store(2);
        startDownload(app);
        ASSERT_TRUE(fixture.waitIdle());

        std::lock_guard lock(mutex);
        // There are exactly two requests: the 429 and one retry. The 950 ms bound leaves 50 ms of
        // slack below the one second the site named.
        ASSERT_EQ(asked.size(), 2u);
        // The test's own retry pauses are a few milliseconds: the second wait is the site's.
        EXPECT_GE(asked[1] - asked[0], std::chrono::milliseconds(950));
        // No chapter stayed empty.
        EXPECT_EQ(app.bannerText.get(), gbk("保存成功"));
        std::ifstream in(fixture.dir() / gbkToUtf8(gbk("慢站.txt")), std::ios::binary);
        const std::string book((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
        // The saved chapter is its title line, its body line and a blank line, each ending in
        // CRLF.
        EXPECT_EQ(book, gbk("第一章\r\n正文一\r\n\r\n"));
    }
    server.stop();
    listener.join();
}

}  // namespace
}  // namespace pel

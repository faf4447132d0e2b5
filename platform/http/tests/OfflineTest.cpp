// Transport failures of a machine without network, made real inside a private namespace.
#include "HttpTestSupport.h"
#include "NamespaceThread.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// A name lookup stays inside the namespace only when it goes by files and DNS: other name
// services (a resolver daemon, nscd) answer over Unix sockets from outside it.
bool lookupsStayInside() {
    if (std::filesystem::exists("/var/run/nscd/socket")) {
        return false;
    }
    std::ifstream nss("/etc/nsswitch.conf");
    std::string line;
    while (std::getline(nss, line)) {
        if (line.rfind("hosts:", 0) == 0) {
            std::istringstream words(line.substr(6));
            std::string word;
            while (words >> word) {
                if (word != "files" && word != "dns") {
                    return false;
                }
            }
        }
    }
    return true;
}

using namespace httptest;
using platform::HttpClient;
namespace code = platform::HttpErrorCode;

TEST(HttpOffline, NoRouteAndNoNameServiceHaveTheirOwnCodes) {
    NamespaceThread ns;
    if (!ns.ok()) {
        GTEST_SKIP() << "no permission to make a network namespace";
    }
    // Built on the namespace thread, the client's worker (and curl's resolver threads) live
    // in the namespace, where not even loopback is up.
    auto client = ns.run([] { return std::make_unique<HttpClient>(); });
    struct Case {
        const char* url;
        int code;
    };
    const Case cases[] = {
        {"https://10.213.9.9/api", code::NotConnectedToInternet},
        {"https://nowhere.invalid/api", code::CannotFindHost},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        if (c.code == code::CannotFindHost && !lookupsStayInside()) {
            continue;
        }
        platform::HttpRequest request{"GET", c.url};
        request.timeout = 20s;
        Outcome out = exchange(*client, request);
        EXPECT_EQ(out.code(), c.code) << (out.error ? out.error->message : "");
    }
    client.reset();
}

}  // namespace

/*
 * Runs a Python script as a child process, learns its ports from the JSON line it prints, and
 * steers it over plain HTTP with libcurl. The constructor makes sure the certificates exist, forks
 * and execs the script, and keeps the write end of the child's stdin, which is the child's
 * lifeline: stop() closes it first and sends signals only if that is not enough. The methods that
 * script, read or reset the server go through call(), which depends on the control port read at
 * start-up and turns transport errors, a status other than 200 and unparsable replies into
 * std::runtime_error.
 */
#include "testbed/cloud/CloudServer.h"

#include "testbed/cloud/CloudPaths.h"

#include <curl/curl.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace testbed {
namespace {

using Clock = std::chrono::steady_clock;

std::string readFirstLine(const std::string& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

// A file counts only when it opens and holds at least one byte; peek() catches empty files that a
// broken-off run may leave behind. The contents are not checked.
bool certificatesComplete(const std::string& dir) {
    for (const char* name : {"ca.pem", "server.pem", "server.key", "other.pem", "other.key",
                             "pinned-key.txt", "unpinned-key.txt"}) {
        std::ifstream in(dir + "/" + name);
        if (!in || in.peek() == std::ifstream::traits_type::eof()) {
            return false;
        }
    }
    return true;
}

// Runs argv to its end; returns its exit status (-1 when it could not run).
int runProcess(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& a : args) {
        // execv wants char* without const but does not write through it. The pointers stay valid
        // because args outlives argv and is not changed.
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid < 0) {
        return -1;
    }
    if (pid == 0) {
        execv(argv[0], argv.data());
        // _exit skips the atexit handlers and stdio buffers copied from the parent, which would
        // otherwise run or be flushed twice. The caller sees 127 when execv failed.
        _exit(127);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Waits for pid to end, up to timeout; true when it has ended (and was reaped).
bool waitFor(pid_t pid, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        int status = 0;
        pid_t r = waitpid(pid, &status, WNOHANG);
        // ECHILD means there is no such child left to reap, so it counts as ended; otherwise the
        // loop would run on to the deadline for nothing.
        if (r == pid || (r < 0 && errno == ECHILD)) {
            return true;
        }
        // Checked after waitpid, so even a timeout of zero looks at the process once.
        if (Clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

size_t collect(char* data, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    // curl treats any count other than the one it passed in as a write error and aborts the
    // transfer.
    return size * count;
}

}  // namespace

std::string CloudServer::ensureCertificates() {
    const std::string dir = ZQ_CLOUD_CERTS_DIR;
    if (!certificatesComplete(dir)) {
        int rc = runProcess({"/bin/sh", ZQ_CLOUD_MAKE_CERTS, dir, ZQ_CLOUD_OPENSSL});
        // An exit status of 0 is not enough: the files are looked at again, so a script that ends
        // well but leaves one out still fails here.
        if (rc != 0 || !certificatesComplete(dir)) {
            throw std::runtime_error("CloudServer: making the test certificates in " + dir +
                                     " failed (exit " + std::to_string(rc) + ")");
        }
    }
    return dir;
}

CloudServer::CloudServer() : CloudServer(Options{}) {}

CloudServer::CloudServer(Options options) {
    static std::once_flag curlInit;
    // curl_global_init must come before the first easy handle and run once for the process,
    // however many servers are built and from whichever threads.
    std::call_once(curlInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    certsDir_ = ensureCertificates();
    pinnedKey_ = readFirstLine(certsDir_ + "/pinned-key.txt");
    unpinnedKey_ = readFirstLine(certsDir_ + "/unpinned-key.txt");

    std::vector<std::string> args = {ZQ_CLOUD_PYTHON3, ZQ_CLOUD_SCRIPT, "--certs", certsDir_};
    if (!options.routesDir.empty()) {
        args.insert(args.end(), {"--routes", options.routesDir});
    }
    // Each setting becomes its own pair of arguments, in order: "greeting=hi" is passed as --set
    // greeting=hi.
    for (const auto& s : options.settings) {
        args.insert(args.end(), {"--set", s});
    }
    // Built before the fork, because allocating memory in the child of a multithreaded process
    // could deadlock on a heap lock that another thread held.
    std::vector<char*> argv;
    for (const auto& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);

    // Close-on-exec everywhere, so a second server never inherits the first one's stdin pipe
    // (which would keep the first alive after its owner has gone).
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0) {
        throw std::runtime_error("CloudServer: pipe failed");
    }
    if (pipe2(out, O_CLOEXEC) != 0) {
        close(in[0]);
        close(in[1]);
        throw std::runtime_error("CloudServer: pipe failed");
    }
    pid_ = fork();
    if (pid_ < 0) {
        for (int fd : {in[0], in[1], out[0], out[1]}) {
            close(fd);
        }
        throw std::runtime_error("CloudServer: fork failed");
    }
    if (pid_ == 0) {
        // Only async-signal-safe calls between fork and exec. The server also leaves when
        // this process dies, since the kernel then closes the write end of its stdin.
        dup2(in[0], STDIN_FILENO);
        // dup2 clears close-on-exec on the copy, so stdin and stdout survive execv while the four
        // pipe descriptors themselves close.
        dup2(out[1], STDOUT_FILENO);
        execv(argv[0], argv.data());
        _exit(127);
    }
    // The parent must drop the child's ends. If it kept out[1], read() would never report the end
    // of the output after a child that died early, and the start would wait for the whole timeout.
    close(in[0]);
    close(out[1]);
    stdinFd_ = in[1];

    // The server prints one JSON line with its ports once it listens.
    std::string line;
    const auto deadline = Clock::now() + options.startTimeout;
    bool eof = false;
    while (line.find('\n') == std::string::npos && !eof) {
        // The time left is worked out anew on each turn, so interrupted polls and output that
        // arrives in pieces do not stretch the wait beyond startTimeout.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            break;
        }
        pollfd p{out[0], POLLIN, 0};
        int r = poll(&p, 1, static_cast<int>(left.count()));
        if (r < 0 && errno == EINTR) {
            continue;
        }
        if (r <= 0) {
            continue;
        }
        char buf[512];
        ssize_t n = read(out[0], buf, sizeof buf);
        if (n > 0) {
            line.append(buf, static_cast<size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            // A read error other than EINTR ends the loop just as a closed pipe does.
            eof = true;
        }
    }
    close(out[0]);
    // Parsing without exceptions turns bad or empty text into a discarded value, which fails
    // is_object() below. When no newline came, find() gives npos and substr() takes the whole
    // text.
    nlohmann::json ready = nlohmann::json::parse(line.substr(0, line.find('\n')), nullptr, false);
    if (!ready.is_object() || !ready.contains("port")) {
        // The destructor does not run for an object whose constructor throws, so the child is
        // stopped and reaped here.
        stop();
        throw std::runtime_error("CloudServer: the fake cloud did not start (" +
                                 std::string(eof ? "it exited" : "no ready line in time") +
                                 "; its output: '" + line + "')");
    }
    port_ = ready["port"].get<int>();
    unpinnedPort_ = ready["unpinnedPort"].get<int>();
    controlPort_ = ready["controlPort"].get<int>();
    url_ = "https://127.0.0.1:" + std::to_string(port_);
    unpinnedUrl_ = "https://127.0.0.1:" + std::to_string(unpinnedPort_);
}

CloudServer::~CloudServer() {
    stop();
}

// Gives the child 5 seconds after its stdin closes, 2 more after SIGTERM and up to 5 after
// SIGKILL, so about 12 seconds at worst. Both members go back to -1, which makes a second call do
// nothing.
void CloudServer::stop() {
    if (stdinFd_ >= 0) {
        close(stdinFd_);  // the server leaves when its stdin ends
        stdinFd_ = -1;
    }
    if (pid_ > 0) {
        if (!waitFor(pid_, std::chrono::seconds(5))) {
            kill(pid_, SIGTERM);
            if (!waitFor(pid_, std::chrono::seconds(2))) {
                kill(pid_, SIGKILL);
                waitFor(pid_, std::chrono::seconds(5));
            }
        }
        pid_ = -1;
    }
}

std::string CloudServer::url(std::string_view host) const {
    return "https://" + std::string(host) + ":" + std::to_string(port_);
}

std::string CloudServer::unpinnedUrl(std::string_view host) const {
    return "https://" + std::string(host) + ":" + std::to_string(unpinnedPort_);
}

std::string CloudServer::caFile() const {
    return certsDir_ + "/ca.pem";
}

std::vector<std::string> CloudServer::resolveEntries(
    std::initializer_list<std::string> hosts) const {
    std::vector<std::string> entries;
    for (const auto& host : hosts) {
        for (int port : {port_, unpinnedPort_}) {
            entries.push_back(host + ":" + std::to_string(port) + ":127.0.0.1");
        }
    }
    return entries;
}

nlohmann::json CloudServer::call(const std::string& method, const std::string& target,
                                 const std::string& body) const {
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) {
        throw std::runtime_error("CloudServer: curl_easy_init failed");
    }
    const std::string address = "http://127.0.0.1:" + std::to_string(controlPort_) + target;
    std::string reply;
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, address.c_str());
    // Keeps proxy settings in the environment from diverting this loopback request.
    curl_easy_setopt(c, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, 30L);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &reply);
    if (method == "POST") {
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
        // curl keeps only the pointer, so body has to live until curl_easy_perform returns. The
        // explicit size below stops curl from measuring it with strlen.
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.c_str());
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    }
    CURLcode rc = curl_easy_perform(c);
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    // The list must stay alive during the transfer, and is freed before the checks so that the
    // throwing paths release it too.
    curl_slist_free_all(headers);
    if (rc != CURLE_OK) {
        throw std::runtime_error("CloudServer: control " + target +
                                 " failed: " + curl_easy_strerror(rc));
    }
    nlohmann::json value = nlohmann::json::parse(reply, nullptr, false);
    if (status != 200 || value.is_discarded()) {
        throw std::runtime_error("CloudServer: control " + target + " answered " +
                                 std::to_string(status) + ": " + reply);
    }
    return value;
}

void CloudServer::script(std::string_view path, const nlohmann::json& reply) {
    call("POST", "/control/script",
         nlohmann::json{{"path", std::string(path)}, {"reply", reply}}.dump());
}

nlohmann::json CloudServer::requests(std::string_view path) const {
    std::string target = "/control/requests";
    if (!path.empty()) {
        // The path travels as a query value, so it is escaped: "/api/v1/x" becomes
        // "%2Fapi%2Fv1%2Fx". An empty path never gets here, which matters because curl_easy_escape
        // reads a length of 0 as a request to call strlen.
        std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(),
                                                                 curl_easy_cleanup);
        char* escaped = curl_easy_escape(curl.get(), path.data(), static_cast<int>(path.size()));
        target += "?path=" + std::string(escaped ? escaped : "");
        curl_free(escaped);
    }
    return call("GET", target, {});
}

void CloudServer::reset() {
    call("POST", "/control/reset", "{}");
}

nlohmann::json CloudServer::control(std::string_view name, const nlohmann::json& args) {
    return call("POST", "/control/" + std::string(name), args.dump());
}

}  // namespace testbed

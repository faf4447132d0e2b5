#pragma once
// Test support: clips made by ffmpeg and a plain-HTTP server for them on 127.0.0.1
// (testbed/clips/clip_server.py), stopped by the destructor or by stop().

#include <fcntl.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace cliptest {

// A clip of `seconds` of SMPTE colour bars (320 x 240 unless given), 25 pictures a second, with
// a silent AAC track, its index at the front; false when ffmpeg failed.
inline bool makeClip(const std::filesystem::path& file, int seconds,
                     const std::string& size = "320x240") {
    const std::string command =
        std::string(ZQ_FFMPEG) + " -nostdin -loglevel error -y -f lavfi -i smptebars=size=" + size +
        ":rate=25 " + "-f lavfi -i anullsrc=r=8000:cl=mono -t " + std::to_string(seconds) +
        " -c:v libx264 -pix_fmt yuv420p -g 25 -c:a aac -shortest -movflags +faststart '" +
        file.string() + "' </dev/null >/dev/null 2>&1";
    return std::system(command.c_str()) == 0 && std::filesystem::exists(file);
}

class ClipServer {
  public:
    explicit ClipServer(const std::filesystem::path& folder) {
        int out[2], in[2];
        if (pipe(out) != 0 || pipe(in) != 0) {
            throw std::runtime_error("pipe");
        }
        pid_ = fork();
        if (pid_ == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            close(in[1]);
            close(out[0]);
            const std::string script = std::string(ZQ_SOURCE_DIR) + "/testbed/clips/clip_server.py";
            execl(ZQ_PYTHON3, ZQ_PYTHON3, script.c_str(), folder.c_str(), nullptr);
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        stdin_ = in[1];
        FILE* reader = fdopen(out[0], "r");
        int port = 0;
        if (!reader || std::fscanf(reader, "port %d", &port) != 1) {
            stop();
            throw std::runtime_error("clip server did not start");
        }
        // It prints nothing more; the pipe can go.
        std::fclose(reader);
        port_ = port;
    }
    ~ClipServer() { stop(); }
    ClipServer(const ClipServer&) = delete;
    ClipServer& operator=(const ClipServer&) = delete;

    std::string url(const std::string& name) const {
        return "http://127.0.0.1:" + std::to_string(port_) + "/" + name;
    }
    int port() const { return port_; }

    void stop() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
        if (stdin_ >= 0) {
            close(stdin_);
            stdin_ = -1;
        }
    }

  private:
    pid_t pid_ = -1;
    int stdin_ = -1;
    int port_ = 0;
};

}  // namespace cliptest

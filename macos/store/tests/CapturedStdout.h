#pragma once
// Sends what the program writes to standard output (the service log) into a file while the
// object lives; text() reads it back once the capture has ended.

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

namespace storetest {

class CapturedStdout {
  public:
    explicit CapturedStdout(std::filesystem::path file) : file_(std::move(file)) {
        flush();
        saved_ = dup(STDOUT_FILENO);
        const int fd = open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, STDOUT_FILENO);
        close(fd);
    }
    ~CapturedStdout() { end(); }
    CapturedStdout(const CapturedStdout&) = delete;
    CapturedStdout& operator=(const CapturedStdout&) = delete;

    void end() {
        if (saved_ < 0) {
            return;
        }
        flush();
        dup2(saved_, STDOUT_FILENO);
        close(saved_);
        saved_ = -1;
    }

    std::string text() {
        end();
        std::ifstream in(file_);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

  private:
    static void flush() {
        std::fflush(stdout);
        std::cout.flush();
    }

    std::filesystem::path file_;
    int saved_ = -1;
};

}  // namespace storetest

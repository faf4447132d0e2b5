// The client's routes by name and the ways between them and out of the program, for the
// screens' controllers: navigation always replaces the whole route stack. What shows the routes
// is the application root (`MyApp`, an `AppPages::Host`), and what ends the program is the
// host process's; the program's entry point installs both. Main queue only.
#pragma once

#include <functional>
#include <string>

namespace nimbrel {

class AppPages {
  public:
    static constexpr const char* kLogin = "/login";
    static constexpr const char* kHome = "/home";

    // What shows the routes.
    class Host {
      public:
        virtual ~Host() = default;
        virtual void replaceRoutes(const std::string& route) = 0;
        virtual const std::string& route() const = 0;
    };
    static void setHost(Host* host);
    // A host that goes takes itself out; another one installed meanwhile stays.
    static void removeHost(const Host* host);

    // Replaces every route by `route`, one main-queue turn later (the caller may belong to the
    // screen that goes). Without a host nothing changes.
    static void offAllNamed(const std::string& route);
    // The route shown now; empty without a host.
    static std::string current();

    // What ends the program with an exit code; without one installed, `quit` ends nothing and
    // says so in the log.
    static void setQuitHandler(std::function<void(int)> quit);
    static void quit(int code);
};

}  // namespace nimbrel

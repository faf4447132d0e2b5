#pragma once
// The image-loading cache of the alert screens: a view shows its placeholder at once and the
// picture at an address once it is on disk. Pictures are fetched over https only (hosts of the
// service domain pinned, as the request road pins them) into the cache folder, under the
// address made into a safe file name, and read from there the next time. A view given another
// address meanwhile keeps the newer one; a picture that cannot be had leaves the placeholder.
// Main thread only.

#include <QImage>
#include <QLabel>
#include <QPointer>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace platform {
class HttpClient;
}

class AlertImageCache {
  public:
    static AlertImageCache& shared();

    // Shows `placeholder` in `view`, then the picture at `url`; an empty or non-https address
    // keeps the placeholder. Pictures fill the view, or fit it with their proportions kept.
    void setImage(QLabel* view, const std::string& url, const QImage& placeholder,
                  Qt::AspectRatioMode mode = Qt::IgnoreAspectRatio);

    // $XDG_CACHE_HOME/ZQCameraDemo/covers
    static std::filesystem::path folder();
    static std::filesystem::path fileFor(const std::string& url);
    // Forgets the client, so the next fetch uses the transport settings in force then.
    void reset();
    // Removes every kept picture (sign-out: the next account sees none of the last one's).
    void clear();

  private:
    void show(QLabel* view, const QImage& image);
    void fetch(const std::string& url);

    std::unique_ptr<platform::HttpClient> client_;
    // Views waiting for an address, and the address each view shows now.
    std::map<std::string, std::vector<QPointer<QLabel>>> waiting_;
    std::map<QLabel*, std::string> wanted_;
    std::map<QLabel*, Qt::AspectRatioMode> modes_;
};

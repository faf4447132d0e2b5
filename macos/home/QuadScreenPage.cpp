// The quad tab's page in the program: the quad view's page of four live tiles.
#include "macos/home/MultiScreenPage.h"
#include "macos/quad/MultiScreenVC.h"

namespace {

// Passes each call to one MultiScreenVC, so the home window needs only the MultiScreenPage
// interface and not the quad view's own type.
class QuadScreenPage : public MultiScreenPage {
  public:
    QuadScreenPage() : page_(std::make_unique<MultiScreenVC>()) {}
    QWidget* view() override { return page_.get(); }
    void playWithCameraList(const std::vector<singleCameraModel>& cameras,
                            const std::string& groupID) override {
        page_->playWithCameraList(cameras, groupID);
    }
    void showAddGroupView() override { page_->showAddGroupView(); }
    void stopAll() override { page_->stopAll(); }
    void setFullAction(std::function<void()> action) override {
        page_->setFullAction(std::move(action));
    }
    void updateFullscreenIcon() override { page_->updateFullscreenIcon(); }
    void playerFullscreenModel(bool full) override { page_->playerFullscreenModel(full); }
    // The page takes whole pixels: toSize() rounds to the nearest, so 640.6 becomes 641.
    void updateVCLayout(QSizeF size) override { page_->updateVCLayout(size.toSize()); }

  private:
    // Keeps ownership even when the view is placed in a parent widget; destroy this object before
    // that parent, or both would delete the page.
    std::unique_ptr<MultiScreenVC> page_;
};

}  // namespace

std::unique_ptr<MultiScreenPage> makeQuadScreenPage() {
    return std::make_unique<QuadScreenPage>();
}

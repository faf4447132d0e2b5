/*
 * Provides a quad page that only fills its area with dark grey: playing, stopping and layout calls
 * have no effect.
 */
#include "macos/home/MultiScreenPage.h"

namespace {

class EmptyMultiScreenPage : public MultiScreenPage {
  public:
    EmptyMultiScreenPage() : view_(std::make_unique<QWidget>()) {
        // Without this a child widget would not paint the palette's window colour.
        view_->setAutoFillBackground(true);
        QPalette pal = view_->palette();
        pal.setColor(QPalette::Window, QColor(0x33, 0x33, 0x33));
        view_->setPalette(pal);
    }
    QWidget* view() override { return view_.get(); }
    void playWithCameraList(const std::vector<singleCameraModel>&, const std::string&) override {}
    void showAddGroupView() override {}
    void stopAll() override {}
    void setFullAction(std::function<void()> action) override { full_ = std::move(action); }
    void updateFullscreenIcon() override {}
    void playerFullscreenModel(bool) override {}
    void updateVCLayout(QSizeF) override {}

  private:
    // Owned here even after the view is placed in a parent, so this page must be destroyed before
    // that parent.
    std::unique_ptr<QWidget> view_;
    std::function<void()> full_;
};

}  // namespace

std::unique_ptr<MultiScreenPage> makeEmptyMultiScreenPage() {
    return std::make_unique<EmptyMultiScreenPage>();
}

#pragma once
// The main window's side bar: three tabs (cameras, quad view, alerts), a local-files button that
// opens the snapshot/recordings pop-over, and an avatar button that opens the account pop-over.
// It decides nothing: each choice goes to a callback the home window sets. After a snapshot has
// been saved it shakes the local-files button to draw the eye to it.

#include <QPointer>
#include <QPushButton>
#include <QVariantAnimation>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/foundation/NotificationCenter.h"

class AboutMeVC;
class localFileTypeVC;

inline constexpr const char* kShowSnapAnimationNotificationName =
    "kShowSnapAnimationNotificationName";

// A button showing one image normally and another while pressed or selected; the title is
// coloured by the selected state. There is no hover look.
class TabbarBtn : public QPushButton {
    Q_OBJECT
  public:
    explicit TabbarBtn(QWidget* parent = nullptr);

    bool selected() const { return selected_; }
    void setSelected(bool selected);
    // Recolours a non-empty title; an empty title stays empty.
    void setFontColor(const QColor& color);
    const QString& downImageName() const { return downImageName_; }
    void setDownImageName(QString name) { downImageName_ = std::move(name); }
    const QString& normalImageName() const { return normalImageName_; }
    void setNormalImageName(QString name) { normalImageName_ = std::move(name); }
    // The image now shown and the title colour now used.
    const QString& shownImageName() const { return shownImage_; }
    const QColor& fontColor() const { return fontColor_; }
    // The turn of the shake animation, in radians (0 at rest).
    double rotation() const { return rotation_; }
    void setRotation(double radians);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    void showImage(const QString& name);

    bool selected_ = false;
    QString downImageName_;
    QString normalImageName_;
    QString shownImage_;
    QColor fontColor_;
    double rotation_ = 0;
};

class SideTabView : public QWidget {
    Q_OBJECT
  public:
    explicit SideTabView(const QRect& frame, QWidget* parent = nullptr);
    ~SideTabView() override;

    void loadNib();
    void selectItmeWithIndex(std::int64_t index);
    void itembtnClicked(TabbarBtn* sender);
    void avtorClick(QWidget* sender);
    void localFileAction(QWidget* sender);
    QWidget* popOver();
    QWidget* localPopOver();
    void animationAction();
    void beginShakeAnimation();

    const std::function<void()>& avator() const { return avator_; }
    void setAvator(std::function<void()> block) { avator_ = std::move(block); }
    const std::function<void(std::int64_t)>& localFile() const { return localFile_; }
    void setLocalFile(std::function<void(std::int64_t)> block) { localFile_ = std::move(block); }
    const std::function<void(std::int64_t)>& itemAction() const { return itemAction_; }
    void setItemAction(std::function<void(std::int64_t)> block) { itemAction_ = std::move(block); }
    // The item action for the three tabs: tag 1 cameras, 2 quad view, 3 alerts; other tags do
    // nothing.
    void setTabActions(std::function<void()> cameras, std::function<void()> quad,
                       std::function<void()> alerts);
    TabbarBtn* cameraBtn() const { return cameraBtn_; }
    TabbarBtn* quadScrBtn() const { return quadScrBtn_; }
    TabbarBtn* alertBtn() const { return alertBtn_; }
    TabbarBtn* localBtn() const { return localBtn_; }
    QPushButton* avatarBtn() const { return avatarBtn_; }
    AboutMeVC* aboutMe() const { return aboutMe_; }
    localFileTypeVC* localFileType() const { return localFileType_; }
    // The running shake, or null.
    QVariantAnimation* shakeAnimation() const { return shake_; }

    static constexpr double kShakeAngle = 0.12217304763960307;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void showPopOver(QWidget* popover, QWidget* sender);
    void layoutChildren();

    std::function<void()> avator_;
    std::function<void(std::int64_t)> localFile_;
    std::function<void(std::int64_t)> itemAction_;
    QWidget* view_ = nullptr;
    TabbarBtn* cameraBtn_ = nullptr;
    TabbarBtn* quadScrBtn_ = nullptr;
    TabbarBtn* alertBtn_ = nullptr;
    TabbarBtn* localBtn_ = nullptr;
    QPushButton* avatarBtn_ = nullptr;
    TabbarBtn* lastSelected_ = nullptr;
    QPointer<QWidget> popOver_;
    QPointer<QWidget> localPopOver_;
    AboutMeVC* aboutMe_ = nullptr;
    localFileTypeVC* localFileType_ = nullptr;
    QPointer<QVariantAnimation> shake_;
    platform::ObserverToken snapObserver_;
    std::shared_ptr<SideTabView*> alive_ = std::make_shared<SideTabView*>(this);
};

// The folder a local-file choice of the side bar opens: 11 the signed-in account's snapshots,
// 22 its recordings; none for any other kind or with no account.
std::optional<std::string> localFolderOfKind(std::int64_t kind);

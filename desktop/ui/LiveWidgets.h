// Widgets the camera tab's live pane and the quad tiles share: the texture a player draws
// into, icon buttons, the busy mark, the quality button with its menu, and the countdown tips.
#pragma once

#include <QMenu>
#include <QToolButton>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "desktop/core/Observable.h"
#include "desktop/core/Textures.h"

class QLabel;

namespace nimbrel {

// Shows the latest picture of one plugin texture, scaled to fill the widget; dark grey while
// the id is 0 or no picture has come.
class TextureView : public QWidget {
    Q_OBJECT
  public:
    explicit TextureView(QWidget* parent = nullptr);
    ~TextureView() override;
    void setTextureId(int64_t id);
    int64_t textureId() const { return textureId_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    // Tells the textures the size this view shows its texture at (none while hidden).
    void reportSize();

    int64_t textureId_ = 0;
    int watch_ = 0;
    // The picture painted last, and how many distinct pictures were painted (also kept in the
    // property "picturesPainted", for the benchmarks).
    std::shared_ptr<const TextureFrame> lastPainted_;
    uint64_t picturesPainted_ = 0;
};

// A flat button showing the picture of `iconName` ("images/ostrevanlive/..."); the name is kept
// in the property "iconName".
class IconButton : public QToolButton {
    Q_OBJECT
  public:
    explicit IconButton(const std::string& iconName, QWidget* parent = nullptr);
    void setIconName(const std::string& iconName);
    std::string iconName() const { return iconName_; }

  private:
    std::string iconName_;
};

// The white circular busy mark; it turns while shown.
class BusyMark : public QWidget {
    Q_OBJECT
  public:
    explicit BusyMark(QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    int angle_ = 0;
    int timer_ = 0;
    void timerEvent(QTimerEvent* event) override;
};

// The quality button: a grey box with the quality's display name. A click opens the menu of
// `entries()` (the menu stays empty without entries), or, while there is no camera, runs
// `onNoCamera`. Choosing an entry runs `onChoose`.
class QualityPopMenu : public QToolButton {
    Q_OBJECT
  public:
    struct Source {
        std::function<std::string()> deviceId;
        std::function<int64_t()> quality;
        std::function<std::vector<int64_t>()> entries;
        std::function<void(int64_t)> onChoose;
        std::function<void()> onNoCamera;
    };
    QualityPopMenu(Source source, QWidget* parent = nullptr);
    // The display name of `quality` for the camera `deviceId`.
    static QString createText(const std::string& deviceId, int64_t quality);
    void refresh();
    // The menu last opened (tests choose from it), or nothing.
    QMenu* menu() const { return menu_; }
    void open();

  private:
    Source source_;
    QMenu* menu_ = nullptr;
};

// The countdown tips: the optional note bubble above a dark strip with the note icon, the time
// left (or "Have stopped") and the "Continue" link.
class CountdownTips : public QWidget {
    Q_OBJECT
  public:
    CountdownTips(Observable<int64_t>& countdown, Observable<bool>& noteShown,
                  std::function<void()> onContinue, QWidget* parent = nullptr);
    QString remainingText() const;
    QLabel* note() const { return note_; }
    void place(const QRect& area, int bottomGap);

  private:
    Observable<int64_t>& countdown_;
    QLabel* note_;
    QLabel* remaining_;
    QToolButton* continue_;
    IconButton* tipIcon_;
};

}  // namespace nimbrel

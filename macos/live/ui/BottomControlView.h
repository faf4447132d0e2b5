#pragma once
// The player's control bar in alert mode: speaker (tag 0), snapshot (tag 1), play (tag 2) and
// full screen (tag 4), left to right. A click calls the delegate's operation for the button's
// tag. The pane changes a button's look by its position: a button is selected or not, and each
// state has its picture.

#include <QPushButton>
#include <QWidget>
#include <array>
#include <string>
#include <vector>

class BottomControlViewDelegate {
  public:
    virtual ~BottomControlViewDelegate() = default;
    virtual void BottomControlViewMuteAction() {}
    virtual void BottomControlViewSnapAction() {}
    virtual void BottomControlViewPlayAction() {}
    virtual void BottomControlViewFullScreenAction() {}
};

class BottomControlView : public QWidget {
    Q_OBJECT
  public:
    struct Look {
        const char* normal;
        const char* selected;
    };
    // The live bar's five looks (speaker, snapshot, play, record, full screen) and the alert
    // bar's four.
    static const std::vector<Look>& liveLooks();
    static const std::vector<Look>& alertLooks();

    explicit BottomControlView(QWidget* parent = nullptr);
    // The four buttons of alert mode.
    void initAlertMode();
    void setDelegate(BottomControlViewDelegate* delegate) { delegate_ = delegate; }

    // Toggle the selected state of the button at `position` and show the look of the new state
    // from the live bar's list / from the alert bar's list.
    void updateIconAtIndex(int position);
    void updateAlertIconAtIndex(int position);
    // The play button (position 2): selected with the play look / not selected with the pause
    // look.
    void playIcon();
    void pauseIcon();

    int buttonCount() const { return static_cast<int>(buttons_.size()); }
    QPushButton* buttonAt(int position) const;
    int tagAt(int position) const;
    bool isSelectedAt(int position) const;
    // The picture name the button shows.
    std::string lookAt(int position) const;
    // What a click on a button does.
    void dispatch(int tag);

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    struct Button {
        QPushButton* view = nullptr;
        int tag = 0;
        bool selected = false;
        std::string look;
    };
    void setLook(int position, const std::string& look);
    void updateIcon(int position, const std::vector<Look>& looks);
    void layoutButtons();

    BottomControlViewDelegate* delegate_ = nullptr;
    std::vector<Button> buttons_;
};

#pragma once
// The strip of icon buttons under a player: speaker (tag 0), snapshot (tag 1), play / stop
// (tag 2), record (tag 3) and full screen (tag 4). A new bar is in normal mode with all five;
// initAlertMode() makes it the alert bar without record, whose full-screen button keeps tag 4
// at position 3. A click calls the delegate's operation for the button's tag and changes no
// look: the owner flips a button's look by its position once the action took effect.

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
    virtual void BottomControlViewRecordAction() {}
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

    static constexpr int kStripHeight = 48;
    static constexpr int kButtonSize = 24;

    // A normal-mode bar with its five buttons.
    explicit BottomControlView(QWidget* parent = nullptr);
    // Rebuilds the bar in alert mode (four buttons); the mode stays for the bar's life.
    void initAlertMode();
    bool alertmode() const { return alertmode_; }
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
    void build(bool alertmode);
    void setLook(int position, const std::string& look);
    void updateIcon(int position, const std::vector<Look>& looks);
    void layoutButtons();

    bool alertmode_ = false;
    BottomControlViewDelegate* delegate_ = nullptr;
    std::vector<Button> buttons_;
};

#pragma once
// The drop-up selector on a player's control bar. Collapsed (25 high) it shows one button with
// the current choice; a click opens a column of the other choices above it (the view grows
// upward: 24 per offered choice + 29), and picking one hands it to `didSel` and closes the
// column. It changes nothing by itself: the owner confirms a choice with loadResolution().
//
// Two modes, fixed when built: resolution mode lists a camera's stream qualities by their
// display names (the callback gets the quality number); play-rate mode lists "x1", "x2" and
// "x4" (the callback gets the text).

#include <QWidget>
#include <functional>
#include <string>
#include <vector>

class ZQButton;

class ZQResolutionView : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kCollapsedHeight = 25;

    // Resolution mode without a camera; the button shows "x1" until a camera is loaded.
    explicit ZQResolutionView(QWidget* parent = nullptr);
    // Resolution mode for one camera (the list loads with loadCameraParamWithCameraID()).
    ZQResolutionView(const std::string& cameraID, QWidget* parent);
    // Switches a new selector to play-rate mode: "x1", "x2", "x4" with "x1" chosen.
    void initWithPlayRateMode();

    // Collapses the selector, drops the option buttons and lists the camera's qualities with its
    // saved choice (or, without one, its default) as the current one.
    void loadCameraParamWithCameraID(const std::string& cameraID);
    // Makes `text` the current choice and titles the selection button with its name.
    void loadResolution(const std::string& text);
    // A rate's own text; a quality's display name, "" for a number the camera does not list.
    std::string getResolutionName(const std::string& text) const;
    // Opens or closes the column (the selection button's click).
    void toggleAction();

    void setDidSel(std::function<void(const std::string&)> block) { didSel_ = std::move(block); }

    bool playRateMode() const { return playRateMode_; }
    bool isExpand() const { return isExpand_; }
    const std::string& selectedQuliNum() const { return selectedQuliNum_; }
    const std::string& cameraID() const { return cameraID_; }
    // Every choice in display order (quality numbers or rate texts).
    const std::vector<std::string>& entries() const { return ResolutionArray_; }
    // The choices the column offers: every one but the current, in order.
    std::vector<std::string> offered() const;
    ZQButton* SelBtn() const { return SelBtn_; }
    const std::vector<ZQButton*>& btnArray() const { return btnArray_; }
    // The selection button's title.
    std::string shown() const;
    // An option button's click: the offered choice at `tag`.
    void SelAction(int tag);
    // The user's pick of a listed choice by its text (an option button's click).
    void choose(const std::string& text);

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void build();
    void setHeight(int height);
    void clearOptions();
    void layoutButtons();

    bool playRateMode_ = false;
    bool isExpand_ = false;
    std::function<void(const std::string&)> didSel_;
    ZQButton* SelBtn_ = nullptr;
    std::vector<std::string> ResolutionArray_;
    std::vector<ZQButton*> btnArray_;
    std::string selectedQuliNum_;
    std::string cameraID_;
};

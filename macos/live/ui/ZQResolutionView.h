#pragma once
// The picker under the player, in play-rate mode: "x1", "x2" and "x4", "x1" shown at first.
// Choosing an entry calls `didSel` with its text; loadResolution() shows an entry without
// calling it.

#include <QComboBox>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

class ZQResolutionView : public QWidget {
    Q_OBJECT
  public:
    explicit ZQResolutionView(QWidget* parent = nullptr);
    void initWithPlayRateMode();

    void setDidSel(std::function<void(const std::string&)> block) { didSel_ = std::move(block); }
    void loadResolution(const std::string& text);

    std::vector<std::string> entries() const;
    std::string shown() const;
    // What the user's choice of an entry does.
    void choose(const std::string& text);

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    QComboBox* box_ = nullptr;
    std::function<void(const std::string&)> didSel_;
};

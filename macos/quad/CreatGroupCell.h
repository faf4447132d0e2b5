#pragma once
// The last row of the home window's quad-group list: a light-blue rounded card saying "create
// a group", with a clear button over it whose click runs `tapAction`. The home window registers
// it for the identifier "CreatGroupCell" and shows it 46 high. Main thread only.

#include <QWidget>
#include <functional>

class QLabel;
class ZQButton;

class CreatGroupCell : public QWidget {
    Q_OBJECT
  public:
    static constexpr const char* kIdentifier = "CreatGroupCell";
    static constexpr int kRowHeight = 46;

    explicit CreatGroupCell(QWidget* parent = nullptr);

    void setTapAction(std::function<void()> block) { tapAction_ = std::move(block); }
    const std::function<void()>& tapAction() const { return tapAction_; }
    void selectCellAction();

    QWidget* background() const { return background_; }
    QLabel* titleLabel() const { return titleLabel_; }
    ZQButton* button() const { return button_; }

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    std::function<void()> tapAction_;
    QWidget* background_ = nullptr;
    QLabel* titleLabel_ = nullptr;
    ZQButton* button_ = nullptr;
};

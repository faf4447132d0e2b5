#pragma once
// One quad group of the home window's list: the group's 2 x 2 cover, its name and a delete
// button, with the selected look while the group plays.

#include <QPushButton>
#include <string>

#include "macos/home/HomeRowCard.h"
#include "macos/quad/QuadTableModel.h"

class QuadCoverView;

class QuadTableCellDelegate {
  public:
    virtual ~QuadTableCellDelegate() = default;
    virtual void QuadTableCellDeleAction(const std::string& groupId) { (void)groupId; }
};

class QuadTableCell : public HomeRowCard {
    Q_OBJECT
  public:
    explicit QuadTableCell(QWidget* parent = nullptr);

    void setModel(const QuadTableModel& model);
    const QuadTableModel& model() const { return model_; }
    void setDelegate(QuadTableCellDelegate* delegate) { delegate_ = delegate; }
    void deleAction();

    QuadCoverView* image() const { return image_; }
    QPushButton* deleBtn() const { return deleBtn_; }

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    QuadTableModel model_;
    QuadTableCellDelegate* delegate_ = nullptr;
    QuadCoverView* image_ = nullptr;
    QPushButton* deleBtn_ = nullptr;
};

// The quad tab's screens: the group list with the create button, the page of four tiles of the
// selected group, one tile, and the group editor dialog.
#pragma once

#include <QFrame>
#include <QPointer>
#include <QWidget>
#include <array>
#include <optional>
#include <string>

#include "desktop/ui/DialogPage.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class QGridLayout;
class QStackedWidget;

namespace nimbrel {

class QuadController;
class QuadLiveController;
class QuadAddController;
class TextureView;
class BusyMark;
class IconButton;
class CountdownTips;
class QualityPopMenu;

// One tile: the video of one camera, its busy mark and tips, and its bottom bar.
class QuadLiveView : public QWidget {
    Q_OBJECT
  public:
    QuadLiveView(QuadLiveController* controller, QWidget* parent);
    QuadLiveController* controller() const { return controller_; }
    QRect videoBox() const;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void relayout();
    QuadLiveController* controller_;
    QWidget* area_;
    TextureView* video_;
    BusyMark* busy_;
    CountdownTips* tips_;
    QWidget* bar_;
    IconButton* play_;
    IconButton* sound_;
    QualityPopMenu* quality_;
};

class QuadView : public QWidget {
    Q_OBJECT
  public:
    explicit QuadView(QWidget* parent = nullptr);
    QuadController* controller() const { return controller_; }
    // The tile in `slot`, or nothing when the slot shows the placeholder.
    QuadLiveView* tile(int slot) const;
    // Opens the group editor for `name`, or for a new group.
    static void openEditor(std::optional<std::string> name);

  private:
    void rebuildGroups();
    void redrawPage();
    void relayout();

    QuadController* controller_;
    QWidget* left_;
    QLabel* title_;
    QWidget* groupsHost_;
    QVBoxLayout* groupsLayout_;
    QStackedWidget* right_;
    QLabel* header_;
    IconButton* edit_;
    QWidget* page_;
    QGridLayout* grid_;
    std::array<QPointer<QWidget>, 4> slots_{};
};

class QuadAddDialog : public DialogPage {
    Q_OBJECT
  public:
    explicit QuadAddDialog(std::optional<std::string> name);
    ~QuadAddDialog() override;
    QuadAddController* controller() const { return controller_; }

  private:
    void rebuildGrid();
    QuadAddController* controller_;
    QWidget* gridHost_;
    QGridLayout* grid_;
    QLineEdit* name_;
    QPushButton* done_;
};

}  // namespace nimbrel

#pragma once
// One camera card of the group editor's grid: the camera's preview picture and name, and a
// round badge that shows the tile number once the camera is picked. A click anywhere on the
// card calls `selection` with the camera id. Main thread only.

#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>

class QLabel;
class ZQButton;

// One offered camera of the editor.
struct selectionModel {
    bool isSelected = false;
    std::int64_t playIndex = 0;  // tile 1 to 4 of a picked camera; 0 otherwise
    std::string cameraID;
};

class SelectionItem : public QWidget {
    Q_OBJECT
  public:
    static constexpr int Width = 190;
    static constexpr int Height = 88;

    explicit SelectionItem(QWidget* parent = nullptr);

    void setModel(const selectionModel& model);
    const selectionModel& model() const { return model_; }
    void setCameraID(const std::string& cameraID);
    const std::string& cameraID() const { return cameraID_; }
    void setSelectedWithIndex(std::int64_t index);
    void unselected();
    void setSelection(std::function<void(const std::string&)> block) {
        selection_ = std::move(block);
    }

    ZQButton* selBtn() const { return selBtn_; }
    ZQButton* clickArea() const { return clickArea_; }
    QLabel* name() const { return name_; }
    QLabel* cover() const { return cover_; }

  private:
    std::string cameraID_;
    selectionModel model_;
    std::function<void(const std::string&)> selection_;
    QWidget* bgView_ = nullptr;
    QLabel* cover_ = nullptr;
    QLabel* name_ = nullptr;
    ZQButton* selBtn_ = nullptr;
    ZQButton* clickArea_ = nullptr;
};

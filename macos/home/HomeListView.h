#pragma once
// The home window's one list: a vertical column of row views in a scroll view, asked of a data
// source, with one selected row and no highlight of its own (rows draw their selected look).
// Row views are kept per identifier and reused on the next reload. Esc posts
// "kEscKeyDownNotificationName".

#include <QScrollArea>
#include <functional>
#include <map>
#include <string>
#include <vector>

class HomeListView : public QScrollArea {
    Q_OBJECT
  public:
    struct DataSource {
        std::function<int()> numberOfRows;
        std::function<int(int row)> heightOfRow;
        std::function<std::string(int row)> identifierOfRow;
        // Makes a new view for an identifier.
        std::function<QWidget*(const std::string& identifier)> makeView;
        // Gives a view its row.
        std::function<void(QWidget* view, int row)> configure;
        std::function<void()> selectionDidChange;
    };

    explicit HomeListView(QWidget* parent = nullptr);
    void setDataSource(DataSource source) { source_ = std::move(source); }

    void reloadData();
    // Gives one row its model again; nothing for an index that is not a row.
    void reloadRow(int row);
    int numberOfRows() const { return static_cast<int>(rows_.size()); }
    QWidget* viewAtRow(int row) const;

    // -1 for none.
    int selectedRow() const { return selectedRow_; }
    // Replaces the selection and reports the change (also for the same row).
    void selectRowIndexes(int row);
    // The row at a point of the list's document.
    int rowAt(QPoint documentPoint) const;

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void layoutRows();

    DataSource source_;
    QWidget* document_ = nullptr;
    std::vector<QWidget*> rows_;
    std::vector<std::string> rowIdentifiers_;
    std::map<std::string, std::vector<QWidget*>> pool_;
    int selectedRow_ = -1;
};

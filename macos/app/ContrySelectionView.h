#pragma once
// The country and calling-code picker: a white overlay over the login window's content with a
// title, a search row, the list of countries of "countrycode.json" (file order) with their
// calling codes, and a bottom bar with the marked country's name and Done. Typing narrows the
// list to names containing the text (case-insensitive); a click marks a row; Done hands the
// first marked entry's code and name to `didselContry` and removes the overlay; Cancel only
// removes it. The picker stores nothing.

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/json/Json.h"

class BaseTableView;
class QStandardItemModel;
class ZQButton;
class KVRBAnswerButton;

class ContrySelectionModel {
  public:
    ContrySelectionModel(std::int64_t code, std::string name);
    std::string ContryName;
    std::string ContryCode;
    std::string locale;
    std::string isSelected = "no";
};

class ContrySelectionCell : public QWidget {
    Q_OBJECT
  public:
    // The width of the name in a row.
    static constexpr int kNameWidth = 190;

    explicit ContrySelectionCell(QWidget* parent = nullptr);
    void setModel(std::shared_ptr<ContrySelectionModel> model);
    const std::shared_ptr<ContrySelectionModel>& model() const { return model_; }
    QLabel* contryName() const { return contryName_; }
    QLabel* contryCode() const { return contryCode_; }
    QLabel* checkBox() const { return checkBox_; }

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    std::shared_ptr<ContrySelectionModel> model_;
    QWidget* bgView_ = nullptr;
    QLabel* contryName_ = nullptr;
    QLabel* contryCode_ = nullptr;
    QLabel* checkBox_ = nullptr;
};

class ContrySelectionView : public QWidget {
    Q_OBJECT
  public:
    using Callback = std::function<void(const std::string& code, const std::string& name)>;

    explicit ContrySelectionView(const QRect& frame, QWidget* parent = nullptr);

    void loadContryCode();
    static std::optional<platform::Json> dictionaryWithJsonString(
        const std::optional<std::string>& text);
    int numberOfRowsInTableView() const;
    // The cell of a row of the shown list (made on demand).
    ContrySelectionCell* cellForRow(int row);
    void loadSelection(int row);
    void searchContryWithString(const std::string& text);
    void doneAction();
    void cancelAction();

    const Callback& didselContry() const { return didselContry_; }
    void setDidselContry(Callback callback) { didselContry_ = std::move(callback); }
    QLabel* contryLabel() const { return contryLabel_; }
    QLineEdit* searchField() const { return searchField_; }
    const std::vector<std::shared_ptr<ContrySelectionModel>>& contryList() const {
        return contryList_;
    }
    const std::vector<std::shared_ptr<ContrySelectionModel>>& searchContryList() const {
        return searchContryList_;
    }
    BaseTableView* tableView();
    QWidget* bottomView() const { return bottomView_; }
    QWidget* searchHolder() const { return searchHolder_; }
    // True while the shown list is the search list.
    bool isSearching() const;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void initUI();
    void makeBottomView();
    void makeSearchView();
    void makeTableView();
    void reloadData();
    void layoutChildren();
    const std::vector<std::shared_ptr<ContrySelectionModel>>& shownList() const;

    Callback didselContry_;
    QWidget* bottomView_ = nullptr;
    QLabel* titleLabel_ = nullptr;
    QLabel* contryLabel_ = nullptr;
    QLineEdit* searchField_ = nullptr;
    QWidget* searchHolder_ = nullptr;
    QWidget* searchBox_ = nullptr;
    QLabel* searchIcon_ = nullptr;
    ZQButton* doneBtn_ = nullptr;
    KVRBAnswerButton* cancelBtn_ = nullptr;
    BaseTableView* tableView_ = nullptr;
    QStandardItemModel* tableModel_ = nullptr;
    std::vector<std::shared_ptr<ContrySelectionModel>> contryList_;
    std::vector<std::shared_ptr<ContrySelectionModel>> searchContryList_;
};

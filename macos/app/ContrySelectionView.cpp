/*
 * Builds the picker's widgets in the constructor and drives them from two lists: contryList_ holds
 * the entries read from the file, searchContryList_ those matching the typed text, as shared
 * pointers to the same entries. shownList picks one of them and reloadData rebuilds the rows from
 * it. A click travels through the table's selection model to loadSelection, which writes the marks
 * into the shared entries and has the cells read them again. doneAction looks for the mark in
 * contryList_ alone, so a choice made while searching has to be marked there too.
 */
#include "macos/app/ContrySelectionView.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QStandardItemModel>
#include <algorithm>
#include <cstdio>

#include "macos/app/CountryFile.h"
#include "macos/kit/ColorHex.h"
#include "macos/kit/KVRBAnswerButton.h"
#include "macos/kit/SmallViews.h"
#include "macos/kit/ZQButton.h"
#include "macos/support/CameraUtils.h"
#include "macos/support/DLog.h"
#include "platform/ui/ImageAssets.h"

namespace {

QString localized(const char* key) {
    return QString::fromStdString(CameraLocalizedString(key));
}

// The transparent background lets the parent's colour show through. Vertical centring is added
// here, so callers pass only the horizontal alignment.
QLabel* plainLabel(QWidget* parent, std::uint32_t color, int size, Qt::Alignment align) {
    auto* label = new QLabel(parent);
    QFont f = label->font();
    f.setPixelSize(size);
    label->setFont(f);
    label->setAlignment(align | Qt::AlignVCenter);
    label->setStyleSheet(
        QStringLiteral("background: transparent; color: %1;").arg(colorWithRGB(color).name()));
    return label;
}

QWidget* whiteView(QWidget* parent, std::uint32_t rgb = 0xFFFFFF) {
    auto* v = new QWidget(parent);
    v->setAutoFillBackground(true);
    QPalette pal = v->palette();
    pal.setColor(QPalette::Window, colorWithRGB(rgb));
    v->setPalette(pal);
    return v;
}

// Works byte by byte. The unsigned char parameter matters: a negative char, as in the bytes of
// accented letters, would be undefined input for tolower.
std::string lowerText(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

}  // namespace

// Keeps the code as display text with its plus sign, so 86 becomes "+86". The 32 bytes hold the
// longest 64-bit number with sign and terminator. This same text is what doneAction hands out.
ContrySelectionModel::ContrySelectionModel(std::int64_t code, std::string name)
    : ContryName(std::move(name)) {
    char text[32];
    std::snprintf(text, sizeof text, "+%lld", static_cast<long long>(code));
    ContryCode = text;
}

ContrySelectionCell::ContrySelectionCell(QWidget* parent) : QWidget(parent) {
    bgView_ = whiteView(this);
    contryName_ = plainLabel(this, 0x223239, 14, Qt::AlignLeft);
    contryCode_ = plainLabel(this, 0x5C737B, 14, Qt::AlignRight);
    checkBox_ = new QLabel(this);
    checkBox_->setScaledContents(true);
    checkBox_->setPixmap(platform::ui::ImageAssets::pixmap("icon_selected"));
    checkBox_->hide();
}

// Copies the entry's present state into the labels; the cell does not watch the entry, so a
// changed mark shows only after another call. A null model is stored, but the texts already shown
// stay.
void ContrySelectionCell::setModel(std::shared_ptr<ContrySelectionModel> model) {
    model_ = std::move(model);
    if (!model_) {
        return;
    }
    contryCode_->setText(QString::fromStdString(model_->ContryCode));
    const bool selected = model_->isSelected == "yes";
    checkBox_->setVisible(selected);
    for (QLabel* label : {contryName_, contryCode_}) {
        QFont f = label->font();
        f.setPixelSize(14);
        f.setBold(selected);
        label->setFont(f);
    }
    // A few names are longer than the row has room for: they end in "…" and show whole in
    // their tip.
    const QString name = QString::fromStdString(model_->ContryName);
    // Measured after the loop above has set the font, because a marked row is bold and bold text
    // is wider: a name that fits unmarked may need shortening once marked.
    const QString shown =
        QFontMetrics(contryName_->font()).elidedText(name, Qt::ElideRight, kNameWidth);
    contryName_->setText(shown);
    contryName_->setToolTip(shown == name ? QString() : name);
}

// The name spans 20 to 210 and the code starts at the width less 110, so the two stay apart from a
// width of 320 upwards. In a row 48 high the labels start at 14 and end at 34.
void ContrySelectionCell::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int w = width(), h = height();
    bgView_->setGeometry(rect());
    contryName_->setGeometry(20, h / 2 - 10, kNameWidth, 20);
    checkBox_->setGeometry(w - 16 - 18, h / 2 - 9, 18, 18);
    contryCode_->setGeometry(w - 50 - 60, h / 2 - 10, 60, 20);
}

ContrySelectionView::ContrySelectionView(const QRect& frame, QWidget* parent) : QWidget(parent) {
    setGeometry(frame);
    initUI();
}

// The order counts: the list is loaded before makeTableView, whose reloadData creates the rows
// from it, and the table comes last because layoutChildren takes its presence as the sign that the
// other widgets exist.
void ContrySelectionView::initUI() {
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    titleLabel_ = plainLabel(this, 0x263238, 16, Qt::AlignHCenter);
    titleLabel_->setText(localized("login_phone_country"));
    loadContryCode();
    makeBottomView();
    makeSearchView();
    makeTableView();
    layoutChildren();
}

std::optional<platform::Json> ContrySelectionView::dictionaryWithJsonString(
    const std::optional<std::string>& text) {
    return CountryFile::dictionaryWithJsonString(text);
}

// Fills the lists only; the rows follow when reloadData runs. A missing file, broken JSON or a
// "countrycodes" that is not an array leaves both lists empty, and the picker opens without rows.
void ContrySelectionView::loadContryCode() {
    contryList_.clear();
    searchContryList_.clear();
    const auto file = dictionaryWithJsonString(CountryFile::text());
    if (!file || !file->is_object() || !file->contains("countrycodes") ||
        !(*file)["countrycodes"].is_array()) {
        return;
    }
    // Entries are not filtered: one lacking its members still makes a row, with the code "+0" and
    // an empty name.
    for (const auto& entry : (*file)["countrycodes"]) {
        auto model = std::make_shared<ContrySelectionModel>(CountryFile::codeValue(entry),
                                                            CountryFile::textMember(entry, "en"));
        model->locale = CountryFile::textMember(entry, "locale");
        contryList_.push_back(std::move(model));
    }
}

void ContrySelectionView::makeBottomView() {
    bottomView_ = whiteView(this);
    doneBtn_ = new ZQButton(bottomView_);
    doneBtn_->setCorRadis(2);
    doneBtn_->setBgColor(mainColor());
    doneBtn_->setTitleColor(Qt::white);
    doneBtn_->setTitleFontSize(13);
    doneBtn_->setTitle(localized("common_done"));
    doneBtn_->setAction([this] { doneAction(); });
    doneBtn_->updateButtonApperaceWithState(doneBtn_->buttonState());
    contryLabel_ = plainLabel(bottomView_, 0x223239, 14, Qt::AlignLeft);
}

void ContrySelectionView::makeSearchView() {
    searchHolder_ = whiteView(this);
    searchBox_ = whiteView(searchHolder_, 0xEDF1F2);
    searchIcon_ = new QLabel(searchBox_);
    searchIcon_->setScaledContents(true);
    searchIcon_->setPixmap(platform::ui::ImageAssets::pixmap("search"));
    searchField_ = new QLineEdit(searchBox_);
    searchField_->setFrame(false);
    searchField_->setPlaceholderText(QStringLiteral("Search your country"));
    QFont f = searchField_->font();
    f.setPixelSize(12);
    searchField_->setFont(f);
    searchField_->setStyleSheet(QStringLiteral("background: transparent; color: #223239;"));
    // Runs at every change of the text, clearing included, which brings the full list back.
    connect(searchField_, &QLineEdit::textChanged, this,
            [this](const QString& text) { searchContryWithString(text.toStdString()); });
    cancelBtn_ = new KVRBAnswerButton(searchHolder_);
    cancelBtn_->setHasBorder(false);
    cancelBtn_->setNoSep(true);
    cancelBtn_->setCanSelected(false);
    cancelBtn_->setBackgroundNormalColor(Qt::transparent);
    cancelBtn_->setBackgroundHoverColor(Qt::transparent);
    cancelBtn_->setBackgroundHighlightColor(Qt::transparent);
    cancelBtn_->setNormalColor(colorWithRGB(0x223239));
    cancelBtn_->setHoverColor(colorWithRGB(0x223239));
    cancelBtn_->setHighlightColor(colorWithRGB(0x223239));
    cancelBtn_->setTitleFontSize(12);
    cancelBtn_->setTitle(localized("common_cancel"));
    cancelBtn_->setAction([this] { cancelAction(); });
    cancelBtn_->updateButtonApperaceWithState(cancelBtn_->buttonState());
}

// Creates the table on first use and returns the same one afterwards. The geometry given here is
// provisional; layoutChildren replaces it.
BaseTableView* ContrySelectionView::tableView() {
    if (!tableView_) {
        tableView_ = new BaseTableView(this);
        tableView_->setGeometry(10, 10, 200, 200);
        tableView_->setTabKeyNavigation(false);
    }
    return tableView_;
}

void ContrySelectionView::makeTableView() {
    BaseTableView* table = tableView();
    tableModel_ = new QStandardItemModel(0, 1, table);
    table->setModel(tableModel_);
    table->horizontalHeader()->hide();
    table->verticalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    table->verticalHeader()->setDefaultSectionSize(48);
    table->setShowGrid(false);
    table->setFrameShape(QFrame::NoFrame);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->setStyleSheet(QStringLiteral(
        "QTableView { background: rgb(240, 242, 242); selection-background-color: transparent; }"));
    reloadData();
}

// The text is checked as well as the list, so a search without matches shows an empty table and
// not the full list. The list is checked too because searchContryWithString can be called without
// typing.
bool ContrySelectionView::isSearching() const {
    return !searchContryList_.empty() || (searchField_ && !searchField_->text().isEmpty());
}

const std::vector<std::shared_ptr<ContrySelectionModel>>& ContrySelectionView::shownList() const {
    return isSearching() ? searchContryList_ : contryList_;
}

int ContrySelectionView::numberOfRowsInTableView() const {
    return static_cast<int>(shownList().size());
}

// Looks up the cell that reloadData placed in the row and creates none itself; a row outside the
// model gives null. The model must already exist.
ContrySelectionCell* ContrySelectionView::cellForRow(int row) {
    const QModelIndex index = tableModel_->index(row, 0);
    return index.isValid() ? qobject_cast<ContrySelectionCell*>(tableView_->indexWidget(index))
                           : nullptr;
}

// Throws the rows away and makes one new cell for each entry of the shown list. Marks survive this
// because they live in the entries, not in the cells.
void ContrySelectionView::reloadData() {
    if (!tableModel_) {
        return;
    }
    // The selection model would report the rows going away; rows are marked, not selected.
    QSignalBlocker block(tableView_->selectionModel());
    const auto& list = shownList();
    // Going through zero drops the old rows together with their cells, so no cell of the previous
    // list stays behind when the new list is shorter.
    tableModel_->setRowCount(0);
    tableModel_->setRowCount(static_cast<int>(list.size()));
    for (size_t row = 0; row < list.size(); ++row) {
        auto* cell = new ContrySelectionCell();
        cell->setModel(list[row]);
        // The table takes ownership of the cell, which is why it is created without a parent.
        tableView_->setIndexWidget(tableModel_->index(static_cast<int>(row), 0), cell);
    }
    tableView_->clearSelection();
    // This method runs again at every search change. Without the disconnect the handlers would
    // pile up, and one click would call loadSelection several times.
    disconnect(tableView_->selectionModel(), nullptr, this, nullptr);
    connect(tableView_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (current.isValid() && current.row() >= 0) {
                    loadSelection(current.row());
                }
            });
}

// Moves the mark to one row of the shown list and puts its name in the bottom bar. The row counts
// within the shown list, so row 0 during a search may be entry 40 of the full list. A row out of
// range changes nothing.
void ContrySelectionView::loadSelection(int row) {
    if (isSearching()) {
        if (row < 0 || row >= static_cast<int>(searchContryList_.size())) {
            return;
        }
        for (auto& entry : searchContryList_) {
            entry->isSelected = "no";
        }
        const auto chosen = searchContryList_[row];
        chosen->isSelected = "yes";
        contryLabel_->setText(QString::fromStdString(chosen->ContryName));
        // Carries the choice over to the full list by locale. The entries are shared, so the
        // chosen one is briefly reset to "no" here and then marked again, since its locale equals
        // itself.
        for (auto& entry : contryList_) {
            entry->isSelected = "no";
            if (entry->locale == chosen->locale) {
                entry->isSelected = "yes";
            }
        }
    } else {
        if (row < 0 || row >= static_cast<int>(contryList_.size())) {
            return;
        }
        for (auto& entry : contryList_) {
            entry->isSelected = "no";
        }
        contryList_[row]->isSelected = "yes";
        contryLabel_->setText(QString::fromStdString(contryList_[row]->ContryName));
    }
    // Redraw the rows with their new marks.
    for (int r = 0; r < numberOfRowsInTableView(); ++r) {
        // Handing the cell its own model makes it read isSelected again, which updates the tick
        // and the bold font without rebuilding the row.
        if (auto* cell = cellForRow(r)) {
            cell->setModel(cell->model());
        }
    }
}

// Rebuilds the search list from the full list each time, so deleting a letter widens the result
// again. Both sides are lowered and the text may stand anywhere in the name: "HIN" finds "China".
// An empty text leaves the search list empty.
void ContrySelectionView::searchContryWithString(const std::string& text) {
    DLog("searchValue" + text);
    searchContryList_.clear();
    const std::string needle = lowerText(text);
    if (!needle.empty()) {
        for (const auto& entry : contryList_) {
            if (lowerText(entry->ContryName).find(needle) != std::string::npos) {
                searchContryList_.push_back(entry);
            }
        }
    }
    reloadData();
}

// Without a callback or a marked entry nothing happens and the picker stays open. The callback
// runs before cancelAction, while the picker is still in place, and the return ends the search at
// the first mark.
void ContrySelectionView::doneAction() {
    if (!didselContry_) {
        return;
    }
    for (const auto& entry : contryList_) {
        if (entry->isSelected == "yes") {
            didselContry_(entry->ContryCode, entry->ContryName);
            cancelAction();
            return;
        }
    }
}

// Deletion is deferred because this runs inside the action of a button that the picker owns;
// deleting at once would destroy that button during its own click. Hiding and detaching take the
// overlay off the window immediately.
void ContrySelectionView::cancelAction() {
    hide();
    setParent(nullptr);
    deleteLater();
}

void ContrySelectionView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutChildren();
}

void ContrySelectionView::layoutChildren() {
    // A resize can arrive before initUI has finished, when the widgets below are still null.
    if (!tableView_) {
        return;
    }
    const int w = width(), h = height();
    titleLabel_->setGeometry(0, 15, w, 20);
    searchHolder_->setGeometry(0, 40, w, 48);
    searchBox_->setGeometry(16, 10, 224, 28);
    searchIcon_->setGeometry(8, 5, 18, 18);
    searchField_->setGeometry(36, 14 + 3 - 10, 224 - 36 - 15, 20);
    cancelBtn_->setGeometry(w - 10 - 50, 14, 50, 20);
    bottomView_->setGeometry(0, h - 44, w, 44);
    doneBtn_->setGeometry(w - 16 - 100, 8, 100, 28);
    contryLabel_->setGeometry(15, 12, std::max(0, w - 16 - 100 - 15), 20);
    // The table gets what the 88 above and the 44 of the bottom bar leave: 268 of a height of 400.
    // The lower bound of 0 keeps a very small window from giving a negative height.
    tableView_->setGeometry(0, 88, w, std::max(0, h - 44 - 88));
}

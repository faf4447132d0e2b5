/*
 * Builds a title row, a search row and a list, and ties them to the login controller. The search
 * field is bound to the controller's searchController, and showRegionsRevision drives fill(),
 * which rebuilds the rows from showRegionsList. A click on a row hands its region to the
 * controller and closes the page.
 */
#include "desktop/ui/CountryDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "desktop/texts/l10n.h"
#include "desktop/ui/Bind.h"
#include "desktop/ui/Design.h"
#include "desktop/ui/LoginController.h"

namespace nimbrel {

CountryDialog::CountryDialog(LoginController* controller)
    : DialogPage(320, 420), controller_(controller), list_(new QListWidget(panel())) {
    setObjectName("CountryDialog");
    const S s = S::current();
    auto* layout = new QVBoxLayout(panel());

    auto* title = new QWidget(panel());
    title->setObjectName("countryTitle");
    auto* titleRow = new QHBoxLayout(title);
    auto* titleText = new QLabel(QString::fromStdString(s.login_phone_country()), title);
    titleText->setAlignment(Qt::AlignCenter);
    titleText->setFont(Design::font(14, QFont::Bold));
    auto* close = makeCloseButton(title);
    titleRow->addSpacing(24);
    titleRow->addWidget(titleText, 1);
    titleRow->addWidget(close);
    layout->addWidget(title);

    auto* searchRow = new QHBoxLayout;
    auto* search = new QLineEdit(panel());
    search->setObjectName("searchField");
    auto* cancel = new QPushButton(QString::fromStdString(s.common_cancel()), panel());
    cancel->setObjectName("searchCancel");
    searchRow->addWidget(search, 1);
    searchRow->addWidget(cancel);
    layout->addLayout(searchRow);

    list_->setObjectName("regionList");
    list_->setStyleSheet("QListWidget::item { border-bottom: 1px solid #E0E0E0; padding: 6px; }");
    layout->addWidget(list_, 1);

    bindText(search, controller_->searchController);
    bindValue(list_, controller_->showRegionsRevision, [this](uint64_t) { fill(); });
    connect(close, &QToolButton::clicked, this, [this] { closePage(); });
    // Empties the search text only; the page stays open.
    connect(cancel, &QPushButton::clicked, this, [this] { controller_->searchController.set(""); });
    connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        const int row = list_->row(item);
        // fill() adds rows in the order of showRegionsList, so the row number is the index. The
        // check covers a list that has become shorter since the last fill.
        if (row < 0 || static_cast<size_t>(row) >= controller_->showRegionsList.size()) {
            return;
        }
        // A copy, so the region stays valid if selectRegion changes the list.
        const Region region = controller_->showRegionsList[static_cast<size_t>(row)];
        controller_->selectRegion(region);
        closePage();
    });
}

QString CountryDialog::entryText(const Region& region) {
    // Name "France" with code 33 gives "France   +33"; without a code the text ends at the plus
    // sign.
    return QString::fromStdString(region.en.value_or("") + "   +" +
                                  (region.code ? std::to_string(*region.code) : ""));
}

void CountryDialog::fill() {
    // Old rows must go first, or row numbers would no longer match the indexes that the click
    // handler uses.
    list_->clear();
    for (const Region& region : controller_->showRegionsList) {
        auto* item = new QListWidgetItem(entryText(region), list_);
        item->setTextAlignment(Qt::AlignCenter);
    }
}

}  // namespace nimbrel

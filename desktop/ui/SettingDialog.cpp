/*
 * Builds the settings page on the dialog's panel and wires it to a controller that the constructor
 * registers and the destructor removes. The folder path flows one way: the controller's observable
 * changes, the binding hands the text to the label, and the label cuts it to its width. Button
 * clicks go the other way, as calls on the controller, so the widgets hold no settings of their
 * own.
 */
#include "desktop/ui/SettingDialog.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "desktop/texts/l10n.h"
#include "desktop/ui/Bind.h"
#include "desktop/ui/Design.h"
#include "desktop/ui/SettingController.h"

namespace nimbrel {

namespace {

QPushButton* smallButton(const std::string& text, QWidget* parent, const char* name) {
    auto* button = new QPushButton(QString::fromStdString(text), parent);
    button->setObjectName(name);
    button->setFont(Design::font(11));
    button->setStyleSheet(
        QString("QPushButton { color: %1; padding: 2px 10px; }").arg(theme::kDarkGreen.name()));
    return button;
}

// Shows a path on one line, cut with an ellipsis when it is too long.
class ElidedLabel : public QLabel {
  public:
    using QLabel::QLabel;
    // Keeps the whole text in full_ because elide() overwrites the label's own text with the cut
    // one. Text given to setText directly would be lost at the next resize.
    void setFullText(const QString& text) {
        full_ = text;
        setToolTip(text);
        elide();
    }
    QString fullText() const { return full_; }

  protected:
    // Cuts again from full_ rather than from the shown text, so characters dropped in a narrow
    // label come back when it widens.
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        elide();
    }

  private:
    void elide() { setText(fontMetrics().elidedText(full_, Qt::ElideRight, width())); }
    QString full_;
};

}  // namespace

SettingDialog::SettingDialog() : DialogPage(432, 360) {
    setObjectName("SettingDialog");
    controller_ = Controllers::put<SettingController>();
    const S s = S::current();
    auto* layout = new QVBoxLayout(panel());

    auto* titleRow = new QHBoxLayout;
    auto* title = new QLabel(QString::fromStdString(s.home_setting()), panel());
    title->setAlignment(Qt::AlignCenter);
    title->setFont(Design::font(16));
    title->setFixedHeight(Design::h(40));
    auto* close = makeCloseButton(panel());
    titleRow->addSpacing(Design::r(24));
    titleRow->addWidget(title, 1);
    titleRow->addWidget(close);
    layout->addLayout(titleRow);

    auto* location = new QLabel(QString::fromStdString(s.setting_download_location()), panel());
    location->setFont(Design::font(12));
    layout->addWidget(location);

    auto* folderRow = new QHBoxLayout;
    auto* folder = new ElidedLabel(panel());
    folder->setObjectName("cacheDir");
    folder->setFont(Design::font(14));
    folder->setStyleSheet("color: grey;");
    // The path's length must not steer the layout. With the Ignored policy the label takes
    // whatever width the button leaves, and the explicit minimum of 10 lets it shrink below the
    // width of its text.
    folder->setMinimumWidth(10);
    folder->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    folder_ = folder;
    auto* change = smallButton(s.setting_change(), panel(), "changeButton");
    folderRow->addWidget(folder, 1);
    folderRow->addWidget(change);
    layout->addLayout(folderRow);

    // Appends one row at the layout's current end, so the order of the calls is the order on
    // screen, and returns the button for connecting its click below.
    const auto checkRow = [this, layout](const std::string& label, const std::string& button,
                                         const char* name) {
        auto* row = new QHBoxLayout;
        auto* text = new QLabel(QString::fromStdString(label), panel());
        text->setFont(Design::font(12));
        auto* go = smallButton(button, panel(), name);
        row->addWidget(text, 1);
        row->addWidget(go);
        layout->addLayout(row);
        return go;
    };
    auto* photo = checkRow(s.setting_photo(), s.alert_go_check(), "photoButton");
    auto* video = checkRow(s.setting_video(), s.alert_go_check(), "videoButton");
    layout->addStretch();

    // Goes through setFullText, as a plain setText would skip both the tooltip and the cutting.
    bindValue(folder, controller_->cacheDir, [folder](const std::string& path) {
        folder->setFullText(QString::fromStdString(path));
    });
    connect(change, &QPushButton::clicked, this, [this] { controller_->chooseCacheDir(); });
    connect(photo, &QPushButton::clicked, this, [this] { controller_->checkLocalPhoto(); });
    connect(video, &QPushButton::clicked, this, [this] { controller_->checkLocalVideo(); });
    connect(close, &QToolButton::clicked, this, [this] { closePage(); });
}

SettingDialog::~SettingDialog() {
    // The widgets watching the controller go first; each opening starts from the stored folder.
    delete panel();
    Controllers::remove<SettingController>();
}

}  // namespace nimbrel

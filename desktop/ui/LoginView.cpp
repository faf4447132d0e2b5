#include "desktop/ui/LoginView.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMovie>
#include <QPushButton>
#include <QVBoxLayout>

#include "desktop/texts/l10n.h"
#include "desktop/ui/Artwork.h"
#include "desktop/ui/Bind.h"
#include "desktop/ui/CountryDialog.h"
#include "desktop/ui/Design.h"
#include "desktop/ui/DialogPage.h"
#include "desktop/ui/Env.h"
#include "desktop/ui/FadeInImagePlaceholder.h"
#include "desktop/ui/FloatingLabel.h"
#include "desktop/ui/LoginController.h"
#include "platform/ui/Resources.h"

namespace nimbrel {

namespace {

const char* kFieldStyle =
    "QLineEdit { border: 1px solid #9E9E9E; border-radius: %1px; padding: 2px 6px;"
    " lineedit-password-character: 8226; background: white; }"
    "QLineEdit:focus { border: 2px solid #00AA4F; }";

}  // namespace

LoginView::LoginView(QWidget* parent) : QWidget(parent) {
    setObjectName("LoginView");
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);

    // The route's binding: the controller is registered when the screen is first built.
    controller_ = Controllers::put<LoginController>();
    const S s = S::current();

    auto* column = new QVBoxLayout(this);
    column->addStretch();
    logo_ = new FadeInImagePlaceholder(QImage(), std::chrono::milliseconds(500), this);
    logo_->setObjectName("logo");
    column->addWidget(logo_, 0, Qt::AlignHCenter);
    welcome_ = new QLabel(
        QString::fromStdString(Env::getFlavorStringAll(s.login_welcome_to_quorvane())), this);
    welcome_->setObjectName("welcome");
    column->addWidget(welcome_, 0, Qt::AlignHCenter);

    busy_ = new QLabel(this);
    busy_->setObjectName("busy");
    busy_->setAlignment(Qt::AlignCenter);
    auto* movie = new QMovie(
        QString::fromStdString(
            (platform::ui::Resources::root() / "images" / "ostrevanlive" / "login.gif").string()),
        QByteArray(), busy_);
    busy_->setMovie(movie);
    column->addWidget(busy_, 0, Qt::AlignHCenter);

    form_ = new QWidget(this);
    form_->setObjectName("form");
    auto* formLayout = new QVBoxLayout(form_);
    formLayout->setContentsMargins(0, Design::h(6), 0, 0);
    formLayout->setSpacing(Design::h(14));  // room for the labels floated onto the borders
    region_ = new QLineEdit(form_);
    region_->setObjectName("regionField");
    region_->setReadOnly(true);
    region_->installEventFilter(this);
    userName_ = new QLineEdit(form_);
    userName_->setObjectName("userNameField");
    password_ = new QLineEdit(form_);
    password_->setObjectName("passwordField");
    password_->setEchoMode(QLineEdit::Password);
    signIn_ = makeRaisedButton(QString::fromStdString(s.login_sign_in()), form_, theme::kGreen);
    signIn_->setObjectName("signInButton");
    auto* rememberRow = new QHBoxLayout;
    remember_ = new QCheckBox(form_);
    remember_->setObjectName("rememberBox");
    remember_->setStyleSheet(
        "QCheckBox::indicator { width: 14px; height: 14px; border-radius: 7px;"
        " border: 1px solid #9E9E9E; }"
        "QCheckBox::indicator:checked { background: #00AA4F; border-color: #00AA4F; }");
    rememberLabel_ = new QLabel(QString::fromStdString(s.login_remember()), form_);
    rememberRow->addWidget(remember_);
    rememberRow->addWidget(rememberLabel_);
    rememberRow->addStretch();
    // Each field is named by its label, which floats onto the border once the field is used.
    new FloatingLabel(region_, QString::fromStdString(s.login_phone_country()));
    new FloatingLabel(userName_,
                      QString::fromStdString(s.login_email() + "/" + s.login_phone_number()));
    new FloatingLabel(password_, QString::fromStdString(s.login_password()));
    formLayout->addWidget(region_);
    formLayout->addWidget(userName_);
    formLayout->addWidget(password_);
    formLayout->addWidget(signIn_);
    formLayout->addLayout(rememberRow);
    column->addWidget(form_, 0, Qt::AlignHCenter);
    column->addStretch();

    bindText(region_, controller_->regionController);
    bindText(userName_, controller_->userNameController);
    bindText(password_, controller_->passwordController);
    bindValue(signIn_, controller_->canLogin, [this](bool on) { signIn_->setEnabled(on); });
    bindValue(remember_, controller_->remember, [this](bool on) { remember_->setChecked(on); });
    bindValue(form_, controller_->loading, [this, movie](bool busy) {
        form_->setVisible(!busy);
        busy_->setVisible(busy);
        if (busy) {
            movie->start();
        } else {
            movie->stop();
        }
    });
    connect(remember_, &QCheckBox::clicked, this,
            [this](bool on) { controller_->remember.set(on); });
    connect(signIn_, &QPushButton::clicked, this, [this] { controller_->login(); });
    // The keyboard's next-field action moves on; Enter never signs in.
    connect(userName_, &QLineEdit::returnPressed, this, [this] { password_->setFocus(); });

    connect(&Design::instance(), &Design::changed, this, [this] { relayout(); });
    relayout();
    logo_->setImage(artwork::image("ostrevanlive/ic_logo.png"));
}

void LoginView::relayout() {
    logo_->setFixedSize(Design::w(48), Design::h(48));
    welcome_->setFont(Design::font(16, QFont::Bold));
    const QSize busySize(Design::w(256), Design::h(256));
    busy_->setFixedSize(busySize);
    if (busy_->movie() != nullptr) {
        busy_->movie()->setScaledSize(busySize);
    }
    const int width = Design::w(256);
    form_->setFixedWidth(width);
    const QString style = QString(kFieldStyle).arg(Design::r(2));
    for (QLineEdit* field : {region_, userName_, password_}) {
        field->setStyleSheet(style);
        field->setFont(Design::font(12));
        field->setFixedHeight(Design::h(36));
    }
    signIn_->setFixedSize(width, Design::h(40));
    signIn_->setFont(Design::font(12));
    rememberLabel_->setFont(Design::font(10));
}

bool LoginView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == region_ && event->type() == QEvent::MouseButtonPress) {
        openPicker();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void LoginView::openPicker() {
    new CountryDialog(controller_);
}

}  // namespace nimbrel

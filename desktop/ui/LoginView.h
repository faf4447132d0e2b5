// The login screen: logo, welcome line, and either the busy animation or the form (region,
// user name, password, sign-in button and "remember me").
#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QCheckBox;

namespace nimbrel {

class LoginController;
class FadeInImagePlaceholder;

class LoginView : public QWidget {
    Q_OBJECT
  public:
    explicit LoginView(QWidget* parent = nullptr);
    LoginController* controller() const { return controller_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void relayout();
    void openPicker();

    LoginController* controller_;
    FadeInImagePlaceholder* logo_;
    QLabel* welcome_;
    QLabel* busy_;
    QWidget* form_;
    QLineEdit* region_;
    QLineEdit* userName_;
    QLineEdit* password_;
    QPushButton* signIn_;
    QCheckBox* remember_;
    QLabel* rememberLabel_;
};

}  // namespace nimbrel

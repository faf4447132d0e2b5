#pragma once
// The about page: the application's name, icon and version, and two buttons that open the user
// agreement and the privacy policy in the user's browser.

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

class ZQAboutAppVC : public QWidget {
    Q_OBJECT
  public:
    explicit ZQAboutAppVC(QWidget* parent = nullptr);

    void viewDidLoad();
    void Ackonwledgements();
    void agreements();

    QWidget* BGView() const { return BGView_; }
    QLabel* VersionLabel() const { return VersionLabel_; }
    QLabel* AppName() const { return AppName_; }
    QLabel* apppicon() const { return apppicon_; }
    QPushButton* useBtn() const { return useBtn_; }
    QPushButton* privacyBtn() const { return privacyBtn_; }

  private:
    QPointer<QWidget> BGView_;
    QPointer<QLabel> VersionLabel_;
    QPointer<QLabel> AppName_;
    QPointer<QLabel> apppicon_;
    QPointer<QPushButton> useBtn_;
    QPointer<QPushButton> privacyBtn_;
};

#pragma once
// The two pop-overs of the side bar. The account pop-over shows the signed-in user name and a
// sign-out row; the local-files pop-over offers the snapshot pictures and the recorded movies.
// Neither acts itself: each reports the choice through a callback the side bar sets.

#include <QLabel>
#include <QPushButton>
#include <QWidget>
#include <functional>

class AboutMeVC : public QWidget {
    Q_OBJECT
  public:
    explicit AboutMeVC(QWidget* parent = nullptr);

    void initUI();
    // Shows the session store's current user name (empty when none).
    void loadData();
    void click();

    const std::function<void()>& tap() const { return tap_; }
    void setTap(std::function<void()> block) { tap_ = std::move(block); }
    QLabel* AccountLabel() const { return AccountLabel_; }
    QPushButton* logOutBtn() const { return logOutBtn_; }

  protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void layoutChildren();

    std::function<void()> tap_;
    QLabel* AccountLabel_ = nullptr;
    QPushButton* logOutBtn_ = nullptr;
    QWidget* separator_ = nullptr;
    QWidget* accountRow_ = nullptr;
    QWidget* signOutRow_ = nullptr;
    QLabel* meIcon_ = nullptr;
    QLabel* signOutIcon_ = nullptr;
    QLabel* signOutLabel_ = nullptr;
    QLabel* arrowIcon_ = nullptr;
};

class localFileTypeVC : public QWidget {
    Q_OBJECT
  public:
    explicit localFileTypeVC(QWidget* parent = nullptr);

    void PictureAction();
    void MoviresAction();

    const std::function<void()>& picture() const { return picture_; }
    void setPicture(std::function<void()> block) { picture_ = std::move(block); }
    const std::function<void()>& movies() const { return movies_; }
    void setMovies(std::function<void()> block) { movies_ = std::move(block); }
    QPushButton* pictureBtn() const { return pictureBtn_; }
    QPushButton* moviesBtn() const { return moviesBtn_; }

  private:
    std::function<void()> picture_;
    std::function<void()> movies_;
    QPushButton* pictureBtn_ = nullptr;
    QPushButton* moviesBtn_ = nullptr;
};

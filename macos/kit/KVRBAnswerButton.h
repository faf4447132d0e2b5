/*
 * Stores a push button's styling as arrays with one slot per state and exposes them through
 * generated getters and setters. These setters write the slot without repainting, so style the
 * button first, then call updateButtonApperaceWithState(buttonState()) or let the next state
 * change apply it. The applied values sit in a single Look, which painting reads together with
 * defaultImage_. The pointer handlers are virtual and protected members hold the arrays, so a
 * subclass can adjust both behaviour and styling.
 */
#pragma once
// The push button of every window: it draws itself in one of four states (0 normal, 1 hover,
// 2 highlight, 3 selected), each with its own title colour, background colour, border colour,
// border width, corner radius and image; follows the pointer itself and sends its action on
// release, one main-queue turn later. A click toggles the selected state unless `canSelected`
// is off. Main thread only.

#include <QColor>
#include <QImage>
#include <QPushButton>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>

class KVRBAnswerButton : public QPushButton {
    Q_OBJECT
  public:
    explicit KVRBAnswerButton(QWidget* parent = nullptr);
    explicit KVRBAnswerButton(const QString& title, QWidget* parent = nullptr);
    ~KVRBAnswerButton() override;

    void commonInitialize();
    void initializeUI();

    unsigned buttonState() const { return buttonState_; }
    void setButtonState(unsigned state);
    // Applies the look of the given state without changing buttonState(). Pass the current state
    // to show edited attributes; passing another one displays a look that differs from the stored
    // state.
    void updateButtonApperaceWithState(unsigned state);
    // Does nothing while the title is empty.
    void setFontColor(const QColor& color);
    // Sets the title and restyles it with `normalColor`, whatever the state.
    void setTitle(const QString& title);
    QString title() const { return text(); }

    // The action: without argument, or with the button (an action "with a colon").
    void setAction(std::function<void()> action);
    // The button passed in still exists when the action runs: if it is destroyed first, the queued
    // call is dropped.
    void setAction(std::function<void(KVRBAnswerButton*)> action);
    // Kept for the caller; the button's own code does not read it.
    std::int64_t tag() const { return tag_; }
    void setTag(std::int64_t tag) { tag_ = tag; }

    // The pointer handlers of the state machine; Qt's events land here.
    virtual void mouseEntered();
    // Also called during a press when the pointer is dragged out, not just on Qt's leave event.
    virtual void mouseExited();
    virtual void mouseDown();
    virtual void mouseUp();

    bool selected() const { return selected_; }
    bool hover() const { return hover_; }
    // False from a press until its release, and also before the first press, so false alone does
    // not prove that the button is held.
    bool mouseUpFlag() const { return mouseUp_; }
    bool isSelected() const { return isSelected_; }
    // Stored for callers only: it changes neither the state, the look nor selected().
    void setIsSelected(bool value) { isSelected_ = value; }
    bool canSelected() const { return canSelected_; }
    void setCanSelected(bool value);
    bool hasBorder() const { return hasBorder_; }
    void setHasBorder(bool value);
    bool cannotHover() const { return cannotHover_; }
    // While on, the pointer handlers leave state and hover() untouched, so looks change through
    // setButtonState alone. Switching it on does not reset a hover already showing.
    void setCannotHover(bool value) { cannotHover_ = value; }
    bool noSep() const { return noSep_; }
    void setNoSep(bool value) { noSep_ = value; }
    double titleFontSize() const { return titleFontSize_; }
    // In pixels, rounded to a whole number, so 13.5 becomes 14. Zero or less selects the bold
    // default font.
    void setTitleFontSize(double size) { titleFontSize_ = size; }
    const QImage& defaultImage() const { return defaultImage_; }
    // Does not repaint, and is replaced as soon as a state with an image of its own is applied.
    void setDefaultImage(const QImage& image) { defaultImage_ = image; }

// Makes a getter and setter pair for one slot of an array. The index must be the state's number,
// as updateButtonApperaceWithState looks slots up by it: setHoverColor writes titleColor_[1],
// which state 1 shows.
#define ZQ_STATE_ATTRIBUTE(Type, get, set, field, index) \
    const Type& get() const {                            \
        return field[index];                             \
    }                                                    \
    void set(const Type& value) {                        \
        field[index] = value;                            \
    }
    ZQ_STATE_ATTRIBUTE(double, borderNormalWidth, setBorderNormalWidth, borderWidth_, 0)
    ZQ_STATE_ATTRIBUTE(double, borderHoverWidth, setBorderHoverWidth, borderWidth_, 1)
    ZQ_STATE_ATTRIBUTE(double, borderHighlightWidth, setBorderHighlightWidth, borderWidth_, 2)
    ZQ_STATE_ATTRIBUTE(double, borderSelectedWidth, setBorderSelectedWidth, borderWidth_, 3)
    ZQ_STATE_ATTRIBUTE(QColor, borderNormalColor, setBorderNormalColor, borderColor_, 0)
    ZQ_STATE_ATTRIBUTE(QColor, borderHoverColor, setBorderHoverColor, borderColor_, 1)
    ZQ_STATE_ATTRIBUTE(QColor, borderHighlightColor, setBorderHighlightColor, borderColor_, 2)
    ZQ_STATE_ATTRIBUTE(QColor, borderSelectedColor, setBorderSelectedColor, borderColor_, 3)
    ZQ_STATE_ATTRIBUTE(QColor, normalColor, setNormalColor, titleColor_, 0)
    ZQ_STATE_ATTRIBUTE(QColor, hoverColor, setHoverColor, titleColor_, 1)
    ZQ_STATE_ATTRIBUTE(QColor, highlightColor, setHighlightColor, titleColor_, 2)
    ZQ_STATE_ATTRIBUTE(QColor, selectedColor, setSelectedColor, titleColor_, 3)
    ZQ_STATE_ATTRIBUTE(QColor, backgroundNormalColor, setBackgroundNormalColor, background_, 0)
    ZQ_STATE_ATTRIBUTE(QColor, backgroundHoverColor, setBackgroundHoverColor, background_, 1)
    ZQ_STATE_ATTRIBUTE(QColor, backgroundHighlightColor, setBackgroundHighlightColor, background_,
                       2)
    ZQ_STATE_ATTRIBUTE(QColor, backgroundSelectedColor, setBackgroundSelectedColor, background_, 3)
    ZQ_STATE_ATTRIBUTE(double, cornerNormalRadius, setCornerNormalRadius, cornerRadius_, 0)
    ZQ_STATE_ATTRIBUTE(double, cornerHoverRadius, setCornerHoverRadius, cornerRadius_, 1)
    ZQ_STATE_ATTRIBUTE(double, cornerHighlightRadius, setCornerHighlightRadius, cornerRadius_, 2)
    ZQ_STATE_ATTRIBUTE(double, cornerSelectedRadius, setCornerSelectedRadius, cornerRadius_, 3)
    ZQ_STATE_ATTRIBUTE(QImage, normalImage, setNormalImage, image_, 0)
    ZQ_STATE_ATTRIBUTE(QImage, hoverImage, setHoverImage, image_, 1)
    ZQ_STATE_ATTRIBUTE(QImage, highlightImage, setHighlightImage, image_, 2)
    ZQ_STATE_ATTRIBUTE(QImage, selectedImage, setSelectedImage, image_, 3)
#undef ZQ_STATE_ATTRIBUTE

    // What is on the screen now (the last look applied).
    struct Look {
        double cornerRadius = 0;
        double borderWidth = 0;
        QColor borderColor = Qt::transparent;
        // Transparent until a look is first applied, so a button made without a parent starts with
        // no fill.
        QColor backgroundColor = Qt::transparent;
        // Invalid until setFontColor first takes effect; painting uses normalColor meanwhile.
        QColor titleColor;
        double letterSpacing = 0;
    };
    const Look& currentLook() const {
        return look_;
    }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;
    // Sends the action on the next turn of the main queue.
    void sendAction();

    // Zero means unset to commonInitialize, which replaces it with the state's default.
    std::array<double, 4> borderWidth_{};
    std::array<QColor, 4> borderColor_{};
    std::array<QColor, 4> titleColor_{};
    std::array<QColor, 4> background_{};
    // Has no default table, so corners stay square until a radius is set and the border is on.
    std::array<double, 4> cornerRadius_{};
    std::array<QImage, 4> image_{};

  private:
    unsigned buttonState_ = 0;
    // Equals buttonState_ == 3 after each setButtonState; while true, hovering and pressing leave
    // the state alone.
    bool selected_ = false;
    bool hover_ = false;
    bool mouseUp_ = false;
    bool isSelected_ = false;
    bool canSelected_ = true;
    bool hasBorder_ = false;
    bool cannotHover_ = false;
    bool noSep_ = false;
    double titleFontSize_ = 0;
    // The image being drawn, which may come from an earlier state; when null, painting falls back
    // to the icon.
    QImage defaultImage_;
    std::int64_t tag_ = 0;
    // At most one of the two actions is set, as each setAction clears the other.
    std::function<void()> action_;
    std::function<void(KVRBAnswerButton*)> senderAction_;
    Look look_;
};

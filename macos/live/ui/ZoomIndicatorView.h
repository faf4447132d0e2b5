#pragma once
// The lens indicator over the live video of a dual-lens camera: a "1X" button for the wide lens
// and a button titled with the long lens's magnification, the selected one outlined in the
// app's main colour. A click selects at once and tells the delegate; the camera's own answer
// arrives through `currentType`. A camera with one lens gets a framed "1X" label instead.
//
// What the camera can do is handed in by the player (from the camera's capability record), so
// the indicator reads no store. Main thread only.

#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <string>

class ZoomIndicatorViewDelegate {
  public:
    virtual ~ZoomIndicatorViewDelegate() = default;
    // lens: 1 wide, 2 long; manualTap: the user clicked a lens button.
    virtual void ZoomIndicatorViewDidSeledtedIndex(int lens, bool manualTap) = 0;
};

struct ZoomIndicatorCapability {
    bool dualLens = false;
    // The long lens's magnification (the capability text read as an integer; 0 when absent).
    long dualLensZoomVerge = 0;
    // The switch point as a zoom value.
    float switchPoint = 0.0f;
};

class ZoomIndicatorView : public QWidget {
    Q_OBJECT
  public:
    ZoomIndicatorView(const std::string& cameraID, const ZoomIndicatorCapability& capability,
                      QWidget* parent = nullptr);

    // The delegate must outlive the indicator or be cleared first.
    void setDelegate(ZoomIndicatorViewDelegate* delegate) { delegate_ = delegate; }
    ZoomIndicatorViewDelegate* delegate() const { return delegate_; }

    // The lens the camera reports: 1 selects the wide lens, any other value the long lens.
    void currentType(int type);
    void zoomScales(double value, int type);
    void fullzoomScales(double value, int type) { zoomScales(value, type); }
    void beginTimeTask();
    void deleCallBack();
    void deleCallBackWithType(int type);

    int selTpye() const { return selTpye_; }
    bool isDuoLens() const { return isDuoLens_; }
    long dualLensZoomVerge() const { return verge_; }
    const std::string& cameraID() const { return cameraID_; }
    QPushButton* SLensBtn() const { return sLens_; }
    QPushButton* LLensBtn() const { return lLens_; }
    QLabel* zoomLabel() const { return zoomLabel_; }

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void lensPressed(int lens);
    void updateUI();
    void resetTitles();
    void layoutChildren();

    std::string cameraID_;
    ZoomIndicatorViewDelegate* delegate_ = nullptr;
    int selTpye_ = 1;
    bool isDuoLens_ = false;
    long verge_ = 0;
    float switchPoint_ = 0.0f;
    QPushButton* sLens_ = nullptr;
    QPushButton* lLens_ = nullptr;
    QLabel* zoomLabel_ = nullptr;
    QTimer hideTimer_;
};

/*
 * Exposes every stored setting as a Qt property so hosts and style scripts can read and write it
 * by name. Most look setters go through setLook. It stores into look_ and calls changed, which
 * emits PropertyChanged and repaints. Settings that change row height, scroll bar or frame call
 * Refresh or applyFrame instead, so the model's visible-row count and the Qt scroll bar follow.
 */
#pragma once
// The launcher's owner-drawn list: one text per row with an optional icon, bold rows, single or
// multiple selection, gradients, grid lines and a tip for rows cut off at the right edge.
// Rows, selection and scrolling live in McListModel; painting in PaintList; this widget turns
// Qt events into model calls and shows the back buffer.

#include <QAbstractScrollArea>
#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QVariant>

#include "questral/ui/ListPainter.h"
#include "questral/ui/McImageList.h"
#include "questral/ui/McListModel.h"

namespace questral::ui {

// Defined in the source file; the header holds only a pointer to it.
class TipBox;

// A QAbstractScrollArea, so the vertical bar and the viewport come from Qt while the model decides
// their range and visibility.
class McListBox : public QAbstractScrollArea {
    Q_OBJECT
    Q_PROPERTY(QImage Picture READ Picture WRITE setPicture)
    Q_PROPERTY(QFont Font READ Font WRITE setListFont)
    Q_PROPERTY(uint BackColor READ BackColor WRITE setBackColor)
    Q_PROPERTY(uint ForeColor READ ForeColor WRITE setForeColor)
    Q_PROPERTY(uint SelColor READ SelColor WRITE setSelColor)
    Q_PROPERTY(uint SelForeColor READ SelForeColor WRITE setSelForeColor)
    Q_PROPERTY(bool StrechIcon READ StrechIcon WRITE setStrechIcon)
    Q_PROPERTY(int Appearance READ Appearance WRITE setAppearance)
    Q_PROPERTY(int BorderStyle READ BorderStyle WRITE setBorderStyle)
    Q_PROPERTY(bool FullRowSelect READ FullRowSelect WRITE setFullRowSelect)
    Q_PROPERTY(int SortOrder READ SortOrder WRITE setSortOrder)
    Q_PROPERTY(bool IconFocus READ IconFocus WRITE setIconFocus)
    Q_PROPERTY(int TextAlignment READ TextAlignment WRITE setTextAlignment)
    Q_PROPERTY(int RowHeight READ RowHeight WRITE setRowHeight)
    Q_PROPERTY(bool GridLines READ GridLines WRITE setGridLines)
    Q_PROPERTY(uint GridColor READ GridColor WRITE setGridColor)
    Q_PROPERTY(int BackGradient READ BackGradient WRITE setBackGradient)
    Q_PROPERTY(int SelGradient READ SelGradient WRITE setSelGradient)
    Q_PROPERTY(uint BackGradientCol READ BackGradientCol WRITE setBackGradientCol)
    Q_PROPERTY(uint SelGradientCol READ SelGradientCol WRITE setSelGradientCol)
    Q_PROPERTY(bool MultiSelect READ MultiSelect WRITE setMultiSelect)
    Q_PROPERTY(bool FocusRectangle READ FocusRectangle WRITE setFocusRectangle)
    Q_PROPERTY(bool ShowIcon READ ShowIcon WRITE setShowIcon)
    Q_PROPERTY(int SelectionStyle READ SelectionStyle WRITE setSelectionStyle)
    Q_PROPERTY(bool FlatScrollBar READ FlatScrollBar WRITE setFlatScrollBar)
    Q_PROPERTY(bool AutoHideScrollBars READ AutoHideScrollBars WRITE setAutoHideScrollBars)
    Q_PROPERTY(int ListCount READ ListCount)
    Q_PROPERTY(int ListIndex READ ListIndex WRITE setListIndex)
    Q_PROPERTY(QString Text READ Text)
    Q_PROPERTY(int SelCount READ SelCount)
    Q_PROPERTY(questral::ui::McImageList* ImageList READ ImageList WRITE setImageList)

public:
    explicit McListBox(QWidget* parent = nullptr);
    ~McListBox() override;

    // Rows. Hosts call Refresh after a batch of AddItem.
    Q_INVOKABLE void AddItem(const QString& vText, int vIndex = -1, int vIcon = -1,
                             bool vBold = false, const QVariant& ItemData = {});
    // The default -1 is passed to the model unchanged, and the list is refreshed after removal.
    Q_INVOKABLE void Remove(int vIndex = -1);
    Q_INVOKABLE void Clear();
    // Fits the model to the viewport height, updates the bar, and repaints.
    Q_INVOKABLE void Refresh();
    int ListCount() const { return model_.ListCount(); }
    // The members below that take a row number throw std::out_of_range for any other number.
    Q_INVOKABLE QVariant ItemData(int vIndex) const;
    // Reads and writes of icon and bold go straight to the model's row. The setters repaint
    // through changed.
    Q_INVOKABLE int ListIcon(int vIndex) const { return model_.row(vIndex).icon; }
    Q_INVOKABLE void setListIcon(int vIndex, int icon);
    Q_INVOKABLE bool ListBold(int vIndex) const { return model_.row(vIndex).bold; }
    Q_INVOKABLE void setListBold(int vIndex, bool bold);
    Q_INVOKABLE QString List(int vIndex) const;  // "" for a number that is not a row
    // Changes the row's text in the model without repainting.
    Q_INVOKABLE void setList(int vIndex, const QString& text);
    // Converts the model's text from std::string to QString.
    QString Text() const { return QString::fromStdString(model_.Text()); }

    // Current row and selection.
    int ListIndex() const { return model_.ListIndex(); }
    // Sets the current row, syncs the bar, repaints, then emits PropertyChanged and SelChange.
    void setListIndex(int row);
    int SelCount() const { return model_.SelCount(); }
    // Returns the row index of the vSelIndex-th selected row, as the model keeps them.
    Q_INVOKABLE int SelItem(int vSelIndex) const { return model_.SelItem(vSelIndex); }
    Q_INVOKABLE void ClearSelection();
    Q_INVOKABLE void SelectAll();
    bool MultiSelect() const { return model_.MultiSelect(); }
    void setMultiSelect(bool on);

    McImageList* ImageList() const { return imageList_; }
    // Kept in a QPointer, so deleting the image list leaves null here rather than a dangling
    // pointer. Setting it does not repaint.
    void setImageList(McImageList* list) { imageList_ = list; }

    // Look.
    QImage Picture() const { return look_.Picture; }
    void setPicture(const QImage& p);
    QFont Font() const { return look_.Font; }
    // The Font property writes through setListFont, which also sets the viewport font and
    // refreshes row height. QWidget::setFont is left untouched.
    void setListFont(const QFont& f);
    OleColor BackColor() const { return look_.BackColor; }
    void setBackColor(OleColor c);
    OleColor ForeColor() const { return look_.ForeColor; }
    void setForeColor(OleColor c) { setLook(&ListLook::ForeColor, c, "ForeColor"); }
    OleColor SelColor() const { return look_.SelColor; }
    void setSelColor(OleColor c) { setLook(&ListLook::SelColor, c, "SelColor"); }
    OleColor SelForeColor() const { return look_.SelForeColor; }
    void setSelForeColor(OleColor c) { setLook(&ListLook::SelForeColor, c, "SelForeColor"); }
    bool StrechIcon() const { return look_.StrechIcon; }
    void setStrechIcon(bool on) { setLook(&ListLook::StrechIcon, on, "StrechIcon"); }
    int Appearance() const { return appearance_; }
    void setAppearance(int a);
    int BorderStyle() const { return borderStyle_; }
    void setBorderStyle(int s);
    bool FullRowSelect() const { return look_.FullRowSelect; }
    void setFullRowSelect(bool on) { setLook(&ListLook::FullRowSelect, on, "FullRowSelect"); }
    int SortOrder() const { return model_.SortOrder(); }
    void setSortOrder(int order);
    bool IconFocus() const { return look_.IconFocus; }
    void setIconFocus(bool on) { setLook(&ListLook::IconFocus, on, "IconFocus"); }
    int TextAlignment() const { return look_.TextAlignment; }
    void setTextAlignment(int f) { setLook(&ListLook::TextAlignment, f, "TextAlignment"); }
    int RowHeight() const { return model_.RowHeight(); }
    // The model receives the font's text height alongside h as the least row height.
    void setRowHeight(int h);
    bool GridLines() const { return look_.GridLines; }
    void setGridLines(bool on) { setLook(&ListLook::GridLines, on, "GridLines"); }
    OleColor GridColor() const { return look_.GridColor; }
    void setGridColor(OleColor c) { setLook(&ListLook::GridColor, c, "GridColor"); }
    int BackGradient() const { return look_.BackGradient; }
    void setBackGradient(int d) { setLook(&ListLook::BackGradient, d, "BackGradient"); }
    int SelGradient() const { return look_.SelGradient; }
    void setSelGradient(int d) { setLook(&ListLook::SelGradient, d, "SelGradient"); }
    OleColor BackGradientCol() const { return look_.BackGradientCol; }
    void setBackGradientCol(OleColor c) {
        setLook(&ListLook::BackGradientCol, c, "BackGradientCol");
    }
    OleColor SelGradientCol() const { return look_.SelGradientCol; }
    void setSelGradientCol(OleColor c) { setLook(&ListLook::SelGradientCol, c, "SelGradientCol"); }
    bool FocusRectangle() const { return look_.FocusRectangle; }
    void setFocusRectangle(bool on) { setLook(&ListLook::FocusRectangle, on, "FocusRectangle"); }
    bool ShowIcon() const { return look_.ShowIcon; }
    void setShowIcon(bool on) { setLook(&ListLook::ShowIcon, on, "ShowIcon"); }
    int SelectionStyle() const { return look_.SelectionStyle; }
    void setSelectionStyle(int s) { setLook(&ListLook::SelectionStyle, s, "SelectionStyle"); }
    bool FlatScrollBar() const { return flatScrollBar_; }
    // Stored and reported, then Refresh; the shown code does not read the flag when painting.
    void setFlatScrollBar(bool on);
    bool AutoHideScrollBars() const { return model_.AutoHideScrollBars(); }
    void setAutoHideScrollBars(bool on);

    // Drawing helpers of the control, public for style scripts.
    Q_INVOKABLE QStringList SplitToLines(const QString& sText, int lLength,
                                         bool bFilterLines = true) const;
    Q_INVOKABLE bool IsDelim(const QString& Char) const { return ui::IsDelim(Char); }
    // Alpha defaults to 128; both colour helpers pass straight through to the ui functions.
    Q_INVOKABLE uint BlendColor(uint oColorFrom, uint oColorTo, int Alpha = 128) const {
        return ui::BlendColor(oColorFrom, oColorTo, Alpha);
    }
    Q_INVOKABLE int TranslateColor(uint oClr, int hPal = 0) const {
        return ui::TranslateColor(oClr, hPal);
    }

    // What is on screen, for tests and hosts that need it.
    const QImage& surface() const { return buffer_; }
    const McListModel& model() const { return model_; }
    // The visible row whose tip is showing, or -100 when none is.
    int TipRow() const { return tipRow_; }
    QWidget* tipBox() const;

signals:
    // Raised on the first move after the pointer left, not on Qt's enter event.
    void MouseEnter();
    void MouseLeave();
    void MouseClick();
    void SelChange();
    void DbClick();
    // Button and Shift carry 1/2/4 bit sets of buttons and of Shift, Ctrl and Alt, as packed by
    // buttonOf and shiftOf.
    void MouseUp(int Button, int Shift, float X, float Y);
    void MouseMove(int Button, int Shift, float X, float Y);
    // When raised by the keyboard, Button is the model's keyboard button number and X is the new
    // current row.
    void MouseDown(int Button, int Shift, float X, float Y);
    // A stored setting changed, named as it is stored.
    void PropertyChanged(const QString& name);

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    // T is deduced from both the member pointer and the value, so each caller must pass a value of
    // the field's exact type.
    template <typename T>
    void setLook(T ListLook::*field, T value, const char* name) {
        look_.*field = value;
        changed(name);
    }
    // Emits PropertyChanged with the given name, then repaints.
    void changed(const char* name);
    void PaintList();
    void syncScrollBar();
    void applyFrame();
    void dragTick();
    void ShowCompleteText(int visibleRow);
    void hideTip();

    // Owns the rows, selection, scroll position and row geometry. Every event handler reads and
    // updates it.
    McListModel model_;
    ListLook look_;
    QPointer<McImageList> imageList_;
    // The whole list drawn by PaintList and copied as is in paintEvent.
    QImage buffer_;
    // Both defaults of 1 give the sunken styled frame in applyFrame.
    int appearance_ = 1;
    int borderStyle_ = 1;
    bool flatScrollBar_ = false;
    bool hasFocus_ = false;
    bool mouseInside_ = false;
    // Set by each press; it gates the release signals so a press the model ignored raises nothing
    // on release.
    bool pressAccepted_ = false;
    // Set by a double click and cleared on the next release or press, so the second release raises
    // no MouseClick.
    bool afterDoubleClick_ = false;
    // True only while syncScrollBar runs. It blocks the bar's valueChanged handler and resizeEvent
    // from calling back into the model.
    bool syncing_ = false;
    // Width in pixels returned by the last paint, used for tip placement and width tests.
    int iconColumn_ = 0;
    int tipRow_ = -100;
    // Wheel delta not yet worth a whole notch, kept between wheel events. Its sign follows the
    // last uncompleted turn.
    int wheelRest_ = 0;
    // Last pointer y and modifiers seen by mouseMoveEvent, replayed by dragTick.
    double dragY_ = 0;
    Qt::KeyboardModifiers dragModifiers_;
    // Runs only while the left button drags outside the rows, and stops on release or return.
    QTimer dragTimer_;
    // Created in the constructor with this as parent, so Qt deletes it.
    TipBox* tip_;
};

}  // namespace questral::ui

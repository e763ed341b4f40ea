#pragma once
// The dialog kit on real Qt widgets: a QDialog built from a template, each control a widget
// whose objectName is its id and whose "ctrlId" property holds it; the dialog's objectName is
// the template name. Escape and the close box reach the controller as id 2.

#include <QDialog>
#include <map>
#include <memory>

#include "qarnedit/dialogs/DlgKit.h"

class QWidget;

namespace qarnedit::dlg {

class QtDlgHost;

class QtDlgDialog final : public QDialog {
    Q_OBJECT
public:
    QtDlgDialog(DlgController& controller, QWidget* owner);
    ~QtDlgDialog() override;
    DlgHost& host();
    // The widget of a control id; null for an id the template lacks.
    QWidget* control(CtrlId id) const;
    // Sizes the dialog to show all of itself where `available` (a screen's free area) has room,
    // else to that room less the window frame: the controls then scroll, OK and Cancel stay.
    void fitInto(const QRect& available);
    void setVisible(bool visible) override;

protected:
    void reject() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class QtDlgHost;
    void build(const DlgTemplate& t);
    void giveLabelsTheirControls(const DlgTemplate& t);
    void connectControl(CtrlId id, QWidget* widget, CtrlKind kind);
    void send(CtrlId id, DlgEvent event);
    void keepCombosWhole();

    DlgController& controller_;
    std::map<CtrlId, QWidget*> controls_;
    std::unique_ptr<QtDlgHost> host_;
    bool initialised_ = false;
    bool fitted_ = false;
};

// Runs dialogs as Qt windows owned by `owner`.
class QtDlgRunner final : public DlgRunner {
public:
    explicit QtDlgRunner(QWidget* owner = nullptr) : owner_(owner) {}
    int runModal(DlgController& controller) override;
    std::unique_ptr<DlgWindow> openModeless(DlgController& controller) override;

private:
    QWidget* owner_;
};

}  // namespace qarnedit::dlg

#pragma once
// The start-up window: shown while the launcher starts, closed when the start is done.

#include <QWidget>

class QLabel;

namespace questral {

class FrmSplash : public QWidget {
    Q_OBJECT
public:
    explicit FrmSplash(QWidget* parent = nullptr);
    QLabel* lblversion;
    QLabel* Label2;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace questral

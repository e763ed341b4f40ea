#pragma once
// Follows a game start in a window: while the runner gets ready the launch button says that the
// game is starting and takes no second click; a start that failed at once is said in one box.

#include <QObject>
#include <QString>
#include <memory>

#include "questral/core/Launch.h"

class QLineEdit;
class QPushButton;
class QTimer;

namespace questral {

class GameStartView : public QObject {
    Q_OBJECT
public:
    static constexpr int kStepMs = 250;
    static constexpr const char* kStartingText = "Starting QARN...";

    // `status` (may be null) also shows the starting text while the start is watched.
    GameStartView(QPushButton* button, QLineEdit* status, platform::Prompts& prompts,
                  QObject* parent);

    // Follows `watch` (null: nothing to follow).
    void follow(std::shared_ptr<GameStartWatch> watch);
    bool starting() const { return watch_ != nullptr; }
    // One look at the start; the timer calls it every kStepMs.
    void step();

private:
    void finish();

    QPushButton* button_;
    QLineEdit* status_;
    platform::Prompts& prompts_;
    QTimer* timer_;
    std::shared_ptr<GameStartWatch> watch_;
    QString buttonText_, buttonTip_, statusText_;
};

}  // namespace questral

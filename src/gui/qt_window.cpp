/*
 * Queues every mirror write onto relay_'s thread and applies it there to target_, if one is still
 * attached. Text and width writes pass through latest_, so a burst of them for one control costs
 * one queued call that applies whichever value is newest when it runs.
 */
#include "gui/qt_window.h"

#include "gui/main_window.h"

namespace pel {

QtWindow::QtWindow() : relay_(std::make_unique<QObject>()) {}

QtWindow::~QtWindow() = default;

void QtWindow::attach(MainWindow* window) {
    target_ = window;
}

void QtWindow::apply(const PropertyWrite& write) {
    // Only posts: the mirror's lock is held here, and the GUI thread may be waiting for it.
    const int control = static_cast<int>(write.control);
    if ((write.property == Property::Text || write.property == Property::Width) && control >= 0 &&
        control < kControlCount) {
        // Slot 0 keeps texts and slot 1 widths, so a control's two kinds never replace each other.
        const int which = write.property == Property::Text ? 0 : 1;
        {
            std::lock_guard lock(latestMutex_);
            Latest& latest = latest_[control][which];
            latest.write = write;
            if (latest.posted)
                return;  // the post on its way applies this value
            latest.posted = true;
        }
        QMetaObject::invokeMethod(
            relay_.get(),
            [this, control, which] {
                PropertyWrite newest;
                {
                    std::lock_guard lock(latestMutex_);
                    Latest& latest = latest_[control][which];
                    newest = std::move(latest.write);
                    // Cleared under the lock in the same step as the take, so a write landing
                    // after this point posts again instead of being lost.
                    latest.posted = false;
                }
                if (target_)
                    target_->applyWrite(newest);
            },
            Qt::QueuedConnection);
        return;
    }
    QMetaObject::invokeMethod(
        relay_.get(),
        [this, write] {
            if (target_)
                target_->applyWrite(write);
        },
        Qt::QueuedConnection);
}

}  // namespace pel

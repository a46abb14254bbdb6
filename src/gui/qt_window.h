// The Window of the program: the mirror, with every write carried to the Qt main window.
#pragma once

#include <QObject>
#include <QPointer>
#include <array>
#include <memory>
#include <mutex>

#include "core/window.h"

namespace pel {

class MainWindow;

// Create on the GUI thread. Writes may come from any thread; each is posted, in the order the
// mirror took it, to the GUI thread and applied there to the attached main window. Writes that
// arrive while no window is attached (before it exists or after it is gone) are dropped.
//
// Texts and widths are the exception: a download writes its label and its fill thousands of
// times a second, and a post for each kept the GUI thread busy with values already replaced.
// While a post for a control's text (or width) is on its way, a newer value only replaces
// the one it will apply, and so may reach the window ahead of writes to other properties made
// before it. Every property still ends at its last value.
class QtWindow : public MirroredWindow {
  public:
    QtWindow();
    ~QtWindow() override;

    // GUI thread only.
    void attach(MainWindow* window);

  protected:
    void apply(const PropertyWrite& write) override;

  private:
    // The newest text or width of a control not yet applied, and whether a post that applies
    // it is on its way. Written under the mirror's lock and read by the GUI thread, both
    // under latestMutex_.
    struct Latest {
        PropertyWrite write{};
        bool posted = false;
    };
    std::mutex latestMutex_;
    std::array<std::array<Latest, 2>, kControlCount> latest_{};

    std::unique_ptr<QObject> relay_;  // lives on the GUI thread; its queued calls die with it
    QPointer<MainWindow> target_;     // read and written on the GUI thread only
};

}  // namespace pel

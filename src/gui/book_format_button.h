// The small button beside 下载 that picks the format books are saved in. It sits in the gap
// between 下载 and 退出, so every control of the form keeps its place; its menu lists the
// formats with the current one checked, and a pick is remembered for the next run.
#pragma once

#include <QActionGroup>
#include <QMenu>
#include <QString>
#include <QToolButton>
#include <array>
#include <memory>

#include "core/app_state.h"

class QAction;

namespace pel {

class BookFormatButton : public QToolButton {
    Q_OBJECT
  public:
    // Shows and changes app.download.chosenFormat.
    BookFormatButton(AppState& app, QWidget* parent);

    // The format the menu shows as checked.
    BookFormat shownFormat() const;
    // Picks the format as a click on its menu entry does.
    void pick(BookFormat format);

  private:
    void check(BookFormat format);

    AppState& app_;
    std::unique_ptr<QMenu> menu_;
    std::unique_ptr<QActionGroup> group_;
    std::array<QAction*, 3> actions_{};  // owned by the menu
};

// The window's remembered choice (QSettings, key book/format): a format's name, or empty.
QString rememberedBookFormat();
void rememberBookFormat(BookFormat format);

inline constexpr const char* kFormatButtonName = "格式_按钮";

}  // namespace pel

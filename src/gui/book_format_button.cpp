/*
 * Builds the small format drop-down beside the download button. Its menu holds one checkable
 * action per entry of kFormats, all in one exclusive action group, and each action's triggered
 * signal calls pick(). pick() stores the format in the shared download state, saves it to
 * QSettings and then re-checks the menu. The constructor checks whatever format the state holds
 * when the button is created. The two free functions read and write the remembered format name
 * under one settings key.
 */
#include "gui/book_format_button.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QSettings>

#include "gui/window_style.h"

namespace pel {

namespace {

// Menu order, and the index shared by actions_: entry i of the menu is kFormats[i].
constexpr std::array<BookFormat, 3> kFormats = {BookFormat::GbkText, BookFormat::Utf8Text,
                                                BookFormat::Epub};

// GbkText and any value the switch does not name both fall through to the GBK label.
QString menuText(BookFormat format) {
    switch (format) {
        case BookFormat::Utf8Text:
            return QStringLiteral("TXT（UTF-8）");
        case BookFormat::Epub:
            return QStringLiteral("EPUB");
        case BookFormat::GbkText:
            break;
    }
    return QStringLiteral("TXT（GBK）");
}

const QString kSettingsKey = QStringLiteral("book/format");

}  // namespace

// An unset key gives an invalid QVariant, which converts to an empty string.
QString rememberedBookFormat() {
    return QSettings(QStringLiteral("Pelnoria"), QStringLiteral("Pelnoria"))
        .value(kSettingsKey)
        .toString();
}

void rememberBookFormat(BookFormat format) {
    QSettings settings(QStringLiteral("Pelnoria"), QStringLiteral("Pelnoria"));
    // The format is stored by name, not by enum number, and its length is passed explicitly so the
    // name is read by size. sync() writes it out at once.
    settings.setValue(kSettingsKey,
                      QString::fromUtf8(bookFormatName(format).data(),
                                        static_cast<qsizetype>(bookFormatName(format).size())));
    settings.sync();
}

BookFormatButton::BookFormatButton(AppState& app, QWidget* parent)
    : QToolButton(parent), app_(app) {
    setObjectName(QString::fromUtf8(kFormatButtonName));
    // The 16-pixel gap between 下载 (ends at 496) and 退出 (starts at 512), as high as they.
    setGeometry(497, 288, 14, 36);
    setText(QStringLiteral("▾"));
    setPopupMode(QToolButton::InstantPopup);
    setStyleSheet(formatButtonStyleSheet());
    menu_ = std::make_unique<QMenu>();
    menu_->setStyleSheet(formatButtonStyleSheet());
    // The group has no QObject parent, so the unique_ptr alone decides its lifetime.
    group_ = std::make_unique<QActionGroup>(nullptr);
    for (std::size_t i = 0; i < kFormats.size(); ++i) {
        const BookFormat format = kFormats[i];
        QAction* action = menu_->addAction(menuText(format));
        action->setCheckable(true);
        group_->addAction(action);
        connect(action, &QAction::triggered, this, [this, format] { pick(format); });
        actions_[i] = action;
    }
    setMenu(menu_.get());
    check(app_.download.chosenFormat.load());
}

BookFormat BookFormatButton::shownFormat() const {
    for (std::size_t i = 0; i < kFormats.size(); ++i) {
        if (actions_[i]->isChecked())
            return kFormats[i];
    }
    // Reached only when no action is checked, for example when the state held a format outside
    // kFormats.
    return kDefaultBookFormat;
}

void BookFormatButton::pick(BookFormat format) {
    // Taken by the next download; one already running keeps the format it started with.
    app_.download.chosenFormat.store(format);
    rememberBookFormat(format);
    check(format);
}

// Every action is set explicitly, so the menu agrees with a format set from outside the menu too.
// The tooltip uses the same wording as the menu entry.
void BookFormatButton::check(BookFormat format) {
    for (std::size_t i = 0; i < kFormats.size(); ++i)
        actions_[i]->setChecked(kFormats[i] == format);
    setToolTip(QStringLiteral("保存格式：") + menuText(format));
}

}  // namespace pel

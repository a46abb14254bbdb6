/*
 * Builds the fonts and Qt style sheets of the main window and puts them on its controls. uiFamily
 * and lightFont pick installed font families by name; sheet writes one selector rule from a text
 * colour, a background and extra declarations, and the style functions join such rules.
 * styleControls reaches each widget through MainWindow::control and casts many of them to QLabel.
 */
#include "gui/window_style.h"

#include <QFont>
#include <QFontDatabase>
#include <QLabel>

#include "core/form.h"
#include "gui/main_window.h"

namespace pel {

namespace {

bool hasFamily(const QString& family) {
    return QFontDatabase::hasFamily(family);
}

// The first of the two names the font database knows wins; when neither is installed the fixed
// fallback is returned unchecked.
QString uiFamily() {
    for (const char* name : {"微软雅黑", "Microsoft YaHei"}) {
        if (hasFamily(QString::fromUtf8(name)))
            return QString::fromUtf8(name);
    }
    return QStringLiteral("Noto Sans CJK SC");
}

// 20 px bold: title, disclaimer, status label, search box and buttons.
QFont boldFont() {
    QFont font(uiFamily());
    font.setPixelSize(20);
    font.setWeight(QFont::Bold);
    return font;
}

// The light face at 16 px (captions and detail boxes) or 14 px (the introduction box).
QFont lightFont(int pixelSize) {
    QString family = uiFamily();
    // No break, unlike uiFamily: when both Light names are installed the last one listed is used,
    // and when neither is, the regular family stays.
    for (const char* name : {"微软雅黑 Light", "Microsoft YaHei Light"}) {
        if (hasFamily(QString::fromUtf8(name)))
            family = QString::fromUtf8(name);
    }
    QFont font(family);
    font.setPixelSize(pixelSize);
    // A raw Qt 6 weight, just below QFont::Light (300) and above QFont::ExtraLight (200).
    font.setWeight(static_cast<QFont::Weight>(290));
    return font;
}

const char* const kGold = "rgb(192,178,137)";
const char* const kNavy = "rgb(2,22,30)";
const char* const kCaptionText = "rgb(163,143,86)";
// kCaptionBack is also the window's own background, so the caption labels sit on it without a
// visible box.
const char* const kCaptionBack = "rgb(30,35,40)";
const char* const kFill = "rgb(3,37,50)";

// For example sheet("QLabel", kGold, kNavy) gives "QLabel { color: rgb(192,178,137);
// background-color: rgb(2,22,30);  }", the empty extra leaving a blank before the brace.
QString sheet(const char* type, const char* color, const char* background, const char* extra = "") {
    return QStringLiteral("%1 { color: %2; background-color: %3; %4 }")
        .arg(QLatin1String(type), QLatin1String(color), QLatin1String(background),
             QLatin1String(extra));
}

}  // namespace

QString windowStyleSheet() {
    // Qt style sheets write the namespace separator of pel::MainWindow as --, since :: cannot
    // stand in a type selector.
    return QStringLiteral("pel--MainWindow { background-color: %1; }")
        .arg(QLatin1String(kCaptionBack));
}

QString formatButtonStyleSheet() {
    // image: none and width: 0 on the menu indicator remove the arrow a tool button with a menu
    // would draw, leaving the whole face to its text.
    return sheet("QToolButton", kGold, kNavy, "border: 1px solid rgb(3,37,50); padding: 0;") +
           sheet("QToolButton:hover", kGold, kFill) +
           sheet("QToolButton:pressed", kCaptionText, kNavy) +
           sheet("QToolButton::menu-indicator", kGold, kNavy, "image: none; width: 0;") +
           sheet("QMenu", kGold, kNavy, "border: 1px solid rgb(3,37,50);") +
           sheet("QMenu::item:selected", kGold, kFill);
}

void styleControls(const MainWindow& window) {
    const QFont bold = boldFont();
    const QFont light = lightFont(16);
    auto control = [&window](Control id) { return window.control(id); };
    // static_cast checks nothing: each id given to label must be a QLabel in the form.
    auto label = [&window](Control id) { return static_cast<QLabel*>(window.control(id)); };

    for (Control id : {Control::TitleLabel, Control::DisclaimerLabel}) {
        label(id)->setFont(bold);
        label(id)->setStyleSheet(sheet("QLabel", kGold, kNavy));
    }
    label(Control::TitleLabel)->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label(Control::TitleLabel)->setIndent(16);
    label(Control::DisclaimerLabel)->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    for (Control id : {Control::Label1, Control::Label2, Control::Label3, Control::Label4}) {
        label(id)->setFont(light);
        label(id)->setStyleSheet(sheet("QLabel", kCaptionText, kCaptionBack));
        label(id)->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    }

    const QString editSheet =
        sheet("QLineEdit", kGold, kNavy, "border: 1px solid rgb(3,37,50); padding: 0 4px;");
    for (Control id : {Control::NameBox, Control::AuthorBox, Control::LatestBox}) {
        control(id)->setFont(light);
        control(id)->setStyleSheet(editSheet);
    }
    // The search box takes the edit sheet but the bold face, unlike the three detail boxes above.
    control(Control::SearchBox)->setFont(bold);
    control(Control::SearchBox)->setStyleSheet(editSheet);
    control(Control::IntroBox)->setFont(lightFont(14));
    control(Control::IntroBox)
        ->setStyleSheet(sheet("QPlainTextEdit", kGold, kNavy, "border: 1px solid rgb(3,37,50);"));

    for (Control id : {Control::CoverBox, Control::ViewFrame, Control::ProgressFrame}) {
        label(id)->setStyleSheet(sheet("QLabel", kGold, kNavy));
        label(id)->setAlignment(Qt::AlignCenter);
    }
    label(Control::ProgressFill)->setStyleSheet(sheet("QLabel", kGold, kFill));
    label(Control::StatusLabel)->setFont(bold);
    // A transparent background lets whatever lies under the status label show through around its
    // text.
    label(Control::StatusLabel)->setStyleSheet(sheet("QLabel", kGold, "transparent"));
    label(Control::StatusLabel)->setAlignment(Qt::AlignCenter);

    const QString buttonSheet =
        sheet("QPushButton", kGold, kNavy, "border: 1px solid rgb(3,37,50);") +
        sheet("QPushButton:hover", kGold, kFill) +
        sheet("QPushButton:pressed", kCaptionText, kNavy);
    for (Control id : {Control::SearchButton, Control::DownloadButton, Control::ExitButton}) {
        control(id)->setFont(bold);
        control(id)->setStyleSheet(buttonSheet);
    }
}

}  // namespace pel

/*
 * Builds the frameless, fixed-size main window from the form's control table and ties the widgets
 * to the program's handlers. Signals and events from Qt are forwarded to those handlers, and
 * writes queued by other code come back through applyWrite() to the matching widget. Controls are
 * kept in controls_, indexed by their Control id; the window itself is answered by control()
 * instead of being stored. Texts cross between the form's GBK encoding and Qt's strings here. User
 * edits go to the QtWindow mirror as GBK, and written texts are decoded from GBK with CR LF turned
 * into LF.
 */
#include "gui/main_window.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QUrl>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <QWindow>

#include "app/window_events.h"
#include "download/download_start.h"
#include "gui/qt_window.h"
#include "gui/result_view_page.h"
#include "gui/window_style.h"
#include "search/result_page.h"
#include "search/search_run.h"
#include "text/encoding.h"
#include "update/update_check.h"

namespace pel {

namespace {

// Opacity on a 0–255 scale, converted to Qt's 0.0–1.0 range in the constructor: 246/255 ≈ 0.965.
constexpr int kWindowAlpha = 246;

// The form's texts use CR LF; Qt's controls break lines at LF alone.
QString displayText(const QString& text) {
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return shown;
}

// Decodes GBK through UTF-8, then applies displayText() so that written texts lose their CR as
// well.
QString fromGbk(const Text& gbkText) {
    return displayText(QString::fromStdString(gbkToUtf8(gbkText)));
}

// The opposite direction, used for what the user types: the QString goes out as UTF-8 and gbk()
// converts it.
Text toGbk(const QString& text) {
    return gbk(text.toStdString());
}

}  // namespace

// Members are initialised in order: profile_ before page_, which is given it. connectHandlers()
// runs last because it looks up controls by id and needs every one of them built.
MainWindow::MainWindow(AppState& app, QtWindow& mirror)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint),
      app_(app),
      mirror_(mirror),
      systemMove_([](QWindow& handle) { handle.startSystemMove(); }),
      profile_(std::make_unique<QWebEngineProfile>()),  // off the record: nothing kept
      page_(std::make_unique<ResultViewPage>(app, profile_.get())) {
    const ControlSpec& row = controlSpec(Control::MainWindow);
    setObjectName(QString::fromUtf8(row.name));
    setGeometry(row.left, row.top, row.width, row.height);
    setFixedSize(row.width, row.height);
    setWindowTitle(QStringLiteral("Pelnoria"));
    setWindowOpacity(kWindowAlpha / 255.0);
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(windowStyleSheet());
    buildControls();
    styleControls(*this);
    formatButton_ = std::make_unique<BookFormatButton>(app_, this);
    connectHandlers();
}

MainWindow::~MainWindow() = default;

// The window itself is not in controls_, so it is answered here; const_cast is needed because a
// const method returns a mutable pointer. A slot that was never filled yields nullptr through the
// empty unique_ptr.
QWidget* MainWindow::control(Control id) const {
    if (id == Control::MainWindow)
        return const_cast<MainWindow*>(this);
    return controls_[static_cast<int>(id)].get();
}

QWebEngineView* MainWindow::htmlView() const {
    // Relies on buildControls() always creating the HtmlView row as a QWebEngineView.
    return static_cast<QWebEngineView*>(control(Control::HtmlView));
}

void MainWindow::setSystemMove(std::function<void(QWindow&)> move) {
    systemMove_ = std::move(move);
}

// Rows are built in table order, and each row's parent is looked up among the controls made so
// far. A parent row must therefore come before its children, or the child gets a null parent.
void MainWindow::buildControls() {
    for (const ControlSpec& row : formControls()) {
        if (row.id == Control::MainWindow)
            continue;
        QWidget* parent = control(row.parent);
        const QString text = displayText(QString::fromUtf8(row.initialText));
        std::unique_ptr<QWidget> widget;
        switch (row.kind) {
            case ControlKind::Label:
            case ControlKind::TransparentLabel:
            case ControlKind::PictureBox: {
                auto label = std::make_unique<QLabel>(parent);
                label->setTextFormat(Qt::PlainText);  // scraped texts are never markup
                label->setText(text);
                widget = std::move(label);
                break;
            }
            case ControlKind::EditBox:
                widget = std::make_unique<QLineEdit>(text, parent);
                break;
            case ControlKind::MultiLineEdit:
                widget = std::make_unique<QPlainTextEdit>(text, parent);
                break;
            case ControlKind::HtmlView: {
                auto view = std::make_unique<QWebEngineView>(parent);
                // The view shows the window-owned ResultViewPage, so that page's hooks and its
                // loadFinished signal cover every load in the view.
                view->setPage(page_.get());
                view->setContextMenuPolicy(Qt::NoContextMenu);
                widget = std::move(view);
                break;
            }
            case ControlKind::Button:
                widget = std::make_unique<QPushButton>(text, parent);
                break;
            case ControlKind::Window:
                break;
        }
        widget->setObjectName(QString::fromUtf8(row.name));
        widget->setGeometry(row.left, row.top, row.width, row.height);
        widget->setVisible(row.initiallyVisible);
        controls_[static_cast<int>(row.id)] = std::move(widget);
    }
    // Stacking: the disclaimer covers the detail area and the strip; the progress frame lies
    // over the search box, and the status text over both.
    control(Control::DisclaimerLabel)->raise();
    control(Control::ProgressFrame)->raise();
    control(Control::StatusLabel)->raise();
    // The status text lies on top but lets mouse clicks through to the controls under it.
    control(Control::StatusLabel)->setAttribute(Qt::WA_TransparentForMouseEvents);
}

// Search and Download call the app's handlers with the shared state; Exit simply closes the
// window.
void MainWindow::connectHandlers() {
    auto button = [this](Control id) { return static_cast<QPushButton*>(control(id)); };
    connect(button(Control::SearchButton), &QPushButton::clicked, this,
            [this] { startSearch(app_); });
    connect(button(Control::DownloadButton), &QPushButton::clicked, this,
            [this] { startDownload(app_); });
    connect(button(Control::ExitButton), &QPushButton::clicked, this, &QWidget::close);

    // What the user types goes into the mirror, so that the routines reading a box see it.
    // textEdited fires for user edits only: a queued write being applied must not overwrite
    // a newer value in the mirror.
    for (Control id :
         {Control::NameBox, Control::AuthorBox, Control::LatestBox, Control::SearchBox}) {
        // Each lambda captures its own id, so one slot serves all four boxes.
        connect(static_cast<QLineEdit*>(control(id)), &QLineEdit::textEdited, this,
                [this, id](const QString& text) { mirror_.recordUserText(id, toGbk(text)); });
    }

    // Enter (Return or the keypad's Enter) in the search box; the box still gets the key.
    connect(static_cast<QLineEdit*>(control(Control::SearchBox)), &QLineEdit::returnPressed, this,
            [this] { onSearchBoxKey(app_, kEnterKeyCode); });
    // The search box is filtered for focus changes, the title and disclaimer labels for clicks.
    control(Control::SearchBox)->installEventFilter(this);
    control(Control::TitleLabel)->installEventFilter(this);
    control(Control::DisclaimerLabel)->installEventFilter(this);

    connect(page_.get(), &QWebEnginePage::loadFinished, this, [this](bool ok) {
        // A refused navigation also ends in loadFinished(false): only a real load counts.
        if (ok)
            onNavigateComplete(app_);
    });
}

// Search box events always return false, so the box still handles its own focus. A left press on
// the title label starts a window move, and one on the disclaimer opens the update link; both are
// consumed by returning true. Everything else goes to the base filter.
bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == control(Control::SearchBox)) {
        switch (event->type()) {
            case QEvent::FocusIn:
                onSearchBoxFocusIn(app_);
                break;
            case QEvent::FocusOut:
                onSearchBoxFocusOut(app_);
                break;
            default:
                break;
        }
        return false;
    }
    if (event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (watched == control(Control::TitleLabel)) {
            // windowHandle() is null until the native window exists. In that case the press is
            // still consumed, but no move starts.
            if (QWindow* handle = windowHandle())
                systemMove_(*handle);
            return true;
        }
        if (watched == control(Control::DisclaimerLabel)) {
            openUpdateLink(app_);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void MainWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // created_ limits this to the first show; a window hidden and shown again does not run the
    // creation handler twice.
    if (created_)
        return;
    created_ = true;
    // Once, after the window is on screen: the creation handler writes to its controls.
    QMetaObject::invokeMethod(
        this, [this] { onWindowCreated(app_); }, Qt::QueuedConnection);
}

// Writes aimed at a control that was never built are dropped. Visible treats any nonzero number as
// shown. Width clamps a negative value to 0 and keeps the height, so -5 gives width 0.
void MainWindow::applyWrite(const PropertyWrite& write) {
    QWidget* widget = control(write.control);
    if (widget == nullptr)
        return;
    switch (write.property) {
        case Property::Text:
            applyText(write.control, fromGbk(write.text));
            break;
        case Property::Visible:
            widget->setVisible(write.number != 0);
            break;
        case Property::Width:
            widget->resize(std::max(0, write.number), widget->height());
            break;
        case Property::Picture:
            applyPicture(write.control, write.bytes);
            break;
        case Property::Cursor:
            // Any value other than Hand gives the arrow cursor.
            widget->setCursor(write.number == static_cast<int>(Cursor::Hand)
                                  ? Qt::PointingHandCursor
                                  : Qt::ArrowCursor);
            break;
        // Line edits get the horizontal alignment plus vertical centring. The intro box's
        // alignment is stored so that later text replacements keep it. Other controls ignore the
        // write.
        case Property::Alignment: {
            const auto alignment = static_cast<Alignment>(write.number);
            if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
                edit->setAlignment(
                    (alignment == Alignment::Center ? Qt::AlignHCenter : Qt::AlignLeft) |
                    Qt::AlignVCenter);
            } else if (write.control == Control::IntroBox) {
                introAlignment_ = alignment;
                applyIntroAlignment();
            }
            break;
        }
        case Property::Address:
            // The text is taken as a local file path and loaded as a file URL. The write is
            // honoured only for the HTML view.
            if (write.control == Control::HtmlView) {
                htmlView()->load(QUrl::fromLocalFile(QString::fromStdString(write.text)));
            }
            break;
    }
}

// Dispatches on the widget's real Qt type. A control of any other type, such as the HTML view,
// ignores the text.
void MainWindow::applyText(Control id, const QString& text) {
    QWidget* widget = control(id);
    if (id == Control::MainWindow) {
        setWindowTitle(text);
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
        label->setText(text);
    } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        edit->setText(text);
        // setText leaves the cursor at the end, which scrolls a text wider than the box to
        // its tail; a name, an author or a chapter title reads from its beginning.
        edit->setCursorPosition(0);
    } else if (auto* box = qobject_cast<QPlainTextEdit*>(widget)) {
        box->setPlainText(text);
        applyIntroAlignment();  // the alignment belongs to the box, not to one text
    } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
        button->setText(text);
    }
}

void MainWindow::applyPicture(Control id, const Bytes& bytes) {
    auto* label = qobject_cast<QLabel*>(control(id));
    if (label == nullptr)
        return;
    QPixmap pixmap;
    // Empty bytes, or data Qt cannot decode, clear the label, so an earlier picture does not stay
    // in place.
    if (bytes.empty() || !pixmap.loadFromData(reinterpret_cast<const uchar*>(bytes.data()),
                                              static_cast<uint>(bytes.size()))) {
        label->clear();
        return;
    }
    // Covers come in any size: shrink a large one to the box, keep a small one as it is.
    if (pixmap.width() > label->width() || pixmap.height() > label->height()) {
        pixmap = pixmap.scaled(label->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    label->setPixmap(pixmap);
}

// The alignment is set in two places. The document's default text option covers blocks without an
// alignment of their own. The block format merged over the whole document sets the alignment on
// every block already present, replacing any earlier per-block value.
void MainWindow::applyIntroAlignment() {
    auto* box = static_cast<QPlainTextEdit*>(control(Control::IntroBox));
    const Qt::Alignment align =
        introAlignment_ == Alignment::Center ? Qt::AlignHCenter : Qt::AlignLeft;
    QTextDocument* doc = box->document();
    QTextOption option = doc->defaultTextOption();
    option.setAlignment(align);
    doc->setDefaultTextOption(option);
    QTextCursor cursor(doc);
    cursor.select(QTextCursor::Document);
    QTextBlockFormat format;
    format.setAlignment(align);
    cursor.mergeBlockFormat(format);
}

}  // namespace pel

// The format button beside 下载: where it sits, what a pick does, and that the pick survives
// a restart.
#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QSettings>

#include "gui/book_format_button.h"
#include "gui/startup.h"
#include "gui_fixture.h"

namespace pel::gui_test {
namespace {

// In the gap between 下载 and 退出, as high as they, touching no control of the form.
TEST_F(GuiTest, TheFormatButtonSitsBesideDownloadAndCoversNoControl) {
    auto* button = find<BookFormatButton>(kFormatButtonName);
    ASSERT_NE(button, nullptr);
    const QRect rect = button->geometry();
    const QRect download = find<QPushButton>("下载_超级按钮")->geometry();
    const QRect exit = find<QPushButton>("退出_超级按钮")->geometry();
    EXPECT_GT(rect.left(), download.right());
    EXPECT_LT(rect.right(), exit.left());
    EXPECT_EQ(rect.top(), download.top());
    EXPECT_EQ(rect.height(), download.height());
    for (QWidget* other : mainWindow_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (other != button && other->isVisible()) {
            EXPECT_FALSE(other->geometry().intersects(rect)) << other->objectName().toStdString();
        }
    }
    EXPECT_EQ(button->menu()->actions().size(), 3);
}

TEST_F(GuiTest, APickIsTakenByTheNextDownloadAndRememberedForTheNextRun) {
    QSettings(QStringLiteral("Pelnoria"), QStringLiteral("Pelnoria")).clear();
    auto* button = find<BookFormatButton>(kFormatButtonName);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->shownFormat(), BookFormat::GbkText);
    // The menu's EPUB entry, as a click triggers it.
    button->menu()->actions().at(2)->trigger();
    EXPECT_EQ(app_->download.chosenFormat.load(), BookFormat::Epub);
    EXPECT_EQ(button->shownFormat(), BookFormat::Epub);
    EXPECT_TRUE(button->toolTip().contains(QStringLiteral("EPUB")));

    // The next run: the remembered pick wins over the site file's, the command line over both.
    EXPECT_EQ(rememberedBookFormat(), QStringLiteral("epub"));
    Startup startup;
    startup.settings.bookFormat = BookFormat::Utf8Text;
    EXPECT_EQ(startupBookFormat(startup, rememberedBookFormat()), BookFormat::Epub);
    EXPECT_EQ(startupBookFormat(startup, QString()), BookFormat::Utf8Text);
    EXPECT_EQ(startupBookFormat(startup, QStringLiteral("pdf")), BookFormat::Utf8Text);
    startup.commandLineFormat = BookFormat::GbkText;
    EXPECT_EQ(startupBookFormat(startup, rememberedBookFormat()), BookFormat::GbkText);

    // A window made on the state of that run shows the format it starts with.
    destroyWindow();
    app_->download.chosenFormat = BookFormat::Epub;
    mainWindow_ = std::make_unique<MainWindow>(*app_, window_);
    window_.attach(mainWindow_.get());
    EXPECT_EQ(find<BookFormatButton>(kFormatButtonName)->shownFormat(), BookFormat::Epub);
    QSettings(QStringLiteral("Pelnoria"), QStringLiteral("Pelnoria")).clear();
}

}  // namespace
}  // namespace pel::gui_test

// The main of test_gui: a QApplication (offscreen unless told otherwise) and the HTTP runtime.
#include <gtest/gtest.h>

#include <QApplication>
#include <QSettings>

#include "net/net_runtime.h"
#include "text/charset_runtime.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS")) {
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --no-sandbox");
    }
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    // What the window remembers goes to a folder of the test run, never the user's.
    const QByteArray tmp = qgetenv("PELNORIA_TEST_TMP");
    QSettings::setPath(
        QSettings::NativeFormat, QSettings::UserScope,
        QString::fromLocal8Bit(tmp.isEmpty() ? QByteArray("/tmp") : tmp) +
            QStringLiteral("/gui-settings-%1").arg(QCoreApplication::applicationPid()));
    // The exit button's test closes the window; the suite goes on.
    QApplication::setQuitOnLastWindowClosed(false);
    pel::NetRuntime net;
    pel::CharsetRuntime charsets;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

// SPDX-License-Identifier: MIT
// One QApplication for the whole run, offscreen, under the C.UTF-8 locale, with settings kept in a
// temporary folder so that no test reads or writes the user's own.
#include <gtest/gtest.h>

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // A system locale that is not Chinese, as on most machines that build the window: what Qt
    // shows on the window's behalf must read in Chinese all the same.
    qputenv("LC_ALL", "C.UTF-8");
    ::testing::InitGoogleTest(&argc, argv);
    QTemporaryDir settingsHome;
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsHome.path());
    // Qt's own file dialog keeps its history in the native format's QtProject settings.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsHome.path());
    const QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}

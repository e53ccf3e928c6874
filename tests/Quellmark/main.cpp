// The application tests share one QApplication, drawn offscreen unless the environment says
// otherwise, with the program's own baseline (names, Fusion style).

#include "Quellmark/AppBaseline.hpp"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    quellmark::applyBaseline(app);
    return RUN_ALL_TESTS();
}
